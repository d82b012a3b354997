/*
 * Builds what the staging tests share: a record layout, sample abstracts and a scripted staging
 * library. The layout is loaded from a temporary control database by way of the global connection
 * registry, and the abstracts are blank records filled field by field through that layout.
 * ScriptedLibrary swaps two functions of the staging API for its own, which find the script
 * through a single pointer, so only one such object can be in use at a time.
 */
#include "StagingFixture.h"

#include "ComError.h"
#include "ConnectionRegistry.h"
#include "ControlDatabase.h"
#include "FieldDescription.h"
#include "RecordFields.h"
#include "VbHelpers.h"
#include "VexDataSets.h"

#include <algorithm>
#include <cstring>

namespace quarnel::test {

std::shared_ptr<NAACCRLayout> version10Layout(const std::vector<std::string>& controlSql)
{
    TempDir dir;
    const auto file = dir / "Control.mdb";
    setup::createControlDatabase(file, setup::FieldDescription::version10());
    auto conn = Connection::create();
    conn->open(quarnel::connectionStringFor(file.string()), "", "");
    for (const std::string& sql : controlSql)
        conn->execute(sql);
    // GetNAACCRLayout is given no connection, so the control database has to stand in the
    // registry's slot while it runs. The registry is replaced whole before and after, which drops
    // connections a test had set earlier; a test that needs its own must set them after this call.
    connectionRegistry() = ConnectionRegistry{};
    connectionRegistry().setSlot(ConnectionRegistry::Control, conn);
    VexDataSets sets;
    auto layout = sets.GetNAACCRLayout(-1, "ColumnStart");
    connectionRegistry() = ConnectionRegistry{};
    conn->close();
    return layout;
}

std::string abstractWith(const NAACCRLayout& layout, const std::map<std::string, std::string>& fields)
{
    std::string record = breastAbstract(layout);
    for (const auto& [name, value] : fields)
        WriteRecordField(layout, record, name, value);
    return record;
}

std::string breastAbstract(const NAACCRLayout& layout)
{
    std::string record(static_cast<size_t>(layout.LengthOfAbstract()), ' ');
    record[0] = 'A';
    const std::pair<const char*, const char*> fields[] = {
        {"DxDate", "03142006"},     {"PSite", "C509"},       {"HistTypeICDO3", "8500"}, {"BehaviorICDO3", "3"},
        {"Grade", "2"},             {"AgeDx", "061"},        {"CSTumorSize", "030"},    {"CSExt", "10"},
        {"CSSizeExtEval", "2"},     {"CSLymphNodes", "10"},  {"CSNodesEval", "2"},      {"EODNodPos", "02"},
        {"EODNodExam", "14"},       {"CSMetsDx", "00"},      {"CSMetsEval", "0"},       {"CSSSF1", "999"},
        {"CSSSF2", "999"},          {"CSSSF3", "888"},       {"CSSSF4", "888"},         {"CSSSF5", "888"},
        {"CSSSF6", "888"},
    };
    for (auto [name, value] : fields)
        WriteRecordField(layout, record, name, value);
    return record;
}

namespace {

// The library's entries are plain function pointers that cannot carry an object, so they reach the
// script through this.
ScriptedLibrary* gScript = nullptr;

int32_t scriptedCalculate(char* record)
{
    ScriptedLibrary& s = *gScript;
    // Calls count from 1, so a failOnCall of 0 matches none. The throw comes before the copy, so
    // lastInput still holds the record of the call before.
    if (++s.calls == s.failOnCall)
        throw ComError(vb::ErrFileNotFound, "csdllvb", "the staging library went away");
    std::memcpy(s.lastInput.data(), record, cstage::kRecordSize);
    for (const auto& [offset, output] : s.outputs) {
        const auto& [pos, bytes] = output;
        // Clearing the field first fills a short value up with NULs: "31" in a field of width 3
        // becomes '3', '1', NUL. A longer value is cut at the width.
        std::memset(record + pos.offset, 0, pos.width);
        std::memcpy(record + pos.offset, bytes.data(), std::min<size_t>(bytes.size(), pos.width));
    }
    std::memcpy(record + cstage::kReturnCodeOffset, &s.returnCode, 4);
    std::memset(record + cstage::kMessageOffset, 0, cstage::kMessageSize);
    std::memcpy(record + cstage::kMessageOffset, s.message.data(), std::min(s.message.size(), cstage::kMessageSize));
    return s.returnCode;
}

int32_t scriptedVersion(char* buffer, int32_t capacity)
{
    const std::string& v = gScript->version;
    std::memcpy(buffer, v.data(), std::min<size_t>(v.size(), static_cast<size_t>(capacity)));
    // A version that fills the buffer or is longer gets no NUL, so the reader has to stop at the
    // capacity.
    if (v.size() < static_cast<size_t>(capacity))
        buffer[v.size()] = '\0';
    return 0;
}

} // namespace

ScriptedLibrary::ScriptedLibrary()
{
    staging::CStageApi api = staging::cstage();
    api.CStage_VB_calculate = &scriptedCalculate;
    api.CStage_VB_get_version = &scriptedVersion;
    // Set before the override is installed, because the scripted functions use the pointer without
    // a check; the destructor undoes the two in the opposite order.
    gScript = this;
    staging::overrideStagingLibrary(api);
}

ScriptedLibrary::~ScriptedLibrary()
{
    staging::clearStagingLibraryOverride();
    gScript = nullptr;
}

} // namespace quarnel::test
