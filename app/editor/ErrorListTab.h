#pragma once

#include "EditorViews.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace quarnel::editor {

class ErrorListSeam;
class InvolvedFieldSeam;
class NavigationSeam;

// The "&KETREL" tab of the editing window: the messages of the abstract on
// screen (cmbErrors under the header SSEdRsltHdr, the chosen one in
// lbErrMsg), the fields each involves (lstFields), and the errors
// navigation: the erring-record buttons cmdErrRecBwd and cmdErrRecFwd with
// the counters lblFailureRecRemaining and lblFailureMsgRemaining.
//
// The person's choice of a message runs the ErrorListSeam, a click on an
// involved field asks the InvolvedFieldSeam for its item number and hands it
// to `fieldChosen`, the erring-record buttons run the NavigationSeam. The
// buttons run nothing before the navigation joins; the list and the fields
// need theirs once editing starts (requireSeams).
class ErrorListTab : public QWidget, public ErrorListView {
    Q_OBJECT
public:
    ErrorListTab(std::function<void(int32_t itemNo)> fieldChosen, QWidget* parent);

    void setErrorList(ErrorListSeam* s) { errorList_ = s; }
    void setInvolvedFields(InvolvedFieldSeam* s) { involved_ = s; }
    void setNavigation(NavigationSeam* s) { nav_ = s; }
    // Raises MissingSeam naming the first of its seams no module has joined
    // (the navigation is the window's to ask for).
    void requireSeams() const;

    // The errors navigation. `button` is cmdErrRecBwd or cmdErrRecFwd.
    void setErringButtonEnabled(NavigationButton button, bool enabled);
    void setFailureRecRemaining(const std::string& text);
    void setFailureMsgRemaining(const std::string& text);

    // ErrorListView
    void clear() override;
    void clearErrors() override;
    void addError(const std::string& text) override;
    int32_t errorCount() const override;
    void selectError(int32_t index) override;
    void clearFields() override;
    void addField(const std::string& text) override;
    int32_t fieldCount() const override;
    void selectField(int32_t index) override;
    void setResultHeader(const std::string& caption) override;
    void setMessageCaption(const std::string& caption) override;

private:
    QWidget* buildErrorsNavigation();
    void lstFields_Click();

    std::function<void(int32_t)> fieldChosen_;
    ErrorListSeam* errorList_ = nullptr;
    InvolvedFieldSeam* involved_ = nullptr;
    NavigationSeam* nav_ = nullptr;
    QLabel *SSEdRsltHdr_ = nullptr, *lbErrMsg_ = nullptr;
    QComboBox* cmbErrors_ = nullptr;
    QListWidget* lstFields_ = nullptr;
    QLabel *lblFailureRecRemaining_ = nullptr, *lblFailureMsgRemaining_ = nullptr;
    QPushButton *cmdErrRecBwd_ = nullptr, *cmdErrRecFwd_ = nullptr;
    // The program is choosing an entry of cmbErrors (its selection raises
    // the list's handler, as the person's choice does).
    bool selectingError_ = false;
};

} // namespace quarnel::editor
