/*
 * Shows the edits of an edit set as table rows with option columns that a double-click toggles.
 * The state is held in grid_, and the table is only a view of it: after a toggle the row and the
 * headers are read from grid_ again. OK calls grid_.Ok() before closing, while Cancel closes
 * without it. Rows count from 1 in grid_ and from 0 in the table; columns have the same numbers in
 * both.
 */
#include "frmEdSetCnfg.h"

#include "ConfigWidgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel::editruns {

namespace {

// Column widths of the old grid, in twips (15 to a pixel).
constexpr std::array<int, 7> kWidthsTwips{4200, 825, 775, 625, 575, 775, 610};

} // namespace

frmEdSetCnfg::frmEdSetCnfg(edits::EditSet& es, QWidget* parent) : QDialog(parent), grid_(es)
{
    setObjectName("frmEdSetCnfg");
    setWindowTitle("Individual Edit Configuration");
    auto* layout = new QVBoxLayout(this);
    pnlESRslt_ = new QLabel(this);
    pnlESRslt_->setObjectName("pnlESRslt");
    pnlESRslt_->setTextFormat(Qt::PlainText);
    pnlESRslt_->setFrameShape(QFrame::Panel);
    pnlESRslt_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(pnlESRslt_);

    grdEdSet_ = new QTableWidget(this);
    grdEdSet_->setObjectName("grdEdSet");
    grdEdSet_->setColumnCount(7);
    grdEdSet_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdEdSet_->setSelectionMode(QAbstractItemView::SingleSelection);
    grdEdSet_->setSelectionBehavior(QAbstractItemView::SelectItems);
    grdEdSet_->verticalHeader()->hide();
    // Twips again: 850 / 15 is integer division and gives 56 pixels.
    grdEdSet_->horizontalHeader()->setMinimumHeight(850 / 15);
    layout->addWidget(grdEdSet_, 1);

    auto* note = new QLabel("* Column Options may be combined.", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(note);
    buttons->addStretch();
    QPushButton* ok = namedButton("cmdOk", "OK", this);
    QPushButton* cancel = namedButton("cmdClose", "Cancel", this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(grdEdSet_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        // Column 0 holds the edit's name and has nothing to toggle.
        if (column < 1)
            return;
        grid_.DoubleClick(row + 1, column);
        showRow(row + 1);
        grdEdSet_->setCurrentCell(row, column);
        refreshTitles();
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        grid_.Ok();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Filled once, when the window is made: a later activation (after a
    // message box, or switching windows) must not drop the toggles made.
    fill();
    // The old widths, widened where this font needs more for a header.
    for (int c = 0; c < 7; ++c)
        grdEdSet_->setColumnWidth(c, std::max(kWidthsTwips[static_cast<size_t>(c)] / 15,
                                              grdEdSet_->horizontalHeader()->sectionSizeHint(c)));
    // length() is the sum of the column widths, so this has to come after the loop that sets them.
    resize(grdEdSet_->horizontalHeader()->length() + 60, 480);
}

void frmEdSetCnfg::fill()
{
    // Fill comes first, as the panel text, row count and names below are all read from grid_.
    grid_.Fill();
    pnlESRslt_->setText(qlines(grid_.panelText()));
    grdEdSet_->setRowCount(grid_.rowCount());
    for (int32_t row = 1; row <= grid_.rowCount(); ++row) {
        auto* name = new QTableWidgetItem(qtext(grid_.editName(row)));
        // Enabled alone, without the selectable flag, keeps the name cell from being selected; the
        // starting cell is therefore in column 1.
        name->setFlags(Qt::ItemIsEnabled);
        grdEdSet_->setItem(row - 1, 0, name);
        showRow(row);
    }
    grdEdSet_->setHorizontalHeaderItem(0, new QTableWidgetItem(qlines(grid_.headerText(0))));
    if (grid_.rowCount() > 0)
        grdEdSet_->setCurrentCell(0, 1);
    refreshTitles();
}

void frmEdSetCnfg::showRow(int32_t row)
{
    for (int32_t c = 1; c <= EditOptionGrid::kOptionColumns; ++c) {
        QTableWidgetItem* item = grdEdSet_->item(row - 1, c);
        // A new table row has no items, so the first call creates them and later calls only change
        // the text. The table owns them once set.
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            grdEdSet_->setItem(row - 1, c, item);
        }
        item->setText(grid_.cell(row, c) ? EditOptionGrid::kYes : "");
    }
}

void frmEdSetCnfg::refreshTitles()
{
    for (int32_t c = 1; c <= EditOptionGrid::kOptionColumns; ++c) {
        // A fresh item each time does not leak: the table takes it over and deletes the header
        // item it replaces.
        auto* header = new QTableWidgetItem(qlines(grid_.headerText(c)));
        header->setTextAlignment(Qt::AlignCenter);
        grdEdSet_->setHorizontalHeaderItem(c, header);
    }
}

} // namespace quarnel::editruns
