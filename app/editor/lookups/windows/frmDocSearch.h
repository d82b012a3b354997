#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace quarnel {
class Connection;
}

namespace quarnel::editor {

class LookupHost;

// The doctor search window "DQS": finds doctors by name, by id or both in
// the code-values database and hands the chosen doctor id to the editor
// (LookupHost::setCurrentValue). Shown modally; the query, the cells and the
// status come from DoctorSearch.
class frmDocSearch : public QDialog {
    Q_OBJECT
public:
    frmDocSearch(Connection& codeValues, LookupHost& host, QWidget* owner = nullptr);

    void cmdRetrieve_Click();
    void cmdSelect_Click();
    // Closing the window unloads it: the next showing starts with no rows,
    // no headers, and no row clicked.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void itemToggled(QCheckBox* item, QLineEdit* box, bool ticked);

    Connection& codeValues_;
    LookupHost& host_;
    QCheckBox* chkNamex_;
    QCheckBox* chkCaseID_;
    QLineEdit* txtNamex_;
    QLineEdit* txtCaseId_;
    QPushButton* cmdRetrieve_;
    QLabel* lblQueryStatus_;
    QTreeWidget* lstResults_;
    QPushButton* cmdSelect_;
    QPushButton* cmdCancel_;
    QPushButton* cmdHelp_;
    bool rowClicked_ = false;
    bool descending_ = true;   // the first header click sorts ascending
};

} // namespace quarnel::editor
