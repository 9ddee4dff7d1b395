// The console launcher passes the arguments on exactly as they were typed and
// finds the window program beside itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/ConsoleLauncher.h"

namespace {

TEST(ConsoleLauncherTest, ArgumentsAfterProgramNameAreKeptAsTyped) {
    const struct {
        const wchar_t* commandLine;
        const wchar_t* arguments;
    } cases[] = {
        {L"KorvantelReflash /Q", L"/Q"},
        {L"KorvantelReflash", L""},
        {L"KorvantelReflash   \t/S  /I HID  x.img", L"/S  /I HID  x.img"},
        // A quoted name may hold blanks; the quotes of the arguments stay.
        {L"\"C:\\Program Files\\Korvantel\\KorTP\\KorvantelReflash.com\" /I HID \"a b.img\"",
         L"/I HID \"a b.img\""},
        // As the runtime reads it, the name goes on after its closing quote up to a blank.
        {L"\"C:\\x y\\KorvantelReflash\"/Q", L""},
        {L"\"C:\\x y\\KorvantelReflash\".com /Q", L"/Q"},
        // Backslashes and quotes inside the arguments are the program's to read.
        {L"k.com \"C:\\dir\\\\\" \\\"x\\\"", L"\"C:\\dir\\\\\" \\\"x\\\""},
        {L"\"unterminated name /Q", L""},
        {L"k.com \x043E\x0431\x0440\x0430\x0437.img", L"\x043E\x0431\x0440\x0430\x0437.img"},
        {L"", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::ArgumentsAfterProgramName(c.commandLine), c.arguments) << c.commandLine;
}

TEST(ConsoleLauncherTest, WindowProgramIsTheExeOfTheSameName) {
    const struct {
        const wchar_t* launcher;
        const wchar_t* program;
    } cases[] = {
        {L"C:\\Program Files\\Korvantel\\KorTP\\KorvantelReflash.com",
         L"C:\\Program Files\\Korvantel\\KorTP\\KorvantelReflash.exe"},
        {L"C:\\v1.2\\KorvantelReflash", L"C:\\v1.2\\KorvantelReflash.exe"},
        {L"Z:/build/bin/KorvantelReflash.COM", L"Z:/build/bin/KorvantelReflash.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WindowProgramBeside(c.launcher), c.program) << c.launcher;
}

}  // namespace
