// korvantel-hid-id: run by udev for each hidraw node (see 70-korvantel.rules).
#include <iostream>
#include <string>
#include <vector>

#include "Lib/StandardOptions.h"
#include "Lib/ToolMain.h"
#include "udev/HidIdentify.h"

namespace {

const char kUsage[] =
    "usage: korvantel-hid-id SYSFS-PATH-OF-HIDRAW-NODE\n"
    "       korvantel-hid-id --help | --version\n"
    "Prints KORVANTEL_TOUCHPAD=1 when the hidraw node's report descriptor declares\n"
    "the touchpad's vendor collection, nothing for any other device.\n";

// Returns 2 for a wrong number of arguments; otherwise the status of the standard option or of
// IdentifyHidraw is passed through.
int Run(const std::vector<std::string>& args) {
    // Answered only alone: a sysfs path never starts with "--".
    if (args.size() == 1)
        if (const auto answered = kor::AnswerStandardOption(
                args, "korvantel-hid-id", KORVANTEL_PRODUCT_VERSION, kUsage, std::cout))
            return *answered;
    if (args.size() != 1) {
        std::cerr << kUsage;
        return 2;
    }
    std::string out, error;
    const int status = korudev::IdentifyHidraw(args[0], out, error);
    // Written whatever the status, as `out` is still empty when the device is not the touchpad or
    // the descriptor could not be read. The reason goes to standard error, apart from the property
    // line.
    std::cout << out;
    if (!error.empty())
        std::cerr << "korvantel-hid-id: " << error << "\n";
    return status;
}

}  // namespace

// Drops the program name, so that args[0] in Run is the sysfs path.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kor::RunTool("korvantel-hid-id", [&] { return Run(args); });
}
