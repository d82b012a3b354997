#pragma once

#include "ConfigDialogs.h"
#include "ConfigWidgets.h"

#include <QDialog>

class QCheckBox;

namespace quarnel::editruns {

// "Open Configuration" / "Save Configuration As": the caller sets
// gEditSet.ConfigName ("//OPEN//" for open mode) and reads it afterwards.
class frmSaveConfig : public QDialog {
    Q_OBJECT
public:
    frmSaveConfig(std::shared_ptr<Connection> editDB, edits::EditSet& es, QWidget* parent = nullptr);
    SaveConfigLogic& logic() { return logic_; }

    // Cancel, Escape and the close box all cancel.
    void reject() override;

private:
    void ok();

    SaveConfigLogic logic_;
    ConfigListControls configs_;
    QCheckBox* makeDefault_ = nullptr;
};

} // namespace quarnel::editruns
