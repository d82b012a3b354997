/*
 * Builds and runs a code look-up window: a search box over a three-column grid that fills the
 * editor's value box. A search goes out through the shared LookupWindows pointer, and setRows
 * brings the found rows back into the grid. Typing, arrow keys, header sorts and finished searches
 * move the current row through selectDataRow. The grid's currentCellChanged signal then leads to
 * chooseRow, which writes the code to the host. Code that refills or reorders cells blocks the
 * grid's signals first, so half-built rows are not chosen. LookupWindows gets its windows from the
 * factory at the end.
 */
#include "frmLookup.h"

#include "ComError.h"
#include "ContextHelp.h"
#include "Latin1Text.h"
#include "LookupHost.h"
#include "MessageBox.h"
#include "WindowUtils.h"

#include <QCloseEvent>
#include <QPointer>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMargins>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTextEdit>

#include <algorithm>
#include <array>
#include <optional>

namespace quarnel::editor {

namespace {

// Design measures are twips; 15 twips make a pixel at 96 dots per inch.
constexpr int px(int twips) { return twips / 15; }


// The least height a placed window keeps when the editor's top edge lies
// low on the screen.
constexpr int kLeastHeight = 200;

// How far the window manager's frame reaches beyond the client area.
QMargins frameMarginsOf(const QWidget& w)
{
    // Without a frame, as before the first showing or with no window manager, both rectangles are
    // equal and every margin is 0.
    const QRect inner = w.geometry(), outer = w.frameGeometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

} // namespace

// Worked example: on a 1920 by 1080 screen at the origin, with editorTop 1000, width 299 and frame
// margins of 30 at the top and 8 elsewhere, bottom is 1072. The outer top is held at 1072 - 200 =
// 872, so the client area starts at 902 and is 170 high. Its left edge is 1920 - 8 - 299 = 1613.
QRect lookupPlacement(const QRect& screen, int editorTop, int width, const QMargins& frame)
{
    // QRect's right() and bottom() name the last pixel inside, so 1 is added to get the edge just
    // past it.
    const int bottom = screen.bottom() + 1 - frame.bottom();
    // The inner max keeps the upper limit from falling below the lower one on a screen less than
    // kLeastHeight tall; std::clamp is undefined for crossed limits.
    const int outerTop = std::clamp(editorTop, screen.top(), std::max(screen.top(), bottom - kLeastHeight));
    const int top = outerTop + frame.top();
    const int left = screen.right() + 1 - frame.right() - width;
    return QRect(left, top, width, std::max(1, bottom - top));
}

// The window keeps a reference to the caller's LookupWindows pointer, not a copy of it, so that
// variable must outlive the window. It may still be null here; runSearch tests it at each use.
frmLookup::frmLookup(LookupWindowKind kind, const char* formName, LookupHost& host, LookupWindows*& windows,
                     QWidget* owner)
    : QWidget(owner, Qt::Tool), kind_(kind), host_(host), windows_(windows)
{
    setObjectName(formName);
    cmdSearch_ = new QPushButton("&Search", this);
    cmdSearch_->setObjectName("cmdSearch");
    cmdSearch_->setGeometry(px(120), px(240), px(1095), px(255) + 4);
    txtSearch_ = new QLineEdit(this);
    txtSearch_->setObjectName("txtSearch");
    txtSearch_->setGeometry(px(1320), px(240), px(3015), px(285) + 4);
    grdList_ = new QTableWidget(0, 3, this);
    grdList_->setObjectName("grdList");
    grdList_->setFont(QFont("Arial", 8));
    grdList_->setHorizontalHeaderLabels({"", "CODE", "DESCRIPTION"});
    grdList_->verticalHeader()->hide();
    grdList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdList_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdList_->setWordWrap(true);
    // The minimum goes down to 2 pixels before the widths are set, so that column 0 can be that
    // narrow. It carries the help id for onCurrentCellChanged and is not meant to be read.
    grdList_->horizontalHeader()->setMinimumSectionSize(px(30));
    grdList_->setColumnWidth(0, px(30));
    grdList_->setColumnWidth(1, px(600) + 8);
    grdList_->setColumnWidth(2, px(kind == LookupWindowKind::Generic ? 3000 : 3300));
    grdList_->horizontalHeader()->setSectionsClickable(true);
    // eventFilter compares against both txtSearch_ and grdList_, so both pointers are set before
    // either filter is installed.
    grdList_->installEventFilter(this);
    Text1_ = new QTextEdit(this);
    Text1_->setObjectName("Text1");
    Text1_->hide();
    txtSearch_->installEventFilter(this);

    // Without a window manager a tool window has no close box: this button
    // and Escape close it as the close box does.
    cmdClose_ = new QPushButton("&Close", this);
    cmdClose_->setObjectName("cmdClose");
    connect(cmdClose_, &QPushButton::clicked, this, &QWidget::close);

    // place() positions the grid and the Close button, so both must exist by now. No frame is
    // known yet; showWithFocus places the window again if one appears.
    place();

    connect(cmdSearch_, &QPushButton::clicked, this, &frmLookup::runSearch);
    connect(txtSearch_, &QLineEdit::returnPressed, this, &frmLookup::runSearch);
    // textEdited fires for the user's typing but not for clear(), so clearSearch does not move the
    // grid's current row.
    connect(txtSearch_, &QLineEdit::textEdited, this, &frmLookup::onSearchTextChanged);
    connect(grdList_, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { onCurrentCellChanged(row); });
    connect(grdList_, &QTableWidget::cellClicked, this, [this](int row, int) { chooseRow(row, ChooseBy::Click); });
    // The first click of the pair has already gone through cellClicked and chooseRow, so runOk
    // works with what that left in the value box.
    connect(grdList_, &QTableWidget::cellDoubleClicked, this, [this](int, int) { host_.runOk(); });
    connect(grdList_->horizontalHeader(), &QHeaderView::sectionClicked, this, &frmLookup::onHeaderClicked);
    // A double click on a header cell: its first click has sorted; the
    // double click then accepts whatever the value box holds.
    connect(grdList_->horizontalHeader(), &QHeaderView::sectionDoubleClicked, this, [this](int) { host_.runOk(); });
    if (kind == LookupWindowKind::PrimarySite)
        grdList_->setMouseTracking(true);
    // Mouse tracking makes this signal follow a plain hover. Other kinds can still emit it when a
    // button is held while the mouse moves, hence the test of the kind.
    connect(grdList_, &QTableWidget::cellEntered, this, [this](int row, int) {
        if (kind_ == LookupWindowKind::PrimarySite && grdList_->item(row, 2))
            grdList_->setToolTip(grdList_->item(row, 2)->text());
    });
}

void frmLookup::place()
{
    // Along the right edge of the screen, level with the editor's top edge,
    // reaching down to the bottom of the screen: as tall as the screen allows
    // from there, so that no part of it runs off the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    placedWith_ = frameMarginsOf(*this);
    const QRect placed = lookupPlacement(screen, host_.editorTop(), px(4485), placedWith_);
    setGeometry(placed);
    // The 1500 twips (100 pixels) leave room for the search row above and the Close button below.
    // In a window 600 high the grid gets 500, Close starts at 40 + 500 + 8 = 548, and it ends at
    // 569.
    const int gridHeight = std::max(100, placed.height() - px(1500));
    grdList_->setGeometry(px(120), px(600), px(4215), gridHeight);
    const int closeTop = px(600) + gridHeight + px(120);
    cmdClose_->setGeometry(px(4335) - px(1095), closeTop, px(1095), px(255) + 4);
}

void frmLookup::setCaption(const std::string& caption) { setWindowTitle(fromLatin1(caption)); }
std::string frmLookup::caption() const { return toLatin1(windowTitle()); }
void frmLookup::clearSearch() { txtSearch_->clear(); }
bool frmLookup::isShown() const { return isVisible(); }
void frmLookup::hideWindow() { hide(); }

void frmLookup::showWithFocus()
{
    // The margins are compared only after show(), because the frame is unknown before it. If they
    // are unchanged, the window is not placed again and stays where the user moved it.
    show();
    // A window manager adds its frame when the window is first shown.
    if (frameMarginsOf(*this) != placedWith_)
        place();
    raise();
    activateWindow();
    txtSearch_->setFocus();
}

// Gives the height in pixels that a label needs when wrapped in the description column, as whole
// lines. With a line spacing of 14, a wrapped text 42 high counts as 3 lines. An empty label
// counts as one line, and the inner max prevents a division by zero.
int frmLookup::wrappedHeight(const QString& label) const
{
    const QFontMetrics fm(grdList_->font());
    const int width = grdList_->columnWidth(2) - 6;
    const int lines = std::max(1, fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, label).height() /
                                      std::max(1, fm.lineSpacing()));
    return lines * fm.lineSpacing();
}

void frmLookup::setRows(const std::vector<LookupRow>& rows, bool fromSearch)
{
    fillGrid(rows, fromSearch);
    // Row 1 of a search's rows becomes current as if chosen, so the value
    // box follows it.
    if (fromSearch && !rows.empty())
        selectDataRow(1);
}

void frmLookup::fillGrid(const std::vector<LookupRow>& rows, bool fromSearch)
{
    // Blocked signals keep currentCellChanged from writing to the value box while the rows are
    // replaced. The block ends with this method, so the selectDataRow that follows in setRows is
    // heard.
    const QSignalBlocker block(grdList_);
    grdList_->clearContents();
    grdList_->setRowCount(static_cast<int>(rows.size()));
    const int standard = grdList_->verticalHeader()->defaultSectionSize();
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const auto& row = rows[static_cast<size_t>(r)];
        if (kind_ != LookupWindowKind::Generic || fromSearch)
            grdList_->setItem(r, 0, new QTableWidgetItem(fromLatin1(row.helpId)));
        grdList_->setItem(r, 1, new QTableWidgetItem(fromLatin1(row.code)));
        grdList_->setItem(r, 2, new QTableWidgetItem(fromLatin1(row.label)));
        // Search rows get a tenth more than their text needs, cut to whole pixels: 28 becomes 30.
        // Listed rows of the other kinds get at least the standard height, and a generic list's
        // heights are left alone.
        if (fromSearch)
            grdList_->setRowHeight(r, static_cast<int>(wrappedHeight(fromLatin1(row.label)) * 1.1));
        else if (kind_ != LookupWindowKind::Generic)
            grdList_->setRowHeight(r, std::max(standard, wrappedHeight(fromLatin1(row.label))));
    }
}

