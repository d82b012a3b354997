#pragma once

#include <QDialog>

class QLabel;

namespace quarnel::shell {

// The splash window: the program's name and version, centred. It closes
// itself on its timer, a click on a label or a released key; start-up holds
// it on screen for a fixed time in any case.
class frmBeta : public QDialog {
    Q_OBJECT
public:
    explicit frmBeta(QWidget* parent = nullptr);

protected:
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void closeSplash();
    void setFrameStyle();
    class QTimer* timer_;
};

// The waiting window shown while start-up loads its tables.
class frmWait : public QDialog {
    Q_OBJECT
public:
    explicit frmWait(QWidget* parent = nullptr);
    void setMessage(const QString& text);

private:
    QLabel* lblMsg_ = nullptr;
};

} // namespace quarnel::shell
