/*
 * Couples a Qt dialog with the DelConfigLogic it owns and lends out through logic(), so that the
 * widgets only pass on input and results.
 */
#pragma once

#include "ConfigDialogs.h"
#include "ConfigWidgets.h"

#include <QDialog>

namespace quarnel::editruns {

// "Remove Configuration": deletes a stored configuration.
class frmDelConfig : public QDialog {
    Q_OBJECT
public:
    frmDelConfig(std::shared_ptr<Connection> editDB, edits::EditSet& es, QWidget* parent = nullptr);
    DelConfigLogic& logic() { return logic_; }

private:
    void remove();

    DelConfigLogic logic_;
    ConfigListControls configs_;
};

} // namespace quarnel::editruns