// Data rows count from 1 and grid rows from 0, so data row 1 is grid row 0. Outside a signal
// block, a change of the current cell also runs onCurrentCellChanged and so may write the value
// box.
void frmLookup::selectDataRow(int dataRow)
{
    grdList_->setCurrentCell(dataRow - 1, 1);
    grdList_->selectRow(dataRow - 1);
}

std::vector<GridRowText> frmLookup::gridRows() const
{
    std::vector<GridRowText> rows;
    for (int r = 0; r < grdList_->rowCount(); ++r) {
        const auto text = [&](int c) { return grdList_->item(r, c) ? toLatin1(grdList_->item(r, c)->text()) : ""; };
        rows.push_back({text(1), text(2)});
    }
    return rows;
}

void frmLookup::runSearch()
{
    if (!windows_)
        return;
    std::optional<widgets::BusyPointer> busy(std::in_place);
    try {
        if (!windows_->SearchLookup(*this, toLatin1(txtSearch_->text()))) {
            // The busy pointer ends before the message box opens, so it is not held while the user
            // reads the message.
            busy.reset();
            showMessageBox("No matching items found.", std::string("Olvanta"), MsgButtons::OK, MsgIcon::Information);
        }
    } catch (const ComError& e) {
        busy.reset();
        host_.setStatus("Search failed.");
        showMessageBox(e.description(), std::string("Quarnel"), MsgButtons::OK, MsgIcon::Stop);
    }
}

