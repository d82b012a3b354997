// quarnel-metafile DESCRIPTION OUTPUT: writes an edits metafile from its
// plain-text description.
// quarnel-metafile --list METAFILE: lists the embedded files of a metafile.

#include "Bytes.h"
#include "DescriptionReader.h"
#include "MetafileCompiler.h"
#include "MetafileImage.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Reads the whole metafile into memory before parsing it, since MetafileImage works on the
// complete bytes. A file that cannot be opened throws, which main turns into a message and exit
// status 1.
int list(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw quarnel::metafile::MetafileError(std::string("cannot read ") + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const quarnel::metafile::MetafileImage image(bytes.str());
    // The version shown is the four bytes at offsets 41 to 44 of the image; the temporary string
    // from substr lives until printf returns, so its c_str() stays valid.
    std::printf("version %s, memo block size %u\n", image.bytes().substr(41, 4).c_str(),
                static_cast<unsigned>(image.memoBlockSize()));
    std::printf("%-12s %8s %8s %10s %10s %10s %10s\n", "file", "records", "length", "image at", "bytes", "memo at",
                "index at");
    for (const auto& e : image.entries())
        std::printf("%-12s %8lld %8lld %10zu %10u %10zu %10zu\n", e.name.c_str(), e.recordCount, e.recordLength,
                    e.filePosition, e.fileLength, e.memoPosition, e.indexPosition);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The count is tested first, so argv[1] is read only when it is there. Both forms take two
    // arguments, which leaves --list unusable as a description's name.
    const bool listing = argc == 3 && std::string(argv[1]) == "--list";
    if (argc != 3) {
        std::fprintf(stderr, "usage: quarnel-metafile DESCRIPTION OUTPUT\n"
                             "       quarnel-metafile --list METAFILE\n");
        return 2;
    }
    try {
        if (listing)
            return list(argv[2]);
        // Installed before the description is read, so that the logic compiler is in place for the
        // reading and for the write.
        quarnel::editc::installMetafileLogicCompiler();
        const auto builder = quarnel::metafile::readDescriptionFile(argv[1]);
        builder.write(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quarnel-metafile: %s\n", e.what());
        return 1;
    }
    return 0;
}
