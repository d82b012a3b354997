/*
 * Lays out the disposition commands, the counts and the frame for choosing a user, and passes
 * button clicks to the joined commands object. The tab decides nothing itself: a click goes out
 * through commands_, and the answer comes back through the setters for counts, button states and
 * the users frame. A single table gives the buttons their names and captions, and the button's
 * enum value indexes both that table and buttons_. Buttons on the tab start disabled and wait for
 * a setter to enable them, while the two in the users frame start enabled.
 */
#include "DispositionTab.h"

#include "CommandAnswer.h"

#include "EditorControls.h"
#include "EditorSeams.h"
#include "Latin1Text.h"
#include "frmTavUserID.h"

#include <QGridLayout>
#include <QLabel>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace quarnel::editor {

namespace {

using disposition::DispositionButton;

// Every button of the tab with its control name and caption.
struct DispositionControl {
    DispositionButton button;
    const char* name;
    const char* caption;
};
// The entries must stand in the order of the enum's values, because slot() is used directly as the
// index. A new button needs its entry at the matching place.
constexpr DispositionControl kDispositionControls[] = {
    {DispositionButton::Hold, "cmdHeldAbs(0)", "Hold"},
    {DispositionButton::MarkForRelease, "cmdHeldAbs(1)", "Mark for Release"},
    {DispositionButton::Reject, "cmdHeldAbs(2)", "Reject"},
    {DispositionButton::HoldAll, "cmdAllRecs(0)", "Hold All"},
    {DispositionButton::MarkAll, "cmdAllRecs(1)", "Mark All"},
    {DispositionButton::RejectAll, "cmdAllRecs(2)", "Reject All"},
    {DispositionButton::UnHold, "Command3", "Un-hold"},
    {DispositionButton::UnReject, "Command4", "Un-reject"},
    {DispositionButton::Unmark, "Command5", "Unmark"},
    {DispositionButton::Release, "Release", "Release"},
    {DispositionButton::Abort, "cmdAbort", "Abort Bundle"},
    {DispositionButton::UsersOk, "CmdlstOk", "Ok"},
    {DispositionButton::UsersCancel, "CmdlstCancel", "Cancel"},
};
// The table is read by the button's value.
constexpr bool inButtonOrder()
{
    // Evaluated at compile time, so an entry out of place stops the build instead of giving a
    // button another one's name and caption.
    for (std::size_t i = 0; i < std::size(kDispositionControls); ++i)
        if (static_cast<std::size_t>(kDispositionControls[i].button) != i)
            return false;
    // The loop can't notice entries missing at the end of the table; comparing the sizes does.
    return std::size(kDispositionControls) == disposition::kDispositionButtons;
}
static_assert(inButtonOrder());

int slot(DispositionButton b) { return static_cast<int>(b); }


} // namespace

DispositionTab::DispositionTab(shell::AppSession& session, QWidget* parent) : QWidget(parent), s_(session)
{
    auto* dg = new QGridLayout(this);
    auto* current = new QGroupBox("Current Record", this);
    auto* all = new QGroupBox("All Records", this);
    auto* undo = new QGroupBox("All Records", this);
    auto* counts = new QGroupBox("Counts", this);
    auto* cl = new QVBoxLayout(current);
    auto* al = new QVBoxLayout(all);
    auto* ul = new QVBoxLayout(undo);
    auto* nl = new QVBoxLayout(counts);
    const DispositionButton currentButtons[3] = {DispositionButton::Hold, DispositionButton::MarkForRelease,
                                                 DispositionButton::Reject};
    const DispositionButton allButtons[3] = {DispositionButton::HoldAll, DispositionButton::MarkAll,
                                             DispositionButton::RejectAll};
    // Unmark comes before UnReject here, unlike in the table, so that each undo button stands in
    // the row of the command it reverses: the second row reads Mark for Release, Mark All, Unmark.
    const DispositionButton undoButtons[3] = {DispositionButton::UnHold, DispositionButton::Unmark,
                                              DispositionButton::UnReject};
    const char* countNames[3] = {"txtCount(0)", "txtCount(1)", "txtCount(2)"};
    // Made row by row: the Tab key goes along the rows.
    for (int i = 0; i < 3; ++i) {
        cl->addWidget(command(current, currentButtons[i], false));
        al->addWidget(command(all, allButtons[i], false));
        ul->addWidget(command(undo, undoButtons[i], false));
        txtCount_[i] = named(new QLineEdit(counts), countNames[i]);
        txtCount_[i]->setReadOnly(true);
        nl->addWidget(txtCount_[i]);
    }
    // The stretch takes up spare height below the controls, which keeps the rows of the four
    // groups together at the top.
    for (QVBoxLayout* l : {cl, al, ul, nl})
        l->addStretch(1);
    dg->addWidget(current, 0, 0);
    dg->addWidget(all, 0, 1);
    dg->addWidget(undo, 0, 2);
    dg->addWidget(counts, 0, 3);
    auto* side = new QVBoxLayout;
    side->addWidget(label(this, "In Process"));
    txtInpro_ = named(new QLineEdit(this), "txtInpro");
    txtInpro_->setReadOnly(true);
    side->addWidget(txtInpro_);
    side->addWidget(command(this, DispositionButton::Release, false));
    side->addWidget(command(this, DispositionButton::Abort, false));
    side->addStretch(1);
    dg->addLayout(side, 0, 4);
    dg->setRowStretch(1, 1);
    // The frame never enters the grid, so showing it doesn't move the other controls.
    // showUsersPanel places it by hand.
    pnlUsers_ = buildUsersPanel();
}

