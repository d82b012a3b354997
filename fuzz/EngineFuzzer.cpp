// Coverage-guided: the input is a whole metafile. The engine starts on it
// and a host's calls follow (EngineExercise.h): layouts bound to records of
// several lengths, fields written, edit sets run, choice lists walked. A
// field pointing outside its record or objects of a run left behind abort.

#include "EngineExercise.h"
#include "EditRunContext.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MessageBox.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {
std::unique_ptr<quarnel::test::TempDir> folder;
std::unique_ptr<quarnel::ScriptedMessageBox> boxes;  // KZ_Init's failure boxes
std::string path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = std::make_unique<quarnel::test::TempDir>();
    boxes = std::make_unique<quarnel::ScriptedMessageBox>();
    path = (*folder / "fuzzed.rmf").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quarnel::test::writeFile(path, std::string(reinterpret_cast<const char*>(data), size));
    if (KZ_Init(path.c_str(), nullptr) == 0) {
        // Lower bounds keep runaway logic short under the sanitizers; that
        // every run ends within them is what counts.
        ketrel::KZi_SetStepLimit(50'000);
        ketrel::KZi_Run().recordStepLimit = 100'000;
        const std::string problems = ketrel::test::exerciseEngine();
        if (!problems.empty()) {
            std::fprintf(stderr, "%s", problems.c_str());
            std::abort();
        }
    }
    KZ_Exit();
    boxes->clear();
    return 0;
}
