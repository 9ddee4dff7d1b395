/*
 * Passes the arguments after the program name to simtool::Run, with the standard streams.
 */
#include <iostream>

#include "Lib/ToolMain.h"
#include "sim/cli/SimTool.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return kor::RunTool("korvantel-sim", [&] { return simtool::Run(args, std::cout, std::cerr); });
}