QGroupBox* DispositionTab::buildUsersPanel()
{
    auto* users = named(new QGroupBox(this), "pnlUsers");
    users->setAutoFillBackground(true);   // it stands over the tab's buttons
    auto* ug = new QVBoxLayout(users);
    ug->addWidget(label(users, "Select the user for whom you want to hold the abstract and click on Ok."));
    lstUsers_ = named(new QListWidget(users), "lstUsers");
    ug->addWidget(lstUsers_);
    ug->addWidget(command(users, DispositionButton::UsersOk, true));
    ug->addWidget(command(users, DispositionButton::UsersCancel, true));
    // A child not hidden explicitly would appear together with the tab.
    users->hide();
    return users;
}

QPushButton* DispositionTab::command(QWidget* parent, DispositionButton b, bool enabled)
{
    const DispositionControl& c = kDispositionControls[slot(b)];
    QPushButton* made = button(parent, c.name, c.caption, enabled);
    // setButtonEnabled uses this pointer without a null test, so the constructor has to make a
    // button for every enum value.
    buttons_[slot(b)] = made;
    // commands_ is read at the time of the click, not when connecting, so setCommands may come
    // after construction and may later replace or clear the target.
    connect(made, &QPushButton::clicked, this, [this, b] {
        if (commands_)
            commands_->DispositionButton_Click(b);
    });
    return made;
}

void DispositionTab::SetDisTabStatus()
{
    if (commands_)
        commands_->SetDisTabStatus();
}

void DispositionTab::setAbstractCommandsEnabled(bool enabled)
{
    // Walking the numbers from 0 reaches every button, since the table check has proved that the
    // values run without gaps.
    for (int b = 0; b < disposition::kDispositionButtons; ++b)
        if (disposition::startsFromTheAbstractOnScreen(static_cast<DispositionButton>(b)))
            setButtonEnabled(static_cast<DispositionButton>(b), enabled);
}

void DispositionTab::setTxtCount(int index, const std::string& text)
{
    // An index outside 0 to 2 is ignored here, and txtCount answers it with an empty text.
    if (index >= 0 && index < 3)
        txtCount_[index]->setText(fromLatin1(text));
}

std::string DispositionTab::txtCount(int index) const
{
    return index >= 0 && index < 3 ? toLatin1(txtCount_[index]->text()) : std::string();
}

void DispositionTab::setTxtInpro(const std::string& text) { txtInpro_->setText(fromLatin1(text)); }

void DispositionTab::setButtonEnabled(DispositionButton button, bool enabled)
{
    buttons_[slot(button)]->setEnabled(enabled);
}

void DispositionTab::fillUserList() { shell::FillUserList(s_, *lstUsers_); }

void DispositionTab::showUsersPanel(bool visible)
{
    if (visible) {
        // A frame over the tab, not in its layout: placed near the tab's
        // top left at the size its list and buttons ask for.
        // The list gives up height where the tab is lower than it.
        QSize size = pnlUsers_->sizeHint();
        // The 34 is the frame's top offset of 30 plus 4 pixels left free below it. With a size
        // hint of 300 and a minimum of 120, a tab 200 high gives min(300, 166) = 166. A tab 100
        // high gives 66, which the minimum lifts to 120, so the frame then reaches past the tab's
        // lower edge.
        size.setHeight(std::max(pnlUsers_->minimumSizeHint().height(), std::min(size.height(), height() - 34)));
        pnlUsers_->move(16, 30);
        pnlUsers_->resize(size);
        // Without this the frame could lie under sibling controls stacked above it.
        pnlUsers_->raise();
    }
    pnlUsers_->setVisible(visible);
}

std::string DispositionTab::selectedUser() const
{
    const QListWidgetItem* item = lstUsers_->currentItem();
    // In a Qt list the current item can be unselected, so both are checked. An empty text tells
    // the caller that no user is chosen.
    if (!item || !item->isSelected())
        return {};
    return toLatin1(item->text());
}

} // namespace quarnel::editor
