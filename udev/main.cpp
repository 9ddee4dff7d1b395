// korvantel-hid-id: run by udev for each hidraw node (see 70-korvantel.rules).
#include <cstdio>
#include <string>

#include "udev/HidIdentify.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: korvantel-hid-id SYSFS-PATH-OF-HIDRAW-NODE\n", stderr);
        return 2;
    }
    std::string out, error;
    const int status = korudev::IdentifyHidraw(argv[1], out, error);
    std::fputs(out.c_str(), stdout);
    if (!error.empty())
        std::fprintf(stderr, "korvantel-hid-id: %s\n", error.c_str());
    return status;
}
