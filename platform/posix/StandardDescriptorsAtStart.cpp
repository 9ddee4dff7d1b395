// Linked into every program (never into a shared library, which may not carry
// this section): the standard descriptors are made safe before anything else
// runs, static initialisers included, since the trace sink reads the registry
// file and may open its trace file while the program is being initialised.
#include <unistd.h>

#include "platform/StandardDescriptors.h"

namespace {

void OpenStandardDescriptorsFirst(int, char**, char**) {
    // Without them every later file could land on a standard number: better
    // not to start at all. Nothing can be said, there is nowhere to say it.
    if (!platform::OpenClosedStandardDescriptors())
        ::_exit(1);
}

// Runs before the initialisers of the program and of its shared libraries.
__attribute__((section(".preinit_array"),
               used)) void (*s_openStandardDescriptorsFirst)(int, char**,
                                                             char**) = OpenStandardDescriptorsFirst;

}  // namespace
