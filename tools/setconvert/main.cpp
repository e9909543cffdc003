// setconvert: converts and inspects device settings files with the library.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "Setconvert.h"

#ifdef _WIN32
#    include <io.h>
#else
#    include <unistd.h>
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef _WIN32
    const bool terminal = _isatty(_fileno(stderr)) != 0;
#else
    const bool terminal = isatty(fileno(stderr)) != 0;
#endif
    return orvane::setconvert::runSetconvert(args, std::cout, std::cerr, terminal);
}
