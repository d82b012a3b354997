// Feeds random and mutated byte code to the interpreter, on a record whose
// layout is bound so that field references read real values. Built with the
// sanitizers, the run passes when every run of logic ends normally (with
// whatever result its return produced) or with syntax error 801: no other
// failure code, no crash, no sanitizer report, no hang, and nothing of a run
// left in the memory table afterwards.
//
//   ketrel32_interpreter_robustness [--iterations N] [--seed S]

#include "Failure.h"
#include "Interpreter.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "MetafileFixture.h"
#include "RandomByteCode.h"
#include "RobustnessOptions.h"
#include "TempDir.h"
#include "Variables.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace ketrel;
using ketrel::test::RandomByteCode;

namespace {

// Edits that run to their end, to be mutated.
const char* const kSeeds[] = {
    "@IN01X;N01X=U015;F0003(N01XEU015)DR;A0003DQ;",
    "@IN01I;IN01S;N01I=U010;N01S=U010;B0032(N01I<U015){N01S=N01S+N01I;N01I=N01I+U011;}F0003(N01SEU0210)DR;DQ;",
    "@IN01I;N01I=U010;L0000{N01I=N01I+U012;}B0000(N01I<U017);DN01I;",
    "@IN01I;IN01S;N01S=U010;C0020(N01I=U011;N01IKU014;N01I=N01I+U011)N01S=N01S*U012+N01I;DN01S;",
    "@IN01N;N01N=U010;F0031(U011)B0015(N01N<U013)N01N=N01N+U011;DN01N;",
    "A00028DmA(U011,U012,U013);nA(IN01A,IN01B,IN01C){DN01A*U03100+N01B*U0210+N01C;}",
    "A00018DmA(U011);nA(IN01K){F0015(N01K<U0216)DmA(N01K+U011);DN01K;}",
    ("@IN01I;IN04SEEN;N01I=U010;N04SEEN=U010;B0067(N01I<U013){HN01A[U014];N04SEEN=N04SEEN+N01A[U010];"
     "N01A=U0266;N01I=N01I+U011;}DN04SEEN;"),
    "@HN01A[U0210];N01A[U011]=#400+#390;F0003(#220E\"011)DR;\nDQ;",
};

const char* const kVocabulary[] = {
    "!", "%", "&", "(", ")", "*", "+", ",", "-", "/", ";", "<", "=", ">", "[", "]", "{", "}", "|", ".", ":",
    "D", "E", "G", "H", "I", "J", "K", "O", "P", "Q", "R", "S", "T", "\n",
    "N01A", "N01B", "N01C", "N04SEEN", "U010", "U011", "U013", "U02-1", "U102147483647", "\"03ABC", "\"00", "'x",
    "#400", "#390", "#-220", "#", "IN01A;", "HN01B[U014];", "IN01C[U012];",
};

const RandomByteCode kRandom{kVocabulary};

bool leftoversOfRun()
{
    for (int32_t h = 1; h < KZi_EntryCount(); ++h) {
        const uint32_t c = KZi_ClassOf(h);
        if (c >= KZi_Class::LogicWork && c < KZi_Class::InterfaceVariable)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const auto [iterations, seed] = ketrel::test::readRobustnessOptions(argc, argv, 20000);

    quarnel::test::TempDir dir;
    const std::string path = (dir / "edits.rmf").string();
    ketrel::test::MetafileFixture::standard().write(path);
    char version[8] = {};
    int32_t record = -1;
    if (KZ_Init(path.c_str(), version) != 0 || KZ_AllocRecord(13, &record) != 0
        || KZ_InitRecordLayout(record, "LAYOUT1") != 0 || KZ_UpdateRecord(record, "C34 200103151") != 0) {
        std::fprintf(stderr, "cannot start the engine on the fixture metafile\n");
        return 2;
    }
    // A lower step limit keeps runaway loops short; the bound itself is what is tested.
    KZi_SetStepLimit(200000);

    std::mt19937 rng(seed);
    long syntaxErrors = 0, completed = 0, failures = 0;
    for (long i = 0; i < iterations; ++i) {
        std::string logic = (i % 3 == 0) ? test::randomLogic(rng, kRandom)
                                          : test::damagedLogic(kSeeds[rng() % std::size(kSeeds)], rng, kVocabulary);
        const auto started = std::chrono::steady_clock::now();
        int32_t result = 0;
        const int32_t code = KZi_Catch([&] {
            result = KZi_RunLogic(logic);
            return 0;
        });
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const bool bad = (code != 0 && code != KZ_ERR_SYNTAX) || seconds > 1.0 || leftoversOfRun();
        if (bad) {
            ++failures;
            std::fprintf(stderr, "iteration %ld: code %d, %.2f s, logic:", i, code, seconds);
            for (unsigned char c : logic)
                std::fprintf(stderr, (c >= 32 && c < 127) ? "%c" : "\\x%02X", c);
            std::fprintf(stderr, "\n");
        }
        (code == 0 ? completed : syntaxErrors) += 1;
        (void)result;
    }
    std::printf("%ld runs: %ld completed, %ld ended by syntax errors, %ld failures\n", iterations, completed,
                syntaxErrors, failures);
    KZ_Exit();
    return failures == 0 ? 0 : 1;
}
