#include "FixtureEngine.h"

#include "DecodedLogic.h"
#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"
#include "MetafileFixture.h"
#include "TempDir.h"
#include "Variables.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace ketrel::fuzz {

namespace {

constexpr const char* kRecord = "C34 200103151";
int32_t g_record = -1;

// What a run leaves that the reading of its logic must not change.
struct Outcome {
    int32_t code = 0;
    int32_t result = 0;
    std::string errorText;
    std::string record;
    std::string variables;
    bool operator==(const Outcome&) const = default;
};

// A text variable's value is the handle of the block holding its characters,
// and which handle a block gets depends on what else the engine holds at the
// time: the columns of the message table, opened again whenever a flag's
// message is built, get other blocks from one run to the next. The logic sees
// only the characters, so those are compared.
std::string valueSeen(const KZi_Variable& v)
{
    const bool text = (v.type & 0x0F) == KZi_VarType::Char && (v.type & (KZi_VarType::Array | KZi_VarType::Pointer));
    return text ? "\"" + std::string(KZi_TextOf(v.value)) + "\"" : std::to_string(v.value);
}

Outcome run(std::string_view logic, KZi_DecodedLogic* kept)
{
    KZ_UpdateRecord(g_record, kRecord);
    KZi_SetErrorText({});
    Outcome o;
    o.code = KZi_Catch([&] {
        o.result = KZi_RunLogic(logic, kept);
        return 0;
    });
    if (o.code != 0 && o.code != KZ_ERR_SYNTAX) {
        std::fprintf(stderr, "run ended with %d: %s\n", o.code, KZi_ErrorText().c_str());
        std::abort();
    }
    for (int32_t h = 1; h < KZi_EntryCount(); ++h) {
        const uint32_t c = KZi_ClassOf(h);
        if (c >= KZi_Class::LogicWork && c < KZi_Class::InterfaceVariable) {
            std::fprintf(stderr, "object %d of class %u left after the run\n", h, c);
            std::abort();
        }
    }
    o.errorText = KZi_ErrorText();
    char record[32] = {};
    KZ_RetrieveRecord(g_record, record);
    o.record = record;
    for (int32_t i = 0; i < KZi_VariableCount(); ++i) {
        const KZi_Variable& v = *KZi_VariableAt(i);
        o.variables += std::string(v.name) + "=" + std::to_string(v.type) + "/" + std::to_string(v.size) + "/" +
                       valueSeen(v) + ";";
    }
    return o;
}

} // namespace

void startEngineOnFixture()
{
    static std::unique_ptr<quarnel::test::TempDir> folder = std::make_unique<quarnel::test::TempDir>();
    const std::string path = (*folder / "edits.rmf").string();
    ketrel::test::MetafileFixture::standard().write(path);
    if (KZ_Init(path.c_str(), nullptr) != 0 || KZ_AllocRecord(13, &g_record) != 0 ||
        KZ_InitRecordLayout(g_record, "LAYOUT1") != 0 || KZ_UpdateRecord(g_record, kRecord) != 0) {
        std::fprintf(stderr, "cannot start the engine on the fixture metafile\n");
        std::abort();
    }
    KZi_SetStepLimit(200'000);
}

void runLogicChecked(std::string_view logic)
{
    // Read token by token from its bytes (the tables its look-ups name
    // opened and closed), then on a kept form that the first run compiles
    // and the second runs compiled (the tables passed through): the
    // outcomes must agree.
    KZi_SetDecodedReading(false);
    KZi_SetTablesPassed(false);
    const Outcome fromBytes = run(logic, nullptr);
    KZi_SetTablesPassed(true);
    KZi_SetDecodedReading(true);
    KZi_DecodedLogic kept;
    const Outcome compiling = run(logic, &kept);
    const Outcome compiled = run(logic, &kept);
    if (!(fromBytes == compiling) || !(fromBytes == compiled)) {
        std::fprintf(stderr, "the compiled form ran otherwise: %d/%d \"%s\" against %d/%d \"%s\", %d/%d \"%s\"\n",
                     fromBytes.code, fromBytes.result, fromBytes.errorText.c_str(), compiling.code, compiling.result,
                     compiling.errorText.c_str(), compiled.code, compiled.result, compiled.errorText.c_str());
        std::abort();
    }
}

} // namespace ketrel::fuzz
