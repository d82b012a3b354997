#pragma once

#include "FlexGrid.h"
#include "GridApi.h"

#include <QWidget>

#include <cstdint>
#include <string>

namespace quarnel::grid {

// The editor's grid control: one FlexGrid (the inner grid grdRegsitry)
// filling the control, most of its members forwarded unchanged, and one
// behaviour of its own: a click on the top-left fixed cell cycles the
// scrollable rows through an ascending sort by column 0, a descending sort
// and the order held in column 3 (the host's display order), with a picture
// in that cell for the first two states.
//
// Row, column and count members are full-size integers. A failure of the
// inner grid (a cell outside the grid, a picture that cannot be loaded)
// reaches the caller as ComError; inside the corner-click handling it goes to
// the message-box service, since no caller is there to receive it.
//
// Visible and Enabled forward to the inner grid; their setters are named
// setGridVisible and setGridEnabled so that QWidget's own stay intact.
class VEXUI_API VexFlexGrid : public QWidget {
    Q_OBJECT
public:
    explicit VexFlexGrid(QWidget* parent = nullptr);

    void setAllowBigSelection(bool v) { grid_->setAllowBigSelection(v); }
    void setAllowUserResizing(int32_t v) { grid_->setAllowUserResizing(v); }
    void setAppearance(int32_t v) { grid_->setAppearance(v); }
    int32_t Cols() const { return grid_->Cols(); }
    void setCols(int32_t n) { grid_->setCols(n); }
    int32_t Rows() const { return grid_->Rows(); }
    void setRows(int32_t n) { grid_->setRows(n); }
    int32_t FixedCols() const { return grid_->FixedCols(); }
    void setFixedCols(int32_t n) { grid_->setFixedCols(n); }
    int32_t FixedRows() const { return grid_->FixedRows(); }
    void setFixedRows(int32_t n) { grid_->setFixedRows(n); }
    bool Visible() const { return !grid_->isHidden(); }
    void setGridVisible(bool v) { grid_->setVisible(v); }
    int32_t ScrollBars() const { return grid_->ScrollBars(); }
    void setScrollBars(int32_t v) { grid_->setScrollBars(v); }
    std::string TextArray(int32_t index) const { return grid_->TextArray(index); }
    std::string Text() const { return grid_->Text(); }
    void setText(const std::string& t) { grid_->setText(t); }
    int32_t Col() const { return grid_->Col(); }
    void setCol(int32_t c) { grid_->setCol(c); }
    int32_t Row() const { return grid_->Row(); }
    void setRow(int32_t r) { grid_->setRow(r); }
    std::string TextMatrix(int32_t row, int32_t col) const { return grid_->TextMatrix(row, col); }
    void setTextMatrix(int32_t row, int32_t col, const std::string& t) { grid_->setTextMatrix(row, col, t); }
    int32_t ColWidth(int32_t col) const { return grid_->ColWidth(col); }
    void setColWidth(int32_t col, int32_t twips) { grid_->setColWidth(col, twips); }
    // A second name for the row height (not a width).
    int32_t RowWidth(int32_t row) const { return grid_->RowHeight(row); }
    void setRowWidth(int32_t row, int32_t twips) { grid_->setRowHeight(row, twips); }
    void setCellBackColor(const QColor& c) { grid_->setCellBackColor(c); }
    void LoadAbstractHeaders() {}
    void LoadPatientHeaders() {}
    void LoadTumorHeaders() {}
    int32_t TopRow() const { return grid_->TopRow(); }
    void setTopRow(int32_t r) { grid_->setTopRow(r); }
    int32_t RowSel() const { return grid_->RowSel(); }
    void setRowSel(int32_t r) { grid_->setRowSel(r); }
    int32_t ColSel() const { return grid_->ColSel(); }
    void setColSel(int32_t c) { grid_->setColSel(c); }
    int32_t RowPos(int32_t row) const { return grid_->RowPos(row); }
    void setRowPos(int32_t, int32_t) {}   // discarded
    int32_t RowHeight(int32_t row) const { return grid_->RowHeight(row); }
    void setRowHeight(int32_t row, int32_t twips) { grid_->setRowHeight(row, twips); }
    void Refresh() { grid_->Refresh(); }
    bool RowIsVisible(int32_t row) const { return grid_->RowIsVisible(row); }
    void setRowIsVisible(int32_t, bool) {}   // discarded
    int32_t FocusRect() const { return grid_->FocusRect(); }
    void setFocusRect(int32_t v) { grid_->setFocusRect(v); }
    int32_t MouseRow() const { return grid_->MouseRow(); }
    int32_t MouseCol() const { return grid_->MouseCol(); }
    int32_t ColAlignment(int32_t col) const { return grid_->ColAlignment(col); }
    void setColAlignment(int32_t col, int32_t a) { grid_->setColAlignment(col, a); }
    void setSortAscBMP(const std::string& path) { sortAscBMP_ = path; }
    void setSortDscBMP(const std::string& path) { sortDscBMP_ = path; }
    void LoadAbstractGrid() {}
    void LoadPatientGrid() {}
    void LoadTumorGrid() {}
    bool Enabled() const { return grid_->isEnabled(); }
    void setGridEnabled(bool v) { grid_->setEnabled(v); }

    // The grid's client height in twips (what the host reads as its height).
    int32_t HeightTwips() const { return grid_->HeightTwips(); }
    int32_t SortState() const { return sortState_; }
    FlexGrid* innerGrid() const { return grid_; }

    // The inner grid's click: the header-corner cycle when the mouse is on
    // cell (0, 0), then Click. Tests call it after placing the mouse.
    void grdRegsitry_Click();

signals:
    void Click();
    void DblClick();
    void MouseUp();
    void MouseDown();
    void MouseMove();
    void KeyUp();
    void KeyDown();
    void KeyPress();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void cycleSort();
    void moveToFirstDataCell();
    void showPicture(const std::string& path);

    FlexGrid* grid_;
    int32_t sortState_ = 0;
    std::string sortAscBMP_, sortDscBMP_;
};

} // namespace quarnel::grid
