#pragma once

#include "EditOptionGrid.h"

#include <QDialog>

class QLabel;
class QTableWidget;

namespace quarnel::editruns {

// "Individual Edit Configuration": one row per edit of the active edit set
// with its option cells; OK writes the option words into the edits.
class frmEdSetCnfg : public QDialog {
    Q_OBJECT
public:
    frmEdSetCnfg(edits::EditSet& es, QWidget* parent = nullptr);

    EditOptionGrid& logic() { return grid_; }
    // Redraws the six option headers with their totals.
    void refreshTitles();

private:
    void fill();
    void showRow(int32_t row);

    EditOptionGrid grid_;
    QLabel* pnlESRslt_ = nullptr;
    QTableWidget* grdEdSet_ = nullptr;
};

} // namespace quarnel::editruns
