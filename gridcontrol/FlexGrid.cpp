/*
 * Draws and runs a table of text cells as a Qt scroll area, in which fixed rows and columns stay
 * put while the rest scrolls by whole rows and columns. Texts sit in one row-major array, colours
 * and pictures in maps keyed by row and column, and sizes in twips. The selection runs from row_,
 * col_ to rowSel_, colSel_; topRow_ and leftCol_ are the first scrollable row and column shown.
 * paintEvent and cellAt both walk the fixed cells, then those from topRow_ and leftCol_, so the
 * two must lay cells out alike. Input handlers change this state and emit signals without
 * arguments.
 */
#include "FlexGrid.h"

#include "ComError.h"
#include "GridSort.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>

namespace quarnel::grid {

namespace {

constexpr int32_t kInvalidRow = 30009;
constexpr int32_t kInvalidCol = 30010;

// Codes 0 to 8 go down three places at a time: left, centre, right, each as top, middle, bottom.
// So 7 is right (above 5) and middle (7 % 3 = 1). Code 9 stands apart and gives left and middle,
// the same as 1.
Qt::Alignment qtAlignment(int32_t a)
{
    Qt::Alignment h = a <= 2 || a == 9 ? Qt::AlignLeft : (a <= 5 ? Qt::AlignHCenter : Qt::AlignRight);
    const int32_t v = a == 9 ? 1 : a % 3;
    return h | (v == 0 ? Qt::AlignTop : (v == 1 ? Qt::AlignVCenter : Qt::AlignBottom));
}

QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

} // namespace

FlexGrid::FlexGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName("grdRegsitry");
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Base);
    resizeCells(2, 2);
}

void FlexGrid::checkRow(int32_t r) const
{
    if (r < 0 || r >= rows_)
        throw ComError(kInvalidRow, "VexFlexGrid", "Invalid Row value");
}

void FlexGrid::checkCol(int32_t c) const
{
    if (c < 0 || c >= cols_)
        throw ComError(kInvalidCol, "VexFlexGrid", "Invalid Col value");
}

// Rebuilds the cell array for the new size and keeps the texts that lie in both sizes. Callers
// check the counts first; rows and cols must be at least 1, or the selection would be clamped to
// -1.
void FlexGrid::resizeCells(int32_t rows, int32_t cols)
{
    // A new column count changes where a row starts, so cells are moved one by one: going from 2
    // to 3 columns, cell (1, 0) moves from index 2 to index 3.
    std::vector<std::string> cells(static_cast<size_t>(rows) * static_cast<size_t>(cols));
    for (int32_t r = 0; r < std::min(rows, rows_); ++r)
        for (int32_t c = 0; c < std::min(cols, cols_); ++c)
            cells[static_cast<size_t>(r) * cols + c] = std::move(cells_[static_cast<size_t>(r) * cols_ + c]);
    cells_ = std::move(cells);
    rows_ = rows;
    cols_ = cols;
    // Existing columns and rows keep their size and alignment; those added get the defaults, with
    // 9 as left and middle.
    colWidth_.resize(static_cast<size_t>(cols), kDefaultColWidth);
    colAlign_.resize(static_cast<size_t>(cols), 9);
    rowHeight_.resize(static_cast<size_t>(rows), kDefaultRowHeight);
    // Entries beyond the new edges are dropped, so that a cell added there later does not show an
    // old colour or picture.
    const auto outside = [&](const auto& entry) { return entry.first.first >= rows || entry.first.second >= cols; };
    std::erase_if(backColors_, outside);
    std::erase_if(pictures_, outside);
    std::erase_if(pictureAlign_, outside);
    row_ = std::min(row_, rows - 1);
    rowSel_ = std::min(rowSel_, rows - 1);
    col_ = std::min(col_, cols - 1);
    colSel_ = std::min(colSel_, cols - 1);
    // The first scrollable row and column never fall among the fixed ones,
    // also while the grid has nothing but fixed rows.
    topRow_ = std::max(fixedRows_, std::min(topRow_, rows - 1));
    // With nothing but fixed columns this gives leftCol_ == cols, one past the last, so loops
    // starting there do nothing.
    leftCol_ = std::max(fixedCols_, std::min(leftCol_, cols - 1));
    updateScrollBars();
    viewport()->update();
}

