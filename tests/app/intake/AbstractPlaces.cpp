#include "AbstractPlaces.h"

#include "AppSession.h"
#include "Recordset.h"
#include "ReferenceNumber.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {

namespace {

std::string fileText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

const char* whereName(Where w)
{
    switch (w) {
    case Where::InProcess: return "in process";
    case Where::Held: return "held until the release";
    case Where::SetAside: return "set aside for rejection";
    case Where::Released: return "in the release file";
    case Where::HeldStore: return "in the held store";
    case Where::Rejected: return "in the rejected-abstracts file";
    }
    return "?";
}

std::map<int32_t, std::vector<Place>> abstractPlaces(shell::AppSession& s, size_t length)
{
    std::map<int32_t, std::vector<Place>> places;
    const auto put = [&](int32_t id, Place p) { places[id].push_back(std::move(p)); };
    auto rs = Recordset::create();
    rs->open("SELECT AbsRefID, Abstract FROM tblProcessHeld", s.gInProcessDB, adOpenForwardOnly, adLockReadOnly);
    for (; !rs->eof(); rs->moveNext())
        put(rs->value("AbsRefID").toInt32(), {Where::InProcess, rs->value("Abstract").concatText(), {}});
    rs = Recordset::create();
    rs->open("SELECT AbsRefID, Abstract, Status, heldfor FROM tblProcessHeldTemp", s.gInProcessDB, adOpenForwardOnly,
             adLockReadOnly);
    for (; !rs->eof(); rs->moveNext()) {
        const bool held = rs->value("Status").concatText() == "H";
        put(rs->value("AbsRefID").toInt32(), {held ? Where::Held : Where::SetAside, rs->value("Abstract").concatText(),
                                              held ? rs->value("heldfor").concatText() : std::string()});
    }
    rs = Recordset::create();
    rs->open("SELECT AbsRefID, Abstract, heldfor FROM tblProcessHeld", s.gTrackDB, adOpenForwardOnly, adLockReadOnly);
    for (; !rs->eof(); rs->moveNext())
        put(rs->value("AbsRefID").toInt32(),
            {Where::HeldStore, rs->value("Abstract").concatText(), rs->value("heldfor").concatText()});
    // The release files: records of type A, each ended by CR LF.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(s.gQuarnedAbstractsDir, ec)) {
        if (!e.is_regular_file(ec))
            continue;   // a link a test put in a file's place
        const std::string text = fileText(e.path());
        for (size_t at = 0; at < text.size(); at += length + 2) {
            const std::string record = text.substr(at, length);
            if (record.size() != length || text.compare(at + length, 2, "\r\n") != 0) {
                ADD_FAILURE() << e.path() << " holds something other than whole records at byte " << at;
                break;
            }
            put(inprocess::referenceNumberOrZero(record), {Where::Released, record, {}});
        }
    }
    // The rejected-abstracts file: records as they were, back to back.
    const fs::path rejected = fs::path(s.gRejectedAbsDir) / "RejAbs.BUN";
    if (fs::is_regular_file(fs::symlink_status(rejected, ec))) {
        const std::string text = fileText(rejected);
        for (size_t at = 0; at < text.size(); at += length)
            put(inprocess::referenceNumberOrZero(text.substr(at, length)), {Where::Rejected, text.substr(at, length), {}});
    }
    return places;
}

std::string placesText(const std::vector<Place>& places)
{
    std::string text;
    for (const Place& p : places)
        text += (text.empty() ? "" : " and ") + std::string(whereName(p.where));
    return text.empty() ? "nowhere" : text;
}

} // namespace quarnel::intake::test
