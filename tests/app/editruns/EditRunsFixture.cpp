// Before any Qt header: its "slots" keyword would break this one.
#include "ReferenceNumber.h"
#include "ConnectionRegistry.h"

#include "EditRunsFixture.h"
#include "DemoRecords.h"
#include "Login.h"
#include "StartEditing.h"
#include "Startup.h"
#include "VbHelpers.h"

#include <QApplication>
#include <QLineEdit>

namespace quarnel::editruns::test {

// Overwrites one field in place, so the record keeps its length and the later columns stay where
// they are. With a start of 10 and a length of 3, the value "7" is written as "7  " from offset 9.
std::string withField(const NAACCRLayout& layout, std::string record, const std::string& field,
                      const std::string& value)
{
    const int16_t i = layout.IndexByFieldName(field);
    // Layout columns count from 1 and string offsets from 0.
    const auto start = static_cast<size_t>(layout.FieldStart(i) - 1);
    const auto length = static_cast<size_t>(layout.FieldLength(i));
    // A value longer than the field is cut here and a shorter one is filled with blanks below;
    // either would otherwise shift the rest of the record.
    std::string padded = value.substr(0, length);
    padded.resize(length, ' ');
    record.replace(start, length, padded);
    return record;
}

void EditRunsTest::SetUp()
{
    shell::test::ensureApplication();
    s = shell::test::openSession(inst, services);
    shell::CompleteLogin(*s, "TST");
    shell::LoadNAACCRParameters(s->stores(), s->folders(), s->editSettings());
    shell::LoadControlTable(s->objects(), s->editSettings(), s->inProcess());
    runs = std::make_unique<EditRuns>(s->stores(), s->inProcess(), s->editSettings(), s->objects(), run);
    // Fills run.gEditSet, which the two assertions check before a test relies on the demo edits. A
    // fatal failure here skips the test body, but TearDown still runs.
    runs->InitEditsEngine();
    ASSERT_TRUE(run.gEditSet);
    ASSERT_EQ(run.gEditSet->EditSetName(), "Demo");
    s->gErrorOption = 0;
}

void EditRunsTest::TearDown()
{
    // The edit runs were built on the session's stores, so they go before its connections close.
    // The session itself may be null if SetUp stopped early.
    runs.reset();
    if (s)
        s->closeConnections();
}

std::string EditRunsTest::demoAbstract(const std::string& label, int32_t absRefId,
                                       const std::map<std::string, std::string>& fields) const
{
    for (const demo::DemoRecord& r : demo::demoRecords()) {
        if (r.label != label)
            continue;
        std::string record = r.text;
        std::string id = std::to_string(absRefId);
        // The number is left-aligned and blank-filled to the fixed width, so 101 takes up the
        // whole reference number field.
        id.resize(inprocess::kReferenceNumberWidth, ' ');
        record.replace(inprocess::kReferenceNumberColumn - 1, inprocess::kReferenceNumberWidth, id);
        // Replacements come after the number is stamped, so a field that covers the same columns
        // wins.
        for (const auto& [name, value] : fields)
            record = withField(*s->gNAACCRLayout, record, name, value);
        return record;
    }
    // An unknown label fails the test without stopping it, and the caller gets an empty record.
    ADD_FAILURE() << "no demo record " << label;
    return {};
}

std::vector<std::pair<int32_t, std::string>> EditRunsTest::threeAbstracts() const
{
    return {{101, demoAbstract("clean abstract", 101)},
            {102, demoAbstract("sex 7", 102)},
            {103, demoAbstract("born after diagnosis", 103)}};
}

void EditRunsTest::putInProcess(const std::vector<std::pair<int32_t, std::string>>& abstracts)
{
    for (const auto& [id, record] : abstracts)
        s->gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, 0)",
                                 {Variant(id), Variant(record)});
}

void EditorWindowTest::SetUp()
{
    EditRunsTest::SetUp();
    // The abstracts must be stored before editing starts, since starting on an empty table returns
    // false.
    putInProcess(threeAbstracts());
    s->gCSCalculation = csCalculation;
    join = std::make_unique<EditorEditRuns>(*s, editorServices);
    editorServices.LayoutLoaded(*s);
    window.reset(static_cast<editor::frmMain*>(editorServices.createEditorWindow(*s, nullptr)));
    window->resize(1200, 900);
    window->show();
    ASSERT_TRUE(editor::StartEditingWork(s->stores(), s->inProcess(), *window, editorServices.startSteps()));
    // The layouts settle as the event loop would let them, so that a click
    // reaches the control it aims at.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

void EditorWindowTest::TearDown()
{
    // Teardown reverses the set-up: the window goes first, then the join, and the base closes the
    // session's connections last.
    window.reset();
    join.reset();
    EditRunsTest::TearDown();
}

QString EditorWindowTest::shownId() const
{
    return control<QLineEdit>("txtRecordNum")->text();
}

} // namespace quarnel::editruns::test
