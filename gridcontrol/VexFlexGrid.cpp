/*
 * Wraps the inner grid in a widget that passes its signals on and adds sorting by a click on the
 * corner cell. The inner click is handled here first: it may advance the sort state, reorder the
 * rows and change the corner picture, and only then reaches the host. Sorting and pictures act on
 * the inner grid's current cell, so that cell is moved before each such step.
 */
#include "VexFlexGrid.h"

#include "ComError.h"
#include "GridSort.h"
#include "MessageBox.h"

#include <QFileInfo>
#include <QResizeEvent>

namespace quarnel::grid {

namespace {
constexpr int32_t kAlignLeftCenter = 1;
constexpr int32_t kAlignRightCenter = 7;
} // namespace

// The inner grid is a child of this widget, so Qt deletes it along with its parent.
VexFlexGrid::VexFlexGrid(QWidget* parent) : QWidget(parent), grid_(new FlexGrid(this))
{
    connect(grid_, &FlexGrid::Click, this, &VexFlexGrid::grdRegsitry_Click);
    connect(grid_, &FlexGrid::DblClick, this, &VexFlexGrid::DblClick);
    connect(grid_, &FlexGrid::MouseUp, this, &VexFlexGrid::MouseUp);
    connect(grid_, &FlexGrid::MouseDown, this, &VexFlexGrid::MouseDown);
    connect(grid_, &FlexGrid::MouseMove, this, &VexFlexGrid::MouseMove);
    connect(grid_, &FlexGrid::KeyUp, this, &VexFlexGrid::KeyUp);
    connect(grid_, &FlexGrid::KeyDown, this, &VexFlexGrid::KeyDown);
    connect(grid_, &FlexGrid::KeyPress, this, &VexFlexGrid::KeyPress);
    setFocusProxy(grid_);
}

void VexFlexGrid::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    grid_->setGeometry(0, 0, width(), height());
    // Columns 2 and 3 are hidden again on each resize, so a width the host gave them lasts only
    // until then.
    for (int32_t c : {2, 3})
        if (c < grid_->Cols())
            grid_->setColWidth(c, 0);
    for (int32_t c = 0; c < 4 && c < grid_->Cols(); ++c)
        grid_->setColAlignment(c, kAlignLeftCenter);
    grid_->setCol(0);
    grid_->setRow(0);
}

// Acts on the current cell, so select that first. An empty path clears the picture; a failure
// throws before the cell is touched.
void VexFlexGrid::showPicture(const std::string& path)
{
    QPixmap picture;
    if (!path.empty()) {
        const QString file = QString::fromLocal8Bit(path.c_str());
        if (!QFileInfo::exists(file))
            throw ComError(53, "VexFlexGrid", "File not found: " + path);
        if (!picture.load(file))
            throw ComError(481, "VexFlexGrid", "Invalid picture: " + path);
    }
    grid_->setCellPicture(picture);
}

void VexFlexGrid::cycleSort()
{
    // Runs 0, 1, 2, 3, 1 and so on. It advances before anything can throw, so a failed picture
    // does not hold up the cycle.
    sortState_ = sortState_ >= 3 ? 1 : sortState_ + 1;
    switch (sortState_) {
    case 1:
    case 2:
        // This also collapses the selection, so the sort covers all scrollable rows, keyed by
        // column 0 alone.
        grid_->setCol(0);
        grid_->setSort(sortState_ == 1 ? flexSortGenericAscending : flexSortGenericDescending);
        grid_->setRow(0);
        grid_->setCellPictureAlignment(kAlignRightCenter);
        showPicture(sortState_ == 1 ? sortAscBMP_ : sortDscBMP_);
        break;
    default:
        // A grid without column 3 holds no display order: it keeps its rows.
        if (grid_->Cols() > 3) {
            grid_->setCol(3);
            grid_->setSort(flexSortGenericAscending);
        }
        // Back to the corner cell, whose picture is removed below.
        grid_->setRow(0);
        grid_->setCol(0);
        grid_->setCellPictureAlignment(kAlignRightCenter);
        grid_->setCellPicture(QPixmap());
        break;
    }
}

void VexFlexGrid::moveToFirstDataCell()
{
    // The checks keep a grid with a single row or column from raising an error.
    if (grid_->Rows() > 1)
        grid_->setRow(1);
    if (grid_->Cols() > 1)
        grid_->setCol(1);
}

void VexFlexGrid::grdRegsitry_Click()
{
    // The mouse cell is tested because a click on a fixed cell does not make it current.
    if (grid_->MouseRow() == 0 && grid_->MouseCol() == 0) {
        // The rows are sorted before the picture is loaded, so a picture
        // that fails still leaves a sorted grid whose current cell is the
        // first data cell; the host hears of the click either way.
        try {
            cycleSort();
            moveToFirstDataCell();
        } catch (const ComError& e) {
            moveToFirstDataCell();
            showMessageBox(e.description(), "Quarnel", MsgButtons::OK, MsgIcon::Stop);
        }
    }
    emit Click();
}

} // namespace quarnel::grid
