/*
 * Builds the state the editor tests start from and reads stored or printed results back as text.
 * Both fixtures open a session, log in, and load the parameters and control table. EditorFixture
 * ends by finding the editor's field positions, while EditorMainWindow stores the demo records,
 * shows the main window and joins the quiet seams; resume() then begins editing through the
 * window's own command.
 */
#include "EditorTestSupport.h"
#include "Login.h"

#include "AppSession.h"
#include "Connection.h"
#include "DemoBundles.h"
#include "EditorLayout.h"
#include "Recordset.h"
#include "Startup.h"
#include "frmMain.h"
#include "frmMainMDI.h"

#include <cstdio>
#include <QApplication>

namespace quarnel::editor::test {

std::vector<std::string> storedDisplayFields(const std::shared_ptr<Connection>& editDB, int32_t id)
{
    std::vector<std::string> rows;
    auto rs = Recordset::create();
    rs->open("SELECT * FROM DISPLAYFIELDS WHERE DisplayID = ? ORDER BY FieldSequence", editDB, adOpenForwardOnly,
             adLockReadOnly, adCmdText, {Variant(id)});
    for (; !rs->eof(); rs->moveNext())
        rows.push_back(rs->value("NAACCR_Item_No").concatText() + ":" + rs->value("FieldSequence").concatText() + ":" +
                       rs->value("Protected").concatText() + ":" + rs->value("Invisible").concatText() + ":" +
                       (rs->value("defaultval").isNull() ? "NULL" : rs->value("defaultval").concatText()));
    return rows;
}

std::vector<std::string> placeDemoBundle(shell::AppSession& s, int32_t firstId)
{
    std::vector<std::string> records = setup::demoBundleRecords('A');
    Transaction t(*s.gInProcessDB);
    int32_t id = firstId;
    for (std::string& record : records) {
        std::string stamp = std::to_string(id);
        stamp.resize(10, ' ');
        // The stamp is padded to exactly the ten characters it replaces, so the record keeps its
        // length and later fields stay in their columns: 1001 becomes "1001" and six spaces at
        // offset 5954.
        record.replace(5954, 10, stamp);
        s.gInProcessDB->execute("INSERT INTO tblProcessHeld (AbsRefID, Abstract, EditsError) VALUES (?, ?, 0)",
                                {Variant(id), Variant(record)});
        ++id;
    }
    t.commit();
    return records;
}

EditorFixture::EditorFixture()
{
    shell::test::ensureApplication();
    session_ = shell::test::openSession(inst_, services_);
    shell::CompleteLogin(*session_, "TST");
    shell::LoadNAACCRParameters(session_->stores(), session_->folders(), session_->editSettings());
    shell::LoadControlTable(session_->objects(), session_->editSettings(), session_->inProcess());
    // Comes last because it dereferences the session's layout, which the steps above must have
    // set.
    LoadEditorPositions(editor_, *session_->gNAACCRLayout);
}

EditorFixture::~EditorFixture() = default;

NAACCRLayout& EditorFixture::layout() { return *session_->gNAACCRLayout; }

EditorMainWindow::EditorMainWindow(bool preloadLookups)
{
    shell::test::ensureApplication();
    session = shell::test::openSession(inst, services);
    // the version whose control table the look-ups read
    shell::LoadNAACCRParameters(session->stores(), session->folders(), session->editSettings());
    shell::CompleteLogin(*session, "TST");
    shell::LoadControlTable(session->objects(), session->editSettings(), session->inProcess());
    services.LayoutLoaded(*session);
    if (preloadLookups)
        services.PreloadLookupForms(*session);
    // The records are stored before the window is built, so resume() finds them in the in-process
    // store.
    records = placeDemoBundle(*session);
    main = std::make_unique<shell::frmMainMDI>(*session);
    main->resize(1200, 900);
    main->show();
    // Stays null if the editor window is not a frmMain; the seams are then not joined, and tests
    // must check before using it.
    editor = dynamic_cast<frmMain*>(main->editorWindow());
    if (editor)
        seams.join(*editor, services.startSteps());
}

void QuietSeams::join(frmMain& window, EditingStartSteps& steps)
{
    window.setNavigation(this);
    window.setInvolvedFields(this);
    window.setErrorList(this);
    // An empty function, not a null one: StartEditingWork throws MissingSeam for a step left null.
    const auto nothing = [] {};
    steps.InitEditsEngine = nothing;
    steps.RunEditsScr = nothing;
    steps.afterFirstAbstract = nothing;
}

// Members go in reverse order of declaration, so the window is destroyed before the session,
// services and seams it uses.
EditorMainWindow::~EditorMainWindow() = default;

void EditorMainWindow::resume()
{
    main->mnuResumeInProcess_Click();
    // Handling one round of events can post more, such as layout requests, hence several passes.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

std::string pdfText(const std::filesystem::path& pdf, int page)
{
    // Page 2 gives "-f 2 -l 2 "; page 0 adds no range, so the whole file is converted. The final
    // "-" in the command sends the text to standard output.
    const std::string pages = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
    const std::string cmd = "pdftotext -layout " + pages + "'" + pdf.string() + "' -";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace quarnel::editor::test
