#include <iostream>

#include "tools/korimg/KorImgTool.h"

int main(int argc, char** argv) {
    return korimg::Run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
