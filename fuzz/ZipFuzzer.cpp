// Coverage-guided: zip extraction of an archive in a raw folder that already
// holds the user's own files, among them a file or a folder named "temp1".
//
// Input: one byte of settings, then members until the input ends, each a
// name (length byte, bytes) and its data (length byte, bytes; length 255
// stands for a "bomb": 40 KB of one byte, deflated to little, past the
// harness's member bound of 32 KB).
// Settings: bit 0 a file "temp1", bit 1 a folder "temp1" with a file in it,
// bit 2 the rest of the input is the archive itself (damaged archives), bit 3
// every member deflated (else stored, bombs aside), bits 4-5 the answer to
// every "Overwrite?" (Yes, No, Cancel), bits 6-7 the bound made tight (the
// sizes, the disk's free space, the packed-to-unpacked ratio, the sizes
// again).
//
// Speed: the folders are on a tmpfs (/dev/shm) when there is one, and
// members are stored unless bit 3 asks otherwise: a deflate stream per
// member (zlib's tables set up and cleared, under the sanitizer's allocator)
// was most of the time of an input.
//
// Checked: nothing outside the raw folder changes; the user's files stay as
// they were; nothing of the extraction is left; an archive refused leaves the
// folder as it was; an archive unpacked is gone and each member arrives,
// under a name of its own, with the data the answers chose for its name.

#include "MessageBox.h"
#include "TempDir.h"
#include "VbHelpers.h"
#include "ZipExtraction.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using quarnel::MsgResult;

namespace {
std::unique_ptr<quarnel::test::TempDir> root;
MsgResult answer = MsgResult::Yes;

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

std::map<std::string, std::string> listing(const fs::path& folder, bool recursive)
{
    std::map<std::string, std::string> out;
    const size_t prefix = folder.string().size() + 1;
    const auto add = [&](const fs::directory_entry& e) {
        const std::string name = e.path().string().substr(prefix);   // no fs::relative: it resolves links
        out[name] = e.is_regular_file() ? quarnel::test::readFile(e.path()) : std::string("<folder>");
    };
    if (recursive) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            add(e);
    } else {
        for (const auto& e : fs::directory_iterator(folder))
            add(e);
    }
    return out;
}

// Names are told apart as the extraction tells them: without regard to case
// in Latin-1, so "\xFE" and "\xDE" are one letter as "a" and "A" are.
std::string upper(const std::string& s) { return quarnel::vb::UCase(s); }

// The base name extraction uses: after the last "/" or "\"; none when only dots.
std::string baseName(const std::string& member)
{
    const size_t cut = member.find_last_of("/\\");
    std::string base = cut == std::string::npos ? member : member.substr(cut + 1);
    return base.find_first_not_of('.') == std::string::npos ? std::string() : base;
}

struct Member {
    std::string name, data;
};

// Writes the archive; members libzip will not add (a name met before, byte
// for byte) are dropped from the list, so the list is what the archive holds.
constexpr size_t kBombBytes = 40 << 10;
// An archive holding one bomb, deflated once: each bomb member is its
// packed data copied as it is.
zip_t* bombArchive = nullptr;

