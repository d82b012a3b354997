/*
 * Works the record editor of a program running in the test's own process as a user would, with
 * menu commands, mouse clicks and keys, and reads back what the windows and the stores hold. Every
 * message box passes through a handler that the driver installs when built and takes away when
 * destroyed; it keeps each box in `allBoxes`, which the commands and the checks read later.
 * Commands that open a modal window register what to do in it before they trigger the menu. After
 * a step, `consistent` compares the screen with the databases and the gates of the commands.
 */
#include "EditorDriver.h"

#include "AppSession.h"
#include "DemoRecords.h"
#include "EditorEditRuns.h"
#include "EditorSession.h"
#include "FieldGrid.h"
#include "InProcessStore.h"
#include "NAACCRLayout.h"
#include "QuarnelApplication.h"
#include "RecordDisplay.h"
#include "RecordSections.h"
#include "VexFlexGrid.h"
#include "WhatMayRun.h"
#include "frmMainMDI.h"
#include "clsUser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::intake::test {

// Overwrites the named fields of a demo record in place; the other columns stay as they are. A
// position past the last demo record throws.
std::string demoRecord(const NAACCRLayout& layout, size_t position, const std::map<std::string, std::string>& fields)
{
    std::string record = demo::demoRecords().at(position).text;
    for (const auto& [name, value] : fields) {
        const int16_t f = layout.IndexByFieldName(name);
        std::string cell = value;
        // Padded with blanks or cut to the field's length, so that the record keeps its length and
        // the later fields their columns. Field starts count from 1: a field at 10 of length 3
        // given "C" puts "C" and two blanks at offsets 9 to 11.
        cell.resize(static_cast<size_t>(layout.FieldLength(f)), ' ');
        record.replace(static_cast<size_t>(layout.FieldStart(f) - 1), cell.size(), cell);
    }
    return record;
}

EditorDriver::EditorDriver(const shell::test::ShellInstallation& inst, const std::string& userId)
    : EditorDriver(std::make_unique<ProgramForUser>(inst, userId))
{
}

// `p_` is built from `own_`, as the parameter is empty after the move; this needs `own_` to be
// declared ahead of `p_` in the class.
EditorDriver::EditorDriver(std::unique_ptr<ProgramForUser> own)
    : own_(std::move(own)), p_{own_->session(), own_->services(), own_->main()}
{
    answerBoxes();
}

EditorDriver::EditorDriver(DrivenProgram program) : p_(program) { answerBoxes(); }

void EditorDriver::answerBoxes()
{
    // Failures that escaped before this driver came are the baseline, so `consistent` reports only
    // later ones.
    escapedAtStart_ = shell::QuarnelApplication::escapedFailures();
    // The box is recorded before anyone answers it, so it stays on record even if the answer
    // throws. `answerer` is asked first; when it is unset or returns no value, the handler that
    // was in place before answers. The handler captures `this`, so the driver must stay where it
    // was built.
    scripted_ = setMessageBoxHandler([this](const MessageBoxRequest& box) {
        allBoxes.push_back(box);
        if (answerer)
            if (const std::optional<MsgResult> answer = answerer(box))
                return *answer;
        return scripted_(box);
    });
}

void EditorDriver::activate()
{
    // The program's window is the active one, as the user's is: the keys the
    // editor previews reach it through the focus.
    if (QApplication::activeWindow() == &p_.main)
        return;
    p_.main.activateWindow();
    QApplication::setActiveWindow(&p_.main);
}

// Puts back the handler found at the start. Drivers that overlap must therefore go in the reverse
// order of their making, or a handler of a destroyed driver would be put back.
EditorDriver::~EditorDriver() { setMessageBoxHandler(scripted_); }

QWidget& EditorDriver::editorWindow() { return *p_.main.editorWindow(); }

fs::path EditorDriver::rawFolder() { return p_.session.gCurrentUser->RawAbsDir(); }

editor::EditorSession& EditorDriver::editor() { return p_.services.editorSession(); }

NAACCRLayout& EditorDriver::layout() { return *session().gNAACCRLayout; }

grid::VexFlexGrid& EditorDriver::grid() { return *control<grid::VexFlexGrid>("grdFieldValue"); }

QLineEdit& EditorDriver::valueBox() { return *control<QLineEdit>("txtValidationVal"); }

