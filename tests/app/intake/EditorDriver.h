#pragma once

// The editor driven as a registrar drives it: a bundle taken in through the
// selection window, fields chosen by click, by the error list and by
// section, values typed and Enter pressed, the disposition buttons clicked,
// and what every step left in the stores and on the screen read back.

#include "IntakeFixture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;

namespace quarnel {
class NAACCRLayout;
}
namespace quarnel::grid {
class VexFlexGrid;
}
namespace quarnel::editor {
struct EditorSession;
}

namespace quarnel::intake::test {

// A version 10 demo record (by position among the demo records) with its
// fields replaced by layout name.
std::string demoRecord(const NAACCRLayout& layout, size_t position,
                       const std::map<std::string, std::string>& fields = {});

// The parts of a running program the driver works through.
struct DrivenProgram {
    shell::AppSession& session;
    IntakeServices& services;
    shell::frmMainMDI& main;
};

class EditorDriver {
public:
    // The program for one user on the installation, made by the driver.
    EditorDriver(const shell::test::ShellInstallation& inst, const std::string& userId = "TST");
    // A program made and started elsewhere (the program's own start-up).
    explicit EditorDriver(DrivenProgram program);
    ~EditorDriver();
    EditorDriver(const EditorDriver&) = delete;
    EditorDriver& operator=(const EditorDriver&) = delete;

    // Writes the records as a bundle file into the raw folder and takes it
    // in through the selection window; the editor then shows the first
    // erring abstract. False when the window did not come up (a box said
    // why).
    bool takeIn(const std::vector<std::string>& records, const std::string& fileName = "B.DAT");
    // Takes in a bundle file already in the raw folder (a demo bundle).
    bool takeInFile(const std::string& fileName);

    // The program the driver made (the first constructor only).
    ProgramForUser& program() { return *own_; }
    shell::AppSession& session() { return p_.session; }
    editor::EditorSession& editor();
    NAACCRLayout& layout();
    grid::VexFlexGrid& grid();
    QLineEdit& valueBox();
    template <typename W = QWidget>
    W* control(const char* name)
    {
        return editorWindow().findChild<W*>(name);
    }

    // --- what a user does ---
    // A click on the value cell of a data row (scrolled into view first).
    void clickRow(int32_t row);
    // A click on entry `entry` of the involved-field list.
    void clickInvolvedField(int32_t entry);
    void chooseError(int32_t entry);
    void chooseSection(int32_t index);
    void chooseDisplayType(const std::string& name);
    // The value box emptied, `text` typed, Enter pressed.
    void typeAndEnter(const std::string& text);
    void typeOnly(const std::string& text);
    void press(const char* button);
    // Hold: the button, the user chosen in the user panel, Ok.
    void holdFor(const std::string& userId);
    // Makes the program's window the active one (a modal window took it).
    void activate();
    // The arrow keys in the value box.
    void arrow(bool down);
    // Select Held Abstracts: every row of the window chosen, Ok. A pull that
    // fails ends the program (its fatal box): the window goes with it. False
    // when the window did not come up (a box said why).
    bool pullAllHeld();
    // The main window's Resume button, as it is offered: records a failure
    // (and does nothing) when it refuses with a store that holds abstracts
    // and no abstract on screen.
    void resume();

    // --- what is stored and shown ---
    std::string stored(int32_t absRefId);
    // The field's columns of a record, by layout name.
    std::string field(const std::string& record, const std::string& name);
    int32_t shownId();
    std::string panelCaption();
    // The layout index of the field whose row the grid has selected (-1
    // when none).
    int32_t gridField();
    // The layout index of the field whose value cell the grid shows
    // highlighted (-1 when no row looks selected).
    int32_t highlightedField();
    bool abstractShown();
    int32_t itemNo(const std::string& name);
    int32_t layoutIndex(const std::string& name);

    // Every check that must hold after any step: the value panel edits the
    // field the grid shows selected (and, for a field the display type gives
    // no row, no row looks selected); the counters equal the store; the
    // disposition commands are offered only with an abstract on screen, and
    // Resume only with abstracts in process and none on screen; no failure
    // escaped a handler. Records failures; returns false on one.
    bool consistent(const std::string& step);
    // The error boxes shown so far were expected (a command that failed on
    // purpose said so): consistent() no longer counts them, nor a failure
    // that escaped a handler before now (a fatal report).
    void acceptBoxesShown();

    ScriptedMessageBox boxes;
    // Every box shown, whoever answered it; an answerer, when set, answers
    // the boxes it returns a result for (the script answers the others).
    std::vector<MessageBoxRequest> allBoxes;
    std::function<std::optional<MsgResult>(const MessageBoxRequest&)> answerer;

private:
    explicit EditorDriver(std::unique_ptr<ProgramForUser> own);
    // Every box recorded, then answered by `answerer` or the script.
    void answerBoxes();
    // A File menu entry chosen whose command opens the modal `window`,
    // handled by `act`; true when the window came up. A command that brings
    // up neither it nor a box is a failure.
    bool menuCommand(const char* action, const char* window, std::function<void(QWidget*)> act);
    QWidget& editorWindow();
    std::filesystem::path rawFolder();

    std::unique_ptr<ProgramForUser> own_;
    DrivenProgram p_;
    uint64_t escapedAtStart_ = 0;
    size_t acceptedBoxes_ = 0;
    MessageBoxHandler scripted_;
};

} // namespace quarnel::intake::test
