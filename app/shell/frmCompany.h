#pragma once

#include <QDialog>

namespace quarnel::shell {

class ShellServices;

// "About Quarnel": the program's version and the versions of the staging and
// conversion libraries.
class frmCompany : public QDialog {
    Q_OBJECT
public:
    frmCompany(ShellServices& services, QWidget* parent = nullptr);
};

// "Credits:": who made the system and who supported the work.
class frmCredits : public QDialog {
    Q_OBJECT
public:
    explicit frmCredits(QWidget* parent = nullptr);
};

} // namespace quarnel::shell