// The inner block closes the file before the program is told to read it. Binary mode keeps the
// line ends exactly as written, a carriage return and a line feed after each record.
bool EditorDriver::takeIn(const std::vector<std::string>& records, const std::string& fileName)
{
    {
        std::ofstream out(rawFolder() / fileName, std::ios::binary);
        for (const std::string& r : records)
            out << r << "\r\n";
    }
    return takeInFile(fileName);
}

// Returns false when the command answered with a box instead of its selection window.
bool EditorDriver::takeInFile(const std::string& fileName)
{
    const bool shown =
        menuCommand("mnuNewBundle", "frmBundSel", [fileName](QWidget* w) { fillBundleSelection(w, fileName); });
    // The layouts settle as the event loop would let them.
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    activate();
    return shown;
}

// Runs a menu command whose modal window is handled by `act`, and returns whether that window
// came.
bool EditorDriver::menuCommand(const char* action, const char* window, std::function<void(QWidget*)> act)
{
    const size_t boxesBefore = allBoxes.size();
    bool shown = false;
    // Registered before the trigger, which returns only after the modal window has closed. The
    // callback writes to the local `shown`, so it must not outlive this call; dropping the waits
    // below sees to that.
    onModal(window, [&shown, act = std::move(act)](QWidget* w) {
        shown = true;
        act(w);
    });
    p_.main.findChild<QAction*>(action)->trigger();
    // The command's modal window has come and gone by now, or will not come:
    // no wait is left to catch the window of a later command.
    forgetModalWaits();
    // A box instead of the window is a legitimate refusal, left to the caller to judge; only
    // silence is a test failure.
    if (!shown && allBoxes.size() == boxesBefore)
        ADD_FAILURE() << action << " brought up neither the window " << window << " nor a box";
    return shown;
}

void EditorDriver::resume()
{
    const size_t before = allBoxes.size();
    p_.main.button("cmdResumeInPro")->click();
    // Looks only at the boxes this click brought, so an earlier refusal is not reported again.
    for (size_t i = before; i < allBoxes.size(); ++i)
        if (allBoxes[i].text == "There is no abstract in the Inprocess database to be processed.")
            ADD_FAILURE() << "Resume refused with " << inProcessRows(*session().gInProcessDB)
                          << " abstracts in process and " << (abstractShown() ? "one" : "none") << " on screen";
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    activate();
}

bool EditorDriver::pullAllHeld()
{
    const bool shown = menuCommand("mnuHeldAbs", "frmPullHeldAbstracts", [](QWidget* w) {
        w->findChild<QTableWidget*>("MSFlexGrid1")->selectAll();
        // The click runs inside the modal window's own event loop. A fatal report is stopped here,
        // so that the window can still be closed below and the menu command can return.
        try {
            w->findChild<QPushButton*>("cmdOk")->click();
        } catch (const FatalReport&) {
        }
        // A window left open would keep its modal loop, and with it the test, waiting.
        if (w->isVisible())
            w->close();
    });
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    activate();
    return shown;
}

void EditorDriver::clickRow(int32_t row)
{
    grid::VexFlexGrid& g = grid();
    // Grid measures are in twips and the mouse works in pixels. This is a function rather than a
    // value because the row's place must be measured again after scrolling.
    const auto middle = [&] { return (g.RowPos(row) + g.RowHeight(row) / 2) / grid::FlexGrid::kTwipsPerPixel; };
    // A row only partly in view is scrolled up first: the click lands inside.
    if (!g.RowIsVisible(row) || middle() >= g.innerGrid()->viewport()->height())
        g.setTopRow(row);
    const int y = middle();
    // Half-way across the second column: the whole width of column 0 plus half that of column 1.
    const int x = (g.ColWidth(0) + g.ColWidth(1) / 2) / grid::FlexGrid::kTwipsPerPixel;
    QTest::mouseClick(g.innerGrid()->viewport(), Qt::LeftButton, {}, QPoint(x, y));
}

