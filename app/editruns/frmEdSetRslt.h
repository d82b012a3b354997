#pragma once

#include "EdSetRslt.h"

#include <QDialog>

class QComboBox;

namespace quarnel::editruns {

// "Review Latest Edit Activity": the edit to debug in the following runs.
class frmEdSetRslt : public QDialog {
    Q_OBJECT
public:
    frmEdSetRslt(EditRunSession& run, QWidget* parent = nullptr);

private:
    EdSetRsltLogic logic_;
    QComboBox* cbDebugEdit_ = nullptr;
};

} // namespace quarnel::editruns
