#pragma once

// The command line every robustness driver of this folder takes:
//   [--iterations N] [--seed S]

#include <cstdlib>
#include <cstring>

namespace ketrel::test {

struct RobustnessOptions {
    long iterations;
    unsigned seed;
};

inline RobustnessOptions readRobustnessOptions(int argc, char** argv, long defaultIterations)
{
    RobustnessOptions o{defaultIterations, 20261214u};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--iterations") == 0)
            o.iterations = std::strtol(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--seed") == 0)
            o.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    return o;
}

} // namespace ketrel::test