// The list scrolls before the item's rectangle is read, since that rectangle is relative to the
// visible part. A missing entry fails the test and leaves only this method, not its caller.
void EditorDriver::clickInvolvedField(int32_t entry)
{
    auto* list = control<QListWidget>("lstFields");
    QListWidgetItem* item = list->item(entry);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

// Qt sends `activated` only for a choice made by the user, not for setCurrentIndex, so it is
// emitted by hand here and in the two choosers below.
void EditorDriver::chooseError(int32_t entry)
{
    auto* errors = control<QComboBox>("cmbErrors");
    errors->setCurrentIndex(entry);
    emit errors->activated(entry);
}

void EditorDriver::chooseSection(int32_t index)
{
    auto* sections = control<QComboBox>("cmbSection");
    sections->setCurrentIndex(index);
    emit sections->activated(index);
}

void EditorDriver::chooseDisplayType(const std::string& name)
{
    auto* types = control<QComboBox>("cmbDisplay");
    // An unknown name gives -1, which would clear the box instead of choosing; the assertion stops
    // that.
    const int at = types->findText(QString::fromStdString(name));
    ASSERT_GE(at, 0) << name;
    types->setCurrentIndex(at);
    emit types->activated(at);
}

// The old value goes by select-all and Delete, as real key events, so the editor sees each step.
// No Return follows, which leaves the entry unconfirmed for tests of that state. The text is taken
// as Latin-1, one character for each byte.
void EditorDriver::typeOnly(const std::string& text)
{
    activate();
    QLineEdit& box = valueBox();
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, QString::fromLatin1(text.c_str()));
}

void EditorDriver::typeAndEnter(const std::string& text)
{
    typeOnly(text);
    QTest::keyClick(&valueBox(), Qt::Key_Return);
}

// A click on a disabled button does nothing in Qt, so without the check a step could be skipped
// unnoticed. The assertions leave only this method: a caller such as `holdFor` goes on to its next
// step.
void EditorDriver::press(const char* button)
{
    auto* b = control<QPushButton>(button);
    ASSERT_NE(b, nullptr) << button;
    ASSERT_TRUE(b->isEnabled()) << button << " is disabled";
    b->click();
}

// The first button opens the choice of user in the editor window, so the order of the three steps
// matters.
void EditorDriver::holdFor(const std::string& userId)
{
    press("cmdHeldAbs(0)");
    chooseListItem(&editorWindow(), "lstUsers", userId);
    press("CmdlstOk");
}

void EditorDriver::arrow(bool down)
{
    activate();
    QLineEdit& box = valueBox();
    box.setFocus();
    QTest::keyClick(&box, down ? Qt::Key_Down : Qt::Key_Up);
}

std::string EditorDriver::stored(int32_t absRefId)
{
    return abstractText(*session().gInProcessDB, absRefId);
}

// The blanks that pad the field are part of the result, so compare with a padded value. The start
// is turned from 1-based to 0-based; a record too short to reach it throws.
std::string EditorDriver::field(const std::string& record, const std::string& name)
{
    const int16_t f = layout().IndexByFieldName(name);
    return record.substr(static_cast<size_t>(layout().FieldStart(f) - 1), static_cast<size_t>(layout().FieldLength(f)));
}

// An empty or non-numeric box gives 0.
int32_t EditorDriver::shownId() { return control<QLineEdit>("txtRecordNum")->text().trimmed().toInt(); }

std::string EditorDriver::panelCaption()
{
    return control<QGroupBox>("pnlFldUpdate")->title().toLatin1().toStdString();
}

// Row 0 is the heading, so a grid with one row or less, or a current row below 1, has no field and
// gives -1.
int32_t EditorDriver::gridField()
{
    grid::VexFlexGrid& g = grid();
    if (g.Rows() <= 1 || g.Row() < 1)
        return -1;
    return editor::layoutIndexOfRow(g, g.Row());
}

int32_t EditorDriver::highlightedField()
{
    // The value column is the one cell of a row that can show the selection
    // (the name column is fixed); a selection in the hidden columns shows none.
    grid::VexFlexGrid& g = grid();
    // A selection over several rows names no single field, so it counts as none.
    if (g.Rows() <= 1 || g.Row() < 1 || g.Row() != g.RowSel())
        return -1;
    // A selection may run either way, so the smaller and larger of its two ends are compared with
    // the value column; it shows only when that column lies between them.
    if (std::min(g.Col(), g.ColSel()) > editor::kColValue || std::max(g.Col(), g.ColSel()) < editor::kColValue)
        return -1;
    return editor::layoutIndexOfRow(g, g.Row());
}

bool EditorDriver::abstractShown() { return p_.services.abstractShown(); }

int32_t EditorDriver::itemNo(const std::string& name) { return layout().FieldNumber(layout().IndexByFieldName(name)); }

int32_t EditorDriver::layoutIndex(const std::string& name) { return layout().IndexByFieldName(name); }

