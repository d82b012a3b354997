// Coverage-guided: the input is a metafile description. The writer either
// refuses it with a clear error or builds a metafile, which the engine must
// then start on.

#include "DescriptionReader.h"
#include "Ketrel32.h"
#include "MessageBox.h"
#include "MetafileCompiler.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {
std::unique_ptr<quarnel::test::TempDir> folder;
std::unique_ptr<quarnel::ScriptedMessageBox> boxes;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = std::make_unique<quarnel::test::TempDir>();
    boxes = std::make_unique<quarnel::ScriptedMessageBox>();
    quarnel::editc::installMetafileLogicCompiler();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string image;
    try {
        quarnel::metafile::MetafileBuilder builder;
        // Imports name files relative to the folder, which holds none.
        quarnel::metafile::readDescription(text, "fuzzed", folder->path(), builder);
        image = builder.build();
    } catch (const std::exception&) {
        return 0;
    }
    const std::string path = (*folder / "described.rmf").string();
    quarnel::test::writeFile(path, image);
    const int32_t code = KZ_Init(path.c_str(), nullptr);
    if (code != 0) {
        std::fprintf(stderr, "the engine refused a written metafile with %d\n", code);
        std::abort();
    }
    KZ_Exit();
    boxes->clear();
    return 0;
}
