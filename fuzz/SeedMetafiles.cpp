// Writes the metafiles the engine tests build in code (MetafileFixture) into
// a folder, as seeds of the engine harness's corpus:
//
//   quarnel-fuzz-seed-metafiles FOLDER

#include "MetafileFixture.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quarnel-fuzz-seed-metafiles FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    ketrel::test::MetafileFixture::standard().write(folder + "/standard.rmf");
    ketrel::test::MetafileFixture::standard(120).write(folder + "/standard-120.rmf");
    return 0;
}
