#pragma once

#include <QDialog>

class QLabel;

namespace quarnel::shell {

class ShellServices;

// "About Quarnel": the program's version and the versions of the staging and
// conversion libraries.
class frmCompany : public QDialog {
    Q_OBJECT
public:
    frmCompany(ShellServices& services, QWidget* parent = nullptr);

    // As the main window opens it: "V " before the version, and the time
    // the program was built after the title.
    void showBuild(const QString& builtAt);

private:
    QLabel *Label9_ = nullptr, *Label6_ = nullptr;
};

// "Credits:": who made the system and who supported the work.
class frmCredits : public QDialog {
    Q_OBJECT
public:
    explicit frmCredits(QWidget* parent = nullptr);
};

} // namespace quarnel::shell
