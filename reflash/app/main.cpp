// Until the application is wired together, the program only opens its trace.
#include <cstdio>

#include "Lib/Trace.h"

int main() {
    TRACE_SCOPE(scope, TRACE_LOG, "main");
    TRACE_MSG(scope, TRACE_LOG, "KorvantelReflash is not available yet\n");
    std::fputs("KorvantelReflash is not available yet.\n", stderr);
    return 1;
}