// n may equal the fixed row count, which leaves no scrollable rows; setFixedRows is stricter and
// wants at least one row left over. To shrink below the fixed count, lower that count first.
void FlexGrid::setRows(int32_t n)
{
    if (n < fixedRows_ || n < 1)
        throw ComError(kInvalidRow, "VexFlexGrid", "Invalid Row value");
    resizeCells(n, cols_);
}

void FlexGrid::setCols(int32_t n)
{
    if (n < fixedCols_ || n < 1)
        throw ComError(kInvalidCol, "VexFlexGrid", "Invalid Col value");
    resizeCells(rows_, n);
}

void FlexGrid::setFixedRows(int32_t n)
{
    if (n < 0 || n >= rows_)
        throw ComError(kInvalidRow, "VexFlexGrid", "Invalid Row value");
    fixedRows_ = n;
    // The first scrollable row shown must not be one that has just become fixed, or it would be
    // painted twice.
    topRow_ = std::max(topRow_, n);
    updateScrollBars();
    viewport()->update();
}

void FlexGrid::setFixedCols(int32_t n)
{
    if (n < 0 || n >= cols_)
        throw ComError(kInvalidCol, "VexFlexGrid", "Invalid Col value");
    fixedCols_ = n;
    leftCol_ = std::max(leftCol_, n);
    updateScrollBars();
    viewport()->update();
}

std::string FlexGrid::TextMatrix(int32_t row, int32_t col) const
{
    checkRow(row);
    checkCol(col);
    return cells_[static_cast<size_t>(row) * cols_ + col];
}

void FlexGrid::setTextMatrix(int32_t row, int32_t col, const std::string& text)
{
    checkRow(row);
    checkCol(col);
    cells_[static_cast<size_t>(row) * cols_ + col] = text;
    viewport()->update();
}

// Reads by position in the row-major array: with 4 columns, index 6 is row 1, column 2.
std::string FlexGrid::TextArray(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= cells_.size())
        throw ComError(381, "VexFlexGrid", "Subscript out of range");
    return cells_[static_cast<size_t>(index)];
}

// Also collapses the selection to this row, so a caller that wants a range calls setRowSel
// afterwards. Fixed rows are accepted here.
void FlexGrid::setRow(int32_t r)
{
    checkRow(r);
    row_ = rowSel_ = r;
    viewport()->update();
}

void FlexGrid::setCol(int32_t c)
{
    checkCol(c);
    col_ = colSel_ = c;
    viewport()->update();
}

void FlexGrid::setRowSel(int32_t r)
{
    checkRow(r);
    rowSel_ = r;
    viewport()->update();
}

void FlexGrid::setColSel(int32_t c)
{
    checkCol(c);
    colSel_ = c;
    viewport()->update();
}

void FlexGrid::setTopRow(int32_t r)
{
    checkRow(r);
    // An r too far down is pulled back to lastTopRow, so that the view stays filled to its end;
    // one among the fixed rows becomes the first scrollable row.
    topRow_ = std::clamp(r, fixedRows_, std::max(fixedRows_, lastTopRow()));
    // Setting the bar calls scrollContentsBy at once; the flag makes it return, so the bars are
    // not read back while the grid is setting them.
    syncingScroll_ = true;
    verticalScrollBar()->setValue(topRow_);
    syncingScroll_ = false;
    viewport()->update();
}

int32_t FlexGrid::ColWidth(int32_t col) const
{
    checkCol(col);
    return colWidth_[static_cast<size_t>(col)];
}

void FlexGrid::setColWidth(int32_t col, int32_t twips)
{
    checkCol(col);
    // A negative width counts as 0, and 0 hides the column: paintEvent skips it and cellAt finds
    // no point in it.
    colWidth_[static_cast<size_t>(col)] = std::max(0, twips);
    updateScrollBars();
    viewport()->update();
}

int32_t FlexGrid::RowHeight(int32_t row) const
{
    checkRow(row);
    return rowHeight_[static_cast<size_t>(row)];
}

void FlexGrid::setRowHeight(int32_t row, int32_t twips)
{
    checkRow(row);
    rowHeight_[static_cast<size_t>(row)] = std::max(0, twips);
    updateScrollBars();
    viewport()->update();
}

int32_t FlexGrid::ColAlignment(int32_t col) const
{
    checkCol(col);
    return colAlign_[static_cast<size_t>(col)];
}

void FlexGrid::setColAlignment(int32_t col, int32_t alignment)
{
    checkCol(col);
    if (alignment < 0 || alignment > 9)
        throw ComError(380, "VexFlexGrid", "Invalid property value");
    colAlign_[static_cast<size_t>(col)] = alignment;
    viewport()->update();
}