bool writeArchive(const fs::path& path, std::vector<Member>& members, bool deflateAll)
{
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z)
        return false;
    std::vector<Member> added;
    for (Member& m : members) {
        const bool bomb = m.data.size() == kBombBytes;
        zip_source_t* src = bomb ? zip_source_zip(z, bombArchive, 0, ZIP_FL_COMPRESSED, 0, -1)
                                 : zip_source_buffer(z, m.data.data(), m.data.size(), 0);
        const zip_int64_t at = src ? zip_file_add(z, m.name.c_str(), src, ZIP_FL_ENC_RAW) : -1;
        if (at < 0) {
            zip_source_free(src);
            continue;
        }
        if (!bomb)
            zip_set_file_compression(z, static_cast<zip_uint64_t>(at), deflateAll ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                     deflateAll ? 1 : 0);
        added.push_back(m);
    }
    const bool written = zip_close(z) == 0;
    members = std::move(added);
    return written;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        ::setenv("TMPDIR", "/dev/shm", 1);
    root = std::make_unique<quarnel::test::TempDir>();
    const fs::path bomb = root->path() / "bomb.zip";
    std::vector<Member> one{{"bomb", std::string(kBombBytes, 'B')}};
    int error = 0;
    if (zip_t* z = zip_open(bomb.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error)) {
        zip_source_t* src = zip_source_buffer(z, one[0].data.data(), one[0].data.size(), 0);
        if (zip_file_add(z, "bomb", src, 0) < 0 || zip_close(z) != 0)
            fail("cannot write the bomb");
    }
    bombArchive = zip_open(bomb.c_str(), ZIP_RDONLY, &error);
    if (!bombArchive)
        fail("cannot read the bomb");
    quarnel::setMessageBoxHandler([](const quarnel::MessageBoxRequest&) { return answer; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const fs::path outside = root->path() / "case";
    const fs::path raw = outside / "Raw";
    fs::remove_all(outside);
    fs::create_directories(raw);
    quarnel::test::writeFile(outside / "BESIDE.DAT", "beside the raw folder");
    quarnel::test::writeFile(raw / "KEEP.DAT", "the user's own");
    const uint8_t settings = data[0];
    if (settings & 1) {
        quarnel::test::writeFile(raw / "temp1", "a file named temp1");
    } else if (settings & 2) {
        fs::create_directory(raw / "temp1");
        quarnel::test::writeFile(raw / "temp1" / "USERFILE.DAT", "inside temp1");
    }
    const MsgResult answers[] = {MsgResult::Yes, MsgResult::No, MsgResult::Cancel, MsgResult::Yes};
    answer = answers[(settings >> 4) & 3];

    std::vector<Member> members;
    const fs::path archive = raw / "IN.ZIP";
    if (settings & 4) {
        quarnel::test::writeFile(archive, std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    } else {
        size_t at = 1;
        const auto take = [&](size_t n) {
            std::string s(reinterpret_cast<const char*>(data) + at, std::min(n, size - at));
            at += s.size();
            return s;
        };
        while (at < size && members.size() < 80) {
            Member m;
            m.name = take(data[at++]);
            if (at >= size)
                break;
            const uint8_t length = data[at++];
            m.data = length == 255 ? std::string(kBombBytes, 'B') : take(length);
            if (m.name.find('\0') != std::string::npos)
                continue;
            members.push_back(std::move(m));
        }
        if (!writeArchive(archive, members, (settings & 8) != 0))
            return 0;
    }
    const auto insideBefore = listing(raw, true);
    const auto outsideBefore = listing(outside, false);

    quarnel::intake::UnzipLimits limits;
    limits.maxMemberBytes = 32 << 10;
    limits.maxTotalBytes = 128 << 10;
    limits.maxMembers = 64;
    switch (settings >> 6) {
    case 1: limits.freeBytes = limits.freeSpaceMargin + (64 << 10); break;
    case 2:
        limits.ratioFloorBytes = 16 << 10;
        limits.maxRatio = 50;
        break;
    default: break;
    }
    const quarnel::intake::UnzipResult result = quarnel::intake::UnzipIfZipped(archive, limits);

    if (listing(outside, false).size() != outsideBefore.size() ||
        quarnel::test::readFile(outside / "BESIDE.DAT") != "beside the raw folder")
        fail("something changed outside the raw folder");
    auto inside = listing(raw, true);
    for (const auto& [name, content] : insideBefore)
        if (name != "IN.ZIP" && inside[name] != content)
            fail("the user's file " + name + " changed");
    // The extraction's folder is "temp1." and six characters; a member may
    // be named so too, and is then placed under that name.
    const std::set<std::string> placed(result.placed.begin(), result.placed.end());
    for (const auto& [name, content] : inside)
        if (name.rfind("temp1.", 0) == 0 && !placed.count(name))
            fail("the extraction left " + name);
    if (result.outcome == quarnel::intake::UnzipOutcome::Refused) {
        if (inside != insideBefore)
            fail("a refused archive changed the raw folder");
        return 0;
    }
    if (result.outcome != quarnel::intake::UnzipOutcome::Unpacked)
        fail("a ZIP file was not taken for an archive");
    if (inside.count("IN.ZIP"))
        fail("an unpacked archive was kept");
    if (inside.size() != insideBefore.size() - 1 + result.placed.size())
        fail("other files than the members placed arrived");
    if (settings & 4)
        return 0;
    // What each base name should hold, in archive order.
    std::vector<std::pair<std::string, std::string>> expected;
    bool keepFirsts = false;
    for (const Member& m : members) {
        const std::string base = baseName(m.name);
        if (base.empty())
            continue;
        auto seen = std::find_if(expected.begin(), expected.end(),
                                 [&](const auto& e) { return upper(e.first) == upper(base); });
        if (seen == expected.end()) {
            expected.emplace_back(base, m.data);
        } else if (!keepFirsts) {
            if (answer == MsgResult::Cancel)
                keepFirsts = true;
            else if (answer == MsgResult::Yes)
                seen->second = m.data;
        }
    }
    if (expected.size() != result.placed.size())
        fail("not every member name was placed once");
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& placed = result.placed[i];
        if (placed.find_first_of("/\\") != std::string::npos || !inside.count(placed))
            fail("a member was placed as " + placed);
        if (inside[placed] != expected[i].second)
            fail("the member " + expected[i].first + " arrived with other data as " + placed);
    }
    return 0;
}
