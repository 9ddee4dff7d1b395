// The frame of a command-line tool's main: the tool's run, then its standard
// output written out. An exception (memory that cannot be had, a file system
// error) or an answer that could not be written ends the tool with status 1
// and the reason on standard error, never with an abort.
#pragma once

#include <cerrno>
#include <exception>
#include <iostream>
#include <new>

#include "Lib/StandardOptions.h"

namespace kor {

template <class Run>
int RunTool(const char* program, Run run) {
    int status = 1;
    try {
        status = run();
    } catch (const std::bad_alloc&) {
        std::cerr << program << ": out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << "\n";
        return 1;
    }
    errno = 0;
    if (std::cout.flush())
        return status;
    // A failed status has said why already; a success must not pass unnoticed.
    if (status == 0) {
        ReportLostOutput(program);
        status = 1;
    }
    return status;
}

}  // namespace kor