// Each mismatch is added as a test failure naming the step, and the checks go on, so one call can
// report several. Returns false if there was at least one.
bool EditorDriver::consistent(const std::string& step)
{
    bool ok = true;
    const auto fail = [&](const std::string& what) {
        ADD_FAILURE() << "after " << step << ": " << what;
        ok = false;
    };
    Connection& in = *session().gInProcessDB;
    const int32_t inProcess = inProcessRows(in);
    const bool shown = abstractShown();

    // The value panel edits the field the grid shows selected.
    if (shown) {
        const editor::EditorSession& e = editor();
        const int32_t f = e.gCurrentField;
        // Field indexes run from 1 to FieldsCount; the other panel checks need a valid one to look
        // up the layout.
        if (f < 1 || f > layout().FieldsCount()) {
            fail("no field is selected while an abstract is shown");
        } else {
            const auto i = static_cast<int16_t>(f);
            const std::string description = editor::doubledAmpersands(layout().FieldDescription(i));
            // Only the start of the caption is compared, so more text may follow the description.
            // Ampersands are doubled because a group box title takes a single one as a shortcut
            // mark.
            if (panelCaption().rfind(description, 0) != 0)
                fail("the panel reads '" + panelCaption() + "' but the selected field is " + layout().FieldName(i));
            const int32_t highlighted = highlightedField();
            // A field with a row above 0 is in the grid and must be the highlighted one. One
            // without a row is hidden by the display type, and then nothing may be highlighted.
            if (layout().FieldRow(i) > 0 && highlighted != f)
                fail("the grid highlights field " + std::to_string(highlighted) + " but the panel edits " +
                     layout().FieldName(i));
            if (layout().FieldRow(i) <= 0 && highlighted != -1)
                fail("the grid highlights " + layout().FieldName(static_cast<int16_t>(highlighted)) +
                     " but the panel edits " + layout().FieldName(i) + ", which the display type does not show");
            if (e.gCurrentItemNo != layout().FieldNumber(i) || e.gCurrentFieldLength != layout().FieldLength(i))
                fail("the selected field's cached values belong to another field");
            const int section = control<QComboBox>("cmbSection")->currentIndex();
            if (section != editor::SectionOfItem(layout().FieldNumber(i)))
                fail("the section box names section " + std::to_string(section) + " but the selected field " +
                     layout().FieldName(i) + " lies in " + std::to_string(editor::SectionOfItem(layout().FieldNumber(i))));
        }
        // The shown number need only occur within these ten characters, so padding around it does
        // not matter.
        if (session().gCurrentRecord.substr(5954, 10).find(std::to_string(shownId())) == std::string::npos)
            fail("the record in work is not the one shown");
    }

    // The counters equal the store.
    const auto text = [&](const char* name) { return control<QLineEdit>(name)->text().toStdString(); };
    if (text("txtInpro") != std::to_string(inProcess))
        fail("In Process reads " + text("txtInpro") + ", the store holds " + std::to_string(inProcess));
    if (text("txtCount(0)") != std::to_string(setAsideRowsWithStatus(in, "H")))
        fail("the held count is off");
    if (text("txtCount(2)") != std::to_string(setAsideRowsWithStatus(in, "R")))
        fail("the rejected count is off");
    // Marked: the abstracts in process whose stored failures say so.
    int32_t marked = 0;
    // Counts abstracts, not failures: an abstract with three failures marked "Release" adds 1, as
    // the comparison yields 0 or 1.
    for (int32_t id : inProcessIds(in))
        marked += failuresWithDisposition(*session().gEditDB, "Release", id) > 0;
    if (text("txtCount(1)") != std::to_string(marked))
        fail("the marked count reads " + text("txtCount(1)") + ", the store has " + std::to_string(marked));
    // The remaining counts are compared only while an abstract is on screen.
    if (shown) {
        const std::string records = control<QLabel>("lblFailureRecRemaining")->text().toStdString();
        const std::string erring = std::to_string(erringRows(in));
        if (records != erring)
            fail("Records reads " + records + ", the store has " + erring + " erring abstracts");
        const std::string messages = control<QLabel>("lblFailureMsgRemaining")->text().toStdString();
        const std::string left = std::to_string(openFailures(*session().gEditDB));
        if (messages != left)
            fail("Error Msgs reads " + messages + ", the store has " + left);
    }

    // The disposition commands act only from an abstract on screen, and
    // each button is offered exactly when the gate before its command lets
    // it run (a command the windows refuse names why in its answer).
    for (const char* name : {"cmdHeldAbs(0)", "cmdHeldAbs(1)", "cmdHeldAbs(2)", "cmdAllRecs(0)", "cmdAllRecs(1)",
                             "cmdAllRecs(2)"})
        if (control<QPushButton>(name)->isEnabled() && !(shown && inProcess > 0))
            fail(std::string(name) + " is enabled with no abstract shown");
    // Built anew for each check, from the stores and the shown state of this moment, and asked for
    // the editor's buttons as well as the menu commands below.
    const disposition::WhatMayRun may(session().stores(), session().inProcess(), session().objects(), shown);
    for (const auto& [name, command] :
         {std::pair{"cmdHeldAbs(0)", disposition::Command::Hold}, {"cmdHeldAbs(1)", disposition::Command::MarkForRelease},
          {"cmdHeldAbs(2)", disposition::Command::Reject}, {"cmdAllRecs(0)", disposition::Command::HoldAll},
          {"cmdAllRecs(1)", disposition::Command::MarkAll}, {"cmdAllRecs(2)", disposition::Command::RejectAll},
          {"Command3", disposition::Command::UnHold}, {"Command4", disposition::Command::UnReject},
          {"Command5", disposition::Command::Unmark}, {"Release", disposition::Command::Release},
          {"cmdAbort", disposition::Command::Abort}}) {
        const disposition::CommandAnswer answer = may.answer(command);
        // Whether an abstract of the bundle has left is read from the stores
        // and the release file, which a failure may have kept from being read
        // when the tab was last set: the tab then offers Abort, and its gate
        // asks again when it is chosen (the table of stopped commands presses
        // it). Greyed, it must not be while the abort would run.
        const bool couldNotTellThen = command == disposition::Command::Abort &&
                                      (answer.kind == disposition::CommandAnswer::Kind::AbstractsLeft ||
                                       answer.kind == disposition::CommandAnswer::Kind::CannotTell);
        // Compared both ways: a greyed button whose command would run fails just as an enabled one
        // whose command is refused. For the latter the message carries the gate's reason.
        if (control<QPushButton>(name)->isEnabled() != answer.offered() && !couldNotTellThen)
            fail(std::string(name) + (answer.offered() ? " is disabled, though its command would run"
                                                       : " is enabled, though its command is refused: " + answer.why));
    }

    // The main window's commands likewise, by the same answer: never Resume
    // with an abstract on screen, and a new bundle or a pull only once no
    // abstract is in process.
    const shell::frmMainMDI& mdi = p_.main;
    for (const auto& [name, command] : {std::pair{"mnuResumeInProcess", disposition::Command::Resume},
                                        {"mnuNewBundle", disposition::Command::TakeIn},
                                        {"mnuHeldAbs", disposition::Command::Pull}}) {
        const disposition::CommandAnswer answer = may.answer(command);
        if (mdi.action(name)->isEnabled() != answer.offered())
            fail(std::string(name) + (answer.offered() ? " is disabled, though its command would run"
                                                       : " is enabled, though its command is refused: " + answer.why));
    }
    // With abstracts in process, exactly one of the two must hold: one is on screen, or Resume is
    // offered. Equal values mean both or neither. With none in process this test is passed over.
    const bool resumeOffered = mdi.action("mnuResumeInProcess")->isEnabled();
    if (inProcess > 0 && resumeOffered == shown)
        fail(std::string("Resume In-Process is ") + (shown ? "offered" : "refused") + " with " +
             std::to_string(inProcess) + " abstracts in process and " + (shown ? "one" : "none") + " on screen");

    // No failure reached the reporter or escaped a handler.
    for (size_t i = acceptedBoxes_; i < allBoxes.size(); ++i)
        if (const MessageBoxRequest& b = allBoxes[i]; b.title.value_or("").rfind("Error Message from Module", 0) == 0 || b.text.rfind("Error occurred", 0) == 0)
            fail("an error box: " + b.text);
    // The count must equal the baseline taken at the start or at the last `acceptBoxesShown`.
    if (shell::QuarnelApplication::escapedFailures() != escapedAtStart_)
        fail("a failure escaped a window's event handler");
    return ok;
}

// For a step that is meant to bring up an error: call it after the test has looked at the boxes.
// Later checks then start at the next box and at the present count of escaped failures; without
// it, `consistent` would report the expected error after every following step. The boxes
// themselves stay in `allBoxes`.
void EditorDriver::acceptBoxesShown()
{
    acceptedBoxes_ = allBoxes.size();
    escapedAtStart_ = shell::QuarnelApplication::escapedFailures();
}

} // namespace quarnel::intake::test
