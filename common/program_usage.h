#pragma once
// The arguments of a program that takes no options: one that starts with "-"
// is refused with the program's usage, so that a mistyped option (or a
// question for the usage) is never taken for a folder or a drawing.

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vxprogram {

// Whether the arguments are refused: one of them starts with "-", or (with
// `count` at 0 or more) there are not `count` of them. A refusal has written
// the usage to standard error, after naming an unknown option ("--help" asks
// for the usage and is none); the program then ends with exit code 2. It
// writes to the descriptor, not through `stderr`: the companion's program
// would export the C library's variable it copies (it exports only the
// bridge functions).
inline bool refuseArguments(int argc, char** argv, const char* program, const char* usage, int count = -1) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-') {
            if (std::strcmp(argv[i], "--help") != 0)
                dprintf(STDERR_FILENO, "%s: unknown option %s\n", program, argv[i]);
            dprintf(STDERR_FILENO, "%s", usage);
            return true;
        }
    if (count >= 0 && argc - 1 != count) {
        dprintf(STDERR_FILENO, "%s", usage);
        return true;
    }
    return false;
}

} // namespace vxprogram
