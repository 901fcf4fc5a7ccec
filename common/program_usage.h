#pragma once
// The arguments of a program that takes no options: one that starts with "-"
// is refused with the program's usage, so that a mistyped option (or a
// question for the usage) is never taken for a folder or a drawing.

#include <cstdio>
#include <cstring>

namespace vxprogram {

// Whether the arguments are refused: one of them starts with "-", or (with
// `count` at 0 or more) there are not `count` of them. A refusal has written
// the usage to standard error, after naming an unknown option ("--help" asks
// for the usage and is none); the program then ends with exit code 2.
inline bool refuseArguments(int argc, char** argv, const char* program, const char* usage, int count = -1) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            if (std::strcmp(argv[i], "--help") != 0)
                std::fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
            std::fputs(usage, stderr);
            return true;
        }
    if (count >= 0 && argc - 1 != count) {
        std::fputs(usage, stderr);
        return true;
    }
    return false;
}

} // namespace vxprogram
