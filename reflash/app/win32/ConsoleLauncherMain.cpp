// KorvantelReflash.com: the reflash program as a console command. Typed as
// "KorvantelReflash" in a console it runs before KorvantelReflash.exe, which it
// starts beside itself; the prompt comes back with the program's exit status.
#include "platform/win32/ConsoleLauncher.h"
#include "reflash/app/ExitStatus.h"

int main() {
    return platform::RunWindowProgram(exitstatus::kProgramMissing);
}
