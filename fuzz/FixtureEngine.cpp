#include "FixtureEngine.h"

#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "MetafileFixture.h"
#include "TempDir.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace ketrel::fuzz {

void startEngineOnFixture()
{
    static std::unique_ptr<quarnel::test::TempDir> folder = std::make_unique<quarnel::test::TempDir>();
    const std::string path = (*folder / "edits.rmf").string();
    ketrel::test::MetafileFixture::standard().write(path);
    int32_t record = -1;
    if (KZ_Init(path.c_str(), nullptr) != 0 || KZ_AllocRecord(13, &record) != 0 ||
        KZ_InitRecordLayout(record, "LAYOUT1") != 0 || KZ_UpdateRecord(record, "C34 200103151") != 0) {
        std::fprintf(stderr, "cannot start the engine on the fixture metafile\n");
        std::abort();
    }
    KZi_SetStepLimit(200'000);
}

void runLogicChecked(std::string_view logic)
{
    const int32_t code = KZi_Catch([&] {
        KZi_RunLogic(logic);
        return 0;
    });
    if (code != 0 && code != KZ_ERR_SYNTAX) {
        std::fprintf(stderr, "run ended with %d: %s\n", code, KZi_ErrorText().c_str());
        std::abort();
    }
    for (int32_t h = 1; h < KZi_EntryCount(); ++h) {
        const uint32_t c = KZi_ClassOf(h);
        if (c >= KZi_Class::LogicWork && c < KZi_Class::InterfaceVariable) {
            std::fprintf(stderr, "object %d of class %u left after the run\n", h, c);
            std::abort();
        }
    }
}

} // namespace ketrel::fuzz
