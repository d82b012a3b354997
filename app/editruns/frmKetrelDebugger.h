#pragma once

#include "EditDebugPresenter.h"

#include <QDialog>

class QPlainTextEdit;

namespace quarnel::editruns {

// The edits engine's runtime debugger window: the variables, fields,
// executing logic and notes of the edit being debugged, with Step, Run and
// Close. It ends only through its buttons; the button pressed is its answer.
class frmKetrelDebugger : public QDialog {
    Q_OBJECT
public:
    explicit frmKetrelDebugger(const EditDebugWindow& w, QWidget* parent = nullptr);
    int32_t answer() const { return answer_; }

protected:
    void reject() override {}   // Escape and the close box do not end it

private:
    int32_t answer_ = EditDebugStep;
};

// The presenter the program registers with the platform: each showing is a
// modal frmKetrelDebugger owned by the active window.
class QtEditDebugPresenter : public EditDebugPresenter {
public:
    int32_t show(const EditDebugWindow& window) override;
};

} // namespace quarnel::editruns
