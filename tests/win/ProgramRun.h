// Runs a program of the Windows build as a user's shell would: its own
// environment (the caller's plus some changes), a working folder, standard
// output and error caught in files, and its exit status.
#pragma once

#include <map>
#include <string>

namespace wintest {

struct Outcome {
    long status = -1;
    std::string out;
    std::string err;
};

struct ProgramRun {
    std::string commandLine;                    // UTF-8, quoted as the system's parser wants
    std::string folder;                         // working folder
    std::map<std::string, std::string> change;  // variables set for the child; "" removes one
};

// -1 as the status when the program could not be started or did not end
// within two minutes.
Outcome Run(const ProgramRun& run);

// The folder of the build's programs (bin beside the tests' folder).
std::string ProgramFolder();

}  // namespace wintest