void frmLookup::onSearchTextChanged(const QString& text)
{
    if (const auto row = incrementalMatch(gridRows(), kind_, toLatin1(text))) {
        selectDataRow(*row);
        grdList_->scrollToItem(grdList_->item(*row - 1, 1), QAbstractItemView::PositionAtTop);
    }
}

// Row is -1 when the grid has no current row, and that is ignored. chosenCode decides from the
// kind of window and the way of choosing whether there is a code to write; without one the value
// box keeps its text.
void frmLookup::chooseRow(int row, ChooseBy by)
{
    if (row < 0 || !grdList_->item(row, 1))
        return;
    if (const auto code = chosenCode(kind_, by, toLatin1(grdList_->item(row, 1)->text())))
        host_.setValueBoxText(*code);
}

void frmLookup::onCurrentCellChanged(int row)
{
    chooseRow(row, ChooseBy::CurrentCellChange);
    // Generic windows set no help context, even though their search rows carry a help id. An id
    // that is not a number gives context 0.
    if (kind_ != LookupWindowKind::Generic && row >= 0 && grdList_->item(row, 0))
        shell::SetHelpContext(grdList_, grdList_->item(row, 0)->text().toInt());
}

void frmLookup::onHeaderClicked(int column)
{
    if (kind_ == LookupWindowKind::Histology) {
        grdList_->sortItems(column, Qt::AscendingOrder);   // text order, case counts
    } else {
        // Cells that are numbers sort by value, other cells alphabetically.
        std::vector<std::array<QString, 3>> rows;
        for (int r = 0; r < grdList_->rowCount(); ++r)
            rows.push_back({grdList_->item(r, 0) ? grdList_->item(r, 0)->text() : QString(),
                            grdList_->item(r, 1) ? grdList_->item(r, 1)->text() : QString(),
                            grdList_->item(r, 2) ? grdList_->item(r, 2)->text() : QString()});
        // Numbers come before text: "10", "C50", "9" becomes "9", "10", "C50". The sort is stable,
        // so rows with equal keys keep the order an earlier header click gave them.
        std::stable_sort(rows.begin(), rows.end(), [column](const auto& a, const auto& b) {
            bool na = false, nb = false;
            const double da = a[static_cast<size_t>(column)].toDouble(&na);
            const double db = b[static_cast<size_t>(column)].toDouble(&nb);
            if (na && nb)
                return da < db;
            if (na != nb)
                return na;
            return a[static_cast<size_t>(column)].compare(b[static_cast<size_t>(column)], Qt::CaseInsensitive) < 0;
        });
        const QSignalBlocker block(grdList_);
        for (int r = 0; r < static_cast<int>(rows.size()); ++r)
            for (int c = 0; c < 3; ++c)
                grdList_->setItem(r, c, new QTableWidgetItem(rows[static_cast<size_t>(r)][static_cast<size_t>(c)]));
        if (kind_ == LookupWindowKind::Generic)
            for (int r = 0; r < std::min(26, grdList_->rowCount()); ++r)
                grdList_->setRowHeight(r, px(headerSortHeight(static_cast<size_t>(rows[static_cast<size_t>(r)][2].size()))));
    }
    if (grdList_->rowCount() > 0)
        selectDataRow(1);
}

