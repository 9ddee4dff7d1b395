#include <iostream>

#include "sim/cli/SimTool.h"

int main(int argc, char** argv) {
    return simtool::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