// Gives a row's top edge in twips from the top of the viewport. Rows scrolled off come out above
// the end of the fixed area, possibly negative: with one fixed row, all heights 300 and topRow_ 5,
// row 7 is at 900, row 5 at 300 and row 3 at -300.
int32_t FlexGrid::RowPos(int32_t row) const
{
    checkRow(row);
    int32_t y = 0;
    for (int32_t r = 0; r < std::min(row, fixedRows_); ++r)
        y += rowHeight_[static_cast<size_t>(r)];
    if (row < fixedRows_)
        return y;
    if (row >= topRow_) {
        for (int32_t r = topRow_; r < row; ++r)
            y += rowHeight_[static_cast<size_t>(r)];
    } else {
        for (int32_t r = row; r < topRow_; ++r)
            y -= rowHeight_[static_cast<size_t>(r)];
    }
    return y;
}

// A row counts as visible when its top edge is in view, even if its bottom is cut off. RowPos
// comes first, so a bad row throws in any case.
bool FlexGrid::RowIsVisible(int32_t row) const
{
    const int32_t top = RowPos(row);
    if (row < fixedRows_)
        return true;
    int32_t fixedHeight = 0;
    for (int32_t r = 0; r < fixedRows_; ++r)
        fixedHeight += rowHeight_[static_cast<size_t>(r)];
    // The test against topRow_ is needed besides the position: a row of height 0 just above
    // topRow_ has the same top edge as topRow_ itself.
    return row >= topRow_ && top >= fixedHeight && top < HeightTwips();
}

int32_t FlexGrid::HeightTwips() const
{
    return viewport()->height() * kTwipsPerPixel;
}

void FlexGrid::setFocusRect(int32_t v)
{
    focusRect_ = v;
    viewport()->update();
}

