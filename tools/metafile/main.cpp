// quarnel-metafile DESCRIPTION OUTPUT: writes an edits metafile from its
// plain-text description.

#include "DescriptionReader.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarnel-metafile DESCRIPTION OUTPUT\n");
        return 2;
    }
    try {
        const auto builder = quarnel::metafile::readDescriptionFile(argv[1]);
        builder.write(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-metafile: %s\n", e.what());
        return 1;
    }
    return 0;
}
