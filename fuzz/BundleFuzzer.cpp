// Coverage-guided: the input is a raw bundle file as the take-in hands it to
// the bundle engine. The examination must answer for every file: an accepted
// file is of record type A or C and holds a whole number of record slots,
// that many abstracts; a rejected one gives its reasons. Nothing is written.

#include "BundleFixture.h"
#include "MessageBox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {
// Made once; removed by an exit handler registered after it, which runs
// before the engine library's own state is destroyed.
quarnel::test::BundleInstallation* installation = nullptr;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The engine's error boxes answer at once and say nothing.
    quarnel::setMessageBoxHandler([](const quarnel::MessageBoxRequest&) { return quarnel::MsgResult::OK; });
    installation = new quarnel::test::BundleInstallation();
    std::atexit([] { delete installation; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = installation->writeBytes("FUZZ.DAT", bytes);
    const std::shared_ptr<quarnel::clsBundle> b = installation->engine().CreateBundle(file.string());
    if (!b)
        fail("no bundle description");
    if (b->Status() == 0) {
        if (b->RecordType() != "A" && b->RecordType() != "C")
            fail("a bundle of another record type was accepted");
        const int32_t length = installation->layout->RecordLength(b->RecordType() == "A" ? 1 : 2);
        const uintmax_t slot = static_cast<uintmax_t>(length) + (b->crlf() ? 2 : 0);
        if (slot == 0 || size % slot != 0 || b->NumberOfAbstracts() != static_cast<int32_t>(size / slot))
            fail("an accepted bundle does not hold the abstracts counted");
    } else if (installation->engine().FailureReason().empty() && size >= 1021) {
        fail("a rejected bundle gives no reason");
    }
    std::filesystem::remove(file);
    return 0;
}
