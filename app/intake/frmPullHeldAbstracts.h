#pragma once

#include "PullHeldAbstractsLogic.h"

#include <QDialog>

#include <functional>
#include <vector>

class QTableWidget;

namespace quarnel::intake {

// "Held Abstracts": the abstracts held for the logged-in user; "&Ok" pulls
// the selected block of rows into the user's in-process store and starts
// editing on them (startEditing), "&Cancel" closes. What is listed and what
// a pull does is PullHeldAbstractsLogic's.
class frmPullHeldAbstracts : public QDialog {
    Q_OBJECT
public:
    frmPullHeldAbstracts(shell::SessionStores& stores, shell::EditSettings& editSettings,
                         shell::SessionObjects& objects, disposition::ModSystem& mod,
                         std::function<void()> startEditing, QWidget* parent = nullptr);

    // Fills the grid (ShowHeldAbs).
    void ShowHeldAbs();
    void cmdOk_Click();
    // A click on the header sorts ascending by that column.
    void sortByColumn(int column);

    QTableWidget& grid() const { return *grid_; }

private:
    std::vector<int32_t> selectedIds() const;

    PullHeldAbstractsLogic logic_;
    std::function<void()> startEditing_;
    QTableWidget* grid_ = nullptr;
};

} // namespace quarnel::intake
