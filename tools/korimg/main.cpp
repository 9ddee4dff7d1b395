/*
 * Passes the arguments after the program name to korimg::Run, with standard output and standard
 * error.
 */
#include <iostream>

#include "Lib/ToolMain.h"
#include "tools/korimg/KorImgTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kor::RunTool("korimg", [&] { return korimg::Run(args, std::cout, std::cerr); });
}
