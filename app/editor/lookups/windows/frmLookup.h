#pragma once

#include "LookupGridRules.h"
#include "LookupWindows.h"

#include <QWidget>

#include <memory>

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;

namespace quarnel::editor {

class LookupHost;

// A code look-up window: a Search button, a search box and a three-column
// grid (help id, "CODE", "DESCRIPTION"), a narrow tool window along the
// right edge of the screen. frmPSites, frmHistologyICDO2, frmHistologyICDO3
// and frmGridLookup differ only in the kind given here. The window keeps no
// data of its own beyond its grid; opening, filling and searching are
// LookupWindows' business, choosing a row writes the editor's value box.
// Closing (the close box, the Close button or Escape) only hides the window
// while the program runs.
class frmLookup : public QWidget, public LookupView {
    Q_OBJECT
public:
    frmLookup(LookupWindowKind kind, const char* formName, LookupHost& host, LookupWindows*& windows,
              QWidget* owner = nullptr);

    // LookupView
    void setCaption(const std::string& caption) override;
    std::string caption() const override;
    void clearSearch() override;
    void setRows(const std::vector<LookupRow>& rows, bool fromSearch) override;
    void showWithFocus() override;
    void hideWindow() override;
    bool isShown() const override;

    // The primary-site window's re-lay of the rows at the top of the view.
    void UpdateGridView();
    // The Search button and Enter in the search box.
    void runSearch();

    LookupWindowKind kind() const { return kind_; }

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();
    void onSearchTextChanged(const QString& text);
    void onCurrentCellChanged(int row);
    void onHeaderClicked(int column);
    void chooseRow(int row, ChooseBy by);
    void fillGrid(const std::vector<LookupRow>& rows, bool fromSearch);
    void selectDataRow(int dataRow);
    int wrappedHeight(const QString& label) const;
    std::vector<GridRowText> gridRows() const;

    LookupWindowKind kind_;
    LookupHost& host_;
    LookupWindows*& windows_;
    QPushButton* cmdSearch_;
    QLineEdit* txtSearch_;
    QTableWidget* grdList_;
    QTextEdit* Text1_;
    QPushButton* cmdClose_;
    bool sortDescending_ = false;
    QMargins placedWith_;
};

// Where a look-up window stands on a screen's available area: its client
// area `width` wide against the right edge, its frame's top level with the
// editor's top edge (kept within the screen), reaching down to the bottom of
// the screen. `frame` holds the window frame's margins (none without a
// window manager).
QRect lookupPlacement(const QRect& screen, int editorTop, int width, const QMargins& frame);

// Makes the editor's look-up windows for LookupWindows; `windows` is read
// when a window searches, so it may be set after the factory is made.
LookupViewFactory qtLookupViewFactory(LookupHost& host, LookupWindows*& windows, QWidget* owner);

} // namespace quarnel::editor