// Starts at the row now at the top of the view and sets the height of up to 31 rows, then selects
// the last one. With 100 rows and row 5 on top, grid rows 5 to 35 are sized and data row 36 is
// selected. An empty grid selects nothing.
void frmLookup::UpdateGridView()
{
    grdList_->hide();
    const int top = std::max(0, grdList_->rowAt(0));
    int last = -1;
    for (int r = top; r <= top + 30 && r < grdList_->rowCount(); ++r) {
        const auto* label = grdList_->item(r, 2);
        grdList_->setRowHeight(r, px(updateGridViewHeight(label ? static_cast<size_t>(label->text().size()) : 0)));
        last = r;
    }
    grdList_->show();
    if (last >= 0)
        selectDataRow(last + 1);
}

bool frmLookup::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtSearch_ && e->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            // With no current row, currentRow() is -1 and selected becomes 0. Focus passes to the
            // grid even if arrowMove gives no row.
            const int selected = grdList_->currentRow() + 1;
            if (const auto row = arrowMove(selected, grdList_->rowCount() + 1, key == Qt::Key_Down))
                selectDataRow(*row);
            grdList_->setFocus();
            return true;
        }
    }
    if (watched == grdList_ && e->type() == QEvent::FocusIn && kind_ == LookupWindowKind::Histology)
        chooseRow(grdList_->currentRow(), ChooseBy::GridFocus);
    return QWidget::eventFilter(watched, e);
}

void frmLookup::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Hiding instead of closing keeps the grid's rows for the next showing. A close is accepted only
// once the host reports that it is closing.
void frmLookup::closeEvent(QCloseEvent* e)
{
    if (host_.closing()) {
        e->accept();
        return;
    }
    e->ignore();
    hide();
}

LookupViewFactory qtLookupViewFactory(LookupHost& host, LookupWindows*& windows, QWidget* owner)
{
    return [&host, &windows, owner](LookupWindowId id) -> std::shared_ptr<LookupView> {
        LookupWindowKind kind = LookupWindowKind::Generic;
        const char* name = "frmGridLookup";
        switch (id) {
        case LookupWindowId::PrimarySite:
            kind = LookupWindowKind::PrimarySite;
            name = "frmPSites";
            break;
        case LookupWindowId::HistologyICDO2:
        case LookupWindowId::HistologyICDO3:
            kind = LookupWindowKind::Histology;
            name = id == LookupWindowId::HistologyICDO2 ? "frmHistologyICDO2" : "frmHistologyICDO3";
            break;
        case LookupWindowId::Generic:
        case LookupWindowId::Places:
            break;
        }
        // The owner window deletes its tool windows when it goes; the last
        // holder deletes a window only while it still exists.
        auto* w = new frmLookup(kind, name, host, windows, owner);
        QPointer<frmLookup> alive(w);
        // The deleter ignores its own argument, which may point to a window already gone. QPointer
        // turns null when the owner deletes the window, and deleting null does nothing.
        return std::shared_ptr<frmLookup>(w, [alive](frmLookup*) { delete alive.data(); });
    };
}

} // namespace quarnel::editor
