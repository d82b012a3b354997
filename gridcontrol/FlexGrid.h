#pragma once

#include "GridApi.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPixmap>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quarnel::grid {

// The flex grid that VexFlexGrid wraps: a table of text cells whose first
// FixedRows rows and FixedCols columns are fixed (grey, never scrolled) and
// whose other cells scroll by whole rows. Sizes are in twips (15 to a pixel),
// row and column numbers count from 0 and include the fixed ones. Cell texts
// are 8-bit (Latin-1); painting converts them.
//
// Setting Row or Col collapses the selection to the current cell (RowSel,
// ColSel follow); a click on a scrollable cell makes it current. A row or
// column number outside the grid raises ComError 30009 ("Invalid Row value")
// or 30010 ("Invalid Col value").
class VEXUI_API FlexGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int32_t kDefaultColWidth = 960;
    static constexpr int32_t kDefaultRowHeight = 300;

    explicit FlexGrid(QWidget* parent = nullptr);

    int32_t Rows() const { return rows_; }
    void setRows(int32_t n);
    int32_t Cols() const { return cols_; }
    void setCols(int32_t n);
    int32_t FixedRows() const { return fixedRows_; }
    void setFixedRows(int32_t n);
    int32_t FixedCols() const { return fixedCols_; }
    void setFixedCols(int32_t n);

    std::string TextMatrix(int32_t row, int32_t col) const;
    void setTextMatrix(int32_t row, int32_t col, const std::string& text);
    // Cells numbered row by row: index = row * Cols + col.
    std::string TextArray(int32_t index) const;
    std::string Text() const { return TextMatrix(row_, col_); }
    void setText(const std::string& text) { setTextMatrix(row_, col_, text); }

    int32_t Row() const { return row_; }
    void setRow(int32_t r);
    int32_t Col() const { return col_; }
    void setCol(int32_t c);
    int32_t RowSel() const { return rowSel_; }
    void setRowSel(int32_t r);
    int32_t ColSel() const { return colSel_; }
    void setColSel(int32_t c);
    int32_t TopRow() const { return topRow_; }
    void setTopRow(int32_t r);

    int32_t ColWidth(int32_t col) const;
    void setColWidth(int32_t col, int32_t twips);
    int32_t RowHeight(int32_t row) const;
    void setRowHeight(int32_t row, int32_t twips);
    int32_t ColAlignment(int32_t col) const;
    void setColAlignment(int32_t col, int32_t alignment);
    // Top of the row, in twips from the grid's top edge; rows scrolled off
    // above lie above the fixed rows (smaller, possibly negative values).
    int32_t RowPos(int32_t row) const;
    bool RowIsVisible(int32_t row) const;
    // The grid's client height in twips.
    int32_t HeightTwips() const;

    int32_t MouseRow() const { return mouseRow_; }
    int32_t MouseCol() const { return mouseCol_; }
    int32_t FocusRect() const { return focusRect_; }
    void setFocusRect(int32_t v);
    int32_t ScrollBars() const { return scrollBars_; }
    void setScrollBars(int32_t v);
    void setAllowBigSelection(bool v) { allowBigSelection_ = v; }
    bool AllowBigSelection() const { return allowBigSelection_; }
    void setAllowUserResizing(int32_t v) { allowUserResizing_ = v; }
    int32_t AllowUserResizing() const { return allowUserResizing_; }
    void setAppearance(int32_t v);
    int32_t Appearance() const { return appearance_; }

    // The current cell's back colour, picture and picture alignment.
    void setCellBackColor(const QColor& c);
    void setCellPicture(const QPixmap& picture);
    QPixmap CellPicture() const;
    void setCellPictureAlignment(int32_t alignment);
    // Sorts rows Row..RowSel (every scrollable row when the two are equal) by
    // columns Col..ColSel with the setting (SortSetting).
    void setSort(int32_t setting);

    void Refresh() { viewport()->update(); }

signals:
    void Click();
    void DblClick();
    void MouseDown();
    void MouseUp();
    void MouseMove();
    void KeyDown();
    void KeyUp();
    void KeyPress();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void checkRow(int32_t r) const;
    void checkCol(int32_t c) const;
    void resizeCells(int32_t rows, int32_t cols);
    int px(int32_t twips) const { return twips / kTwipsPerPixel; }
    // The row and column under a point of the viewport (-1 outside the cells).
    std::pair<int32_t, int32_t> cellAt(const QPoint& p) const;
    int32_t lastTopRow() const;
    void updateScrollBars();
    void scrollIntoView(int32_t r);

    int32_t rows_ = 0, cols_ = 0, fixedRows_ = 1, fixedCols_ = 1;
    std::vector<std::string> cells_;
    std::vector<int32_t> colWidth_, colAlign_, rowHeight_;
    int32_t row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1, topRow_ = 1, leftCol_ = 1;
    int32_t mouseRow_ = 0, mouseCol_ = 0;
    int32_t focusRect_ = 1, scrollBars_ = 3, allowUserResizing_ = 0, appearance_ = 1;
    bool allowBigSelection_ = true;
    std::map<std::pair<int32_t, int32_t>, QColor> backColors_;
    std::map<std::pair<int32_t, int32_t>, QPixmap> pictures_;
    std::map<std::pair<int32_t, int32_t>, int32_t> pictureAlign_;
    bool syncingScroll_ = false;
};

} // namespace quarnel::grid