// Bit 1 allows the horizontal bar and bit 2 the vertical one, so 3 allows both. An allowed bar
// still shows just when its range calls for it.
void FlexGrid::setScrollBars(int32_t v)
{
    scrollBars_ = v;
    setHorizontalScrollBarPolicy(v & 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(v & 2 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void FlexGrid::setAppearance(int32_t v)
{
    appearance_ = v;
    setFrameShape(v == 0 ? QFrame::Box : QFrame::StyledPanel);
}

// Applies to the current cell alone, not to the selected range. The colour also replaces that of a
// fixed cell, but the selection highlight covers it.
void FlexGrid::setCellBackColor(const QColor& c)
{
    backColors_[{row_, col_}] = c;
    viewport()->update();
}

void FlexGrid::setCellPicture(const QPixmap& picture)
{
    // A null picture removes the entry. The cell's picture alignment is kept and applies to the
    // next picture set there.
    if (picture.isNull())
        pictures_.erase({row_, col_});
    else
        pictures_[{row_, col_}] = picture;
    viewport()->update();
}

QPixmap FlexGrid::CellPicture() const
{
    auto it = pictures_.find({row_, col_});
    return it == pictures_.end() ? QPixmap() : it->second;
}

void FlexGrid::setCellPictureAlignment(int32_t alignment)
{
    pictureAlign_[{row_, col_}] = alignment;
    viewport()->update();
}

// Sorts the selected rows, or all scrollable rows when the selection is one row high. The selected
// columns are the keys, but whole rows move, with their heights.
void FlexGrid::setSort(int32_t setting)
{
    if (setting == flexSortNone || rows_ <= fixedRows_)
        return;
    int32_t first = std::min(row_, rowSel_), last = std::max(row_, rowSel_);
    if (row_ == rowSel_) {
        first = fixedRows_;
        last = rows_ - 1;
    }
    // Fixed rows do not take part. A selection wholly among them puts first after last, and no
    // keys are gathered.
    first = std::max(first, fixedRows_);
    const int32_t c0 = std::min(col_, colSel_), c1 = std::max(col_, colSel_);
    std::vector<std::vector<std::string>> keys;
    for (int32_t r = first; r <= last; ++r) {
        std::vector<std::string> k;
        for (int32_t c = c0; c <= c1; ++c)
            k.push_back(cells_[static_cast<size_t>(r) * cols_ + c]);
        keys.push_back(std::move(k));
    }
    // Each entry is the old offset from first of the row that goes to that place. With first at 1,
    // an order of 2, 0, 1 puts old rows 3, 1 and 2 into rows 1, 2 and 3.
    const std::vector<int32_t> order = sortOrder(keys, setting);
    std::vector<std::string> moved;
    std::vector<int32_t> heights;
    moved.reserve(order.size() * static_cast<size_t>(cols_));
    for (int32_t from : order) {
        const size_t r = static_cast<size_t>(first + from);
        for (int32_t c = 0; c < cols_; ++c)
            moved.push_back(std::move(cells_[r * cols_ + c]));
        heights.push_back(rowHeight_[r]);
    }
    // Written back after all rows have been taken out, since a target row may be the source of a
    // later one.
    std::move(moved.begin(), moved.end(), cells_.begin() + static_cast<ptrdiff_t>(first) * cols_);
    std::copy(heights.begin(), heights.end(), rowHeight_.begin() + first);
    viewport()->update();
}

// Finds the top row at which the last rows just fill the space under the fixed ones, adding
// heights from the end. With a viewport of 1500 twips, one fixed row and 10 rows of 300, 1200 are
// left: rows 9 to 6 fit, row 5 does not, and the result is 6.
int32_t FlexGrid::lastTopRow() const
{
    int32_t avail = HeightTwips();
    for (int32_t r = 0; r < fixedRows_ && r < rows_; ++r)
        avail -= rowHeight_[static_cast<size_t>(r)];
    int32_t top = rows_ - 1;
    int32_t used = 0;
    while (top >= fixedRows_) {
        used += rowHeight_[static_cast<size_t>(top)];
        if (used > avail)
            break;
        --top;
    }
    // When not even the last row fits, top + 1 would be past the end, so the last row is taken. If
    // all rows fit, the result is the first scrollable row.
    return std::max(fixedRows_, top + 1 <= rows_ - 1 ? top + 1 : rows_ - 1);
}

// The bars count rows and columns, not pixels. Call this after a change to counts, sizes or the
// viewport.
void FlexGrid::updateScrollBars()
{
    // setRange may move a bar's value and so call scrollContentsBy, which would overwrite topRow_
    // and leftCol_ before they are passed to the bars below.
    syncingScroll_ = true;
    verticalScrollBar()->setRange(std::min(fixedRows_, rows_ - 1), std::max(fixedRows_, lastTopRow()));
    verticalScrollBar()->setPageStep(10);
    verticalScrollBar()->setValue(topRow_);
    int32_t width = 0;
    for (int32_t w : colWidth_)
        width += w;
    const bool wide = width > viewport()->width() * kTwipsPerPixel;
    // When the columns are too wide, the range runs to the last column, so that one can be
    // scrolled right up to the fixed ones; the rows stop at lastTopRow instead.
    horizontalScrollBar()->setRange(std::min(fixedCols_, cols_ - 1), wide ? std::max(fixedCols_, cols_ - 1) : fixedCols_);
    horizontalScrollBar()->setValue(leftCol_);
    syncingScroll_ = false;
}

// The deltas are ignored: the bars hold row and column numbers, so their values are taken as they
// are and the whole viewport is repainted.
void FlexGrid::scrollContentsBy(int, int)
{
    if (syncingScroll_)
        return;
    topRow_ = verticalScrollBar()->value();
    leftCol_ = horizontalScrollBar()->value();
    viewport()->update();
}

void FlexGrid::resizeEvent(QResizeEvent* e)
{
    QAbstractScrollArea::resizeEvent(e);
    // A taller viewport has room for more rows, so the top row moves up rather than leave empty
    // space under the last one.
    topRow_ = std::min(topRow_, std::max(fixedRows_, lastTopRow()));
    updateScrollBars();
}

// Returns row and column, each found on its own and -1 when the point is past the last cell in
// that direction.
std::pair<int32_t, int32_t> FlexGrid::cellAt(const QPoint& p) const
{
    auto walk = [&](int pos, int32_t fixed, int32_t first, int32_t count, const std::vector<int32_t>& sizes) {
        int edge = 0;
        for (int32_t i = 0; i < fixed && i < count; ++i) {
            edge += px(sizes[static_cast<size_t>(i)]);
            if (pos < edge)
                return i;
        }
        for (int32_t i = first; i < count; ++i) {
            edge += px(sizes[static_cast<size_t>(i)]);
            if (pos < edge)
                return i;
        }
        return int32_t{-1};
    };
    return {walk(p.y(), fixedRows_, topRow_, rows_, rowHeight_), walk(p.x(), fixedCols_, leftCol_, cols_, colWidth_)};
}

void FlexGrid::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const QPalette& pal = palette();
    const QColor fixedColor = pal.color(QPalette::Button);
    const QColor lines = pal.color(QPalette::Mid);
    const int height = viewport()->height();
    const int width = viewport()->width();
    std::vector<int32_t> visibleCols;
    for (int32_t c = 0; c < fixedCols_ && c < cols_; ++c)
        visibleCols.push_back(c);
    for (int32_t c = leftCol_; c < cols_; ++c)
        visibleCols.push_back(c);
    const int32_t r0 = std::min(row_, rowSel_), r1 = std::max(row_, rowSel_);
    const int32_t c0 = std::min(col_, colSel_), c1 = std::max(col_, colSel_);
    // Paints one row at y and returns its height, by which the caller moves down.
    auto paintRow = [&](int32_t r, int y) {
        const int h = px(rowHeight_[static_cast<size_t>(r)]);
        int x = 0;
        for (int32_t c : visibleCols) {
            const int w = px(colWidth_[static_cast<size_t>(c)]);
            if (w <= 0)
                continue;
            // visibleCols runs to the last column, so the row is cut off here at the viewport's
            // right edge.
            if (x >= width)
                break;
            const QRect cell(x, y, w, h);
            const bool fixed = r < fixedRows_ || c < fixedCols_;
            // The current cell shows its focus rectangle; without one it is
            // highlighted like the rest of the selection.
            const bool current = r == row_ && c == col_;
            const bool selected =
                !fixed && r >= r0 && r <= r1 && c >= c0 && c <= c1 && (!current || focusRect_ == 0);
            QColor back = fixed ? fixedColor : pal.color(QPalette::Base);
            if (auto it = backColors_.find({r, c}); it != backColors_.end())
                back = it->second;
            // Set last, so the highlight wins over a cell's own colour, and that over the default.
            if (selected)
                back = pal.color(QPalette::Highlight);
            p.fillRect(cell, back);
            p.setPen(lines);
            // Just the right and bottom edges are drawn, so neighbouring cells share one line.
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.drawLine(cell.bottomLeft(), cell.bottomRight());
            if (auto it = pictures_.find({r, c}); it != pictures_.end()) {
                auto al = pictureAlign_.find({r, c});
                // A picture larger than the cell is scaled down into it; without an alignment of
                // its own it goes to the top left.
                const QRect target = QStyle::alignedRect(layoutDirection(),
                                                         qtAlignment(al == pictureAlign_.end() ? 0 : al->second),
                                                         it->second.size().boundedTo(cell.size()), cell);
                p.drawPixmap(target, it->second);
            }
            p.setPen(selected ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Text));
            p.drawText(cell.adjusted(3, 0, -3, 0), static_cast<int>(qtAlignment(colAlign_[static_cast<size_t>(c)])),
                       latin1(cells_[static_cast<size_t>(r) * cols_ + c]));
            if (!fixed && r == row_ && c == col_ && focusRect_ > 0) {
                QPen pen(pal.color(QPalette::Text));
                pen.setStyle(focusRect_ == 1 ? Qt::DotLine : Qt::SolidLine);
                pen.setWidth(focusRect_ == 2 ? 2 : 1);
                p.setPen(pen);
                // drawRect reaches one pixel past the rectangle's right and bottom, so the -2
                // keeps a thin frame just inside the grid lines.
                p.drawRect(cell.adjusted(1, 1, -2, -2));
            }
            x += w;
        }
        return h;
    };
    // The background beyond the last column and row, as the grid's own.
    p.fillRect(viewport()->rect(), pal.color(QPalette::Window).darker(110));
    int y = 0;
    for (int32_t r = 0; r < fixedRows_ && r < rows_; ++r)
        y += paintRow(r, y);
    for (int32_t r = topRow_; r < rows_ && y < height; ++r)
        y += paintRow(r, y);
}

// Moves the selection before emitting MouseDown, so listeners find the new cell. A press on the
// corner of fixed cells or beyond the last cell leaves the selection alone but still emits.
void FlexGrid::mousePressEvent(QMouseEvent* e)
{
    const auto [r, c] = cellAt(e->position().toPoint());
    // A miss is -1 and is recorded as 0, so the mouse cell alone does not tell a miss from the
    // first row or column.
    mouseRow_ = std::max(0, r);
    mouseCol_ = std::max(0, c);
    if (r >= fixedRows_ && c >= fixedCols_) {
        row_ = rowSel_ = r;
        col_ = colSel_ = c;
    } else if (r >= fixedRows_ && c >= 0 && cols_ > fixedCols_) {
        // A fixed column's cell selects its row (the whole row when big
        // selections are allowed); a fixed row's cell selects its column.
        row_ = rowSel_ = r;
        col_ = fixedCols_;
        // With 6 columns, 1 of them fixed, a press on the fixed cell of row 4 selects columns 1 to
        // 5 of that row, or just column 1 without big selections.
        colSel_ = allowBigSelection_ ? cols_ - 1 : fixedCols_;
    } else if (c >= fixedCols_ && r >= 0 && rows_ > fixedRows_) {
        col_ = colSel_ = c;
        row_ = fixedRows_;
        rowSel_ = allowBigSelection_ ? rows_ - 1 : fixedRows_;
    }
    viewport()->update();
    emit MouseDown();
}

// MouseUp comes before Click. Click needs the left button and a release inside the viewport, but
// not over the cell that was pressed.
void FlexGrid::mouseReleaseEvent(QMouseEvent* e)
{
    emit MouseUp();
    if (e->button() == Qt::LeftButton && viewport()->rect().contains(e->position().toPoint()))
        emit Click();
}

// Qt sends this in place of the second press, so MouseDown is not emitted again and the selection
// stays as the first press left it.
void FlexGrid::mouseDoubleClickEvent(QMouseEvent*)
{
    emit DblClick();
}

void FlexGrid::mouseMoveEvent(QMouseEvent* e)
{
    const auto [r, c] = cellAt(e->position().toPoint());
    mouseRow_ = std::max(0, r);
    mouseCol_ = std::max(0, c);
    emit MouseMove();
}

void FlexGrid::wheelEvent(QWheelEvent* e)
{
    // A usual wheel notch is 120, which makes 3 rows; turns of less than 40 are dropped. Turning
    // towards the user gives a negative count and so a larger top row.
    const int steps = e->angleDelta().y() / 40;
    if (steps != 0 && rows_ > fixedRows_)
        setTopRow(std::clamp(topRow_ - steps, fixedRows_, rows_ - 1));
    e->accept();
}

void FlexGrid::scrollIntoView(int32_t r)
{
    if (r < fixedRows_)
        return;
    if (r < topRow_) {
        setTopRow(r);
        return;
    }
    // Goes down one row at a time until the bottom of r is in view. A row taller than the space
    // ends the loop once it is the top row.
    while (topRow_ < r && RowPos(r) + RowHeight(r) > HeightTwips())
        setTopRow(topRow_ + 1);
}

void FlexGrid::keyPressEvent(QKeyEvent* e)
{
    // Emitted before the move, so listeners still find the old cell; KeyPress comes after it.
    emit KeyDown();
    if (rows_ > fixedRows_ && cols_ > fixedCols_) {
        int32_t r = row_, c = col_;
        switch (e->key()) {
        case Qt::Key_Up: r = std::max(fixedRows_, r - 1); break;
        case Qt::Key_Down: r = std::min(rows_ - 1, r + 1); break;
        case Qt::Key_Left: c = std::max(fixedCols_, c - 1); break;
        case Qt::Key_Right: c = std::min(cols_ - 1, c + 1); break;
        case Qt::Key_PageUp: r = std::max(fixedRows_, r - 10); break;
        case Qt::Key_PageDown: r = std::min(rows_ - 1, r + 10); break;
        // Home and End go to the first and last row and keep the column.
        case Qt::Key_Home: r = fixedRows_; break;
        case Qt::Key_End: r = rows_ - 1; break;
        default: break;
        }
        if (r != row_ || c != col_) {
            // The current cell may be a fixed one, set by setRow or setCol; any move brings both
            // its row and column among the scrollable ones.
            row_ = rowSel_ = std::max(r, fixedRows_);
            col_ = colSel_ = std::max(c, fixedCols_);
            scrollIntoView(row_);
            viewport()->update();
        }
    }
    // Keys with no text, such as arrows, or with a control character, such as Enter, give no
    // KeyPress.
    if (!e->text().isEmpty() && e->text().at(0).isPrint())
        emit KeyPress();
}

void FlexGrid::keyReleaseEvent(QKeyEvent*)
{
    emit KeyUp();
}

} // namespace quarnel::grid
