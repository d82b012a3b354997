#pragma once

#include <QWidget>

#include <string>

class QPlainTextEdit;

namespace quarnel::editor {

// The text window beside the editor: one edit's full description or its
// correction help in a resizable window whose text box (txtInfo, fixed
// pitch, both scroll bars) fills it. What the user types there is kept
// nowhere; the next use replaces it.
class frmEditInfo : public QWidget {
    Q_OBJECT
public:
    explicit frmEditInfo(QWidget* parent = nullptr);

    // Caption "Edit Help - " or "Edit Description - " and the edit's name;
    // the window is shown (restored when minimized) without being modal.
    void ShowEditHelp(const std::string& editName, const std::string& help);
    void ShowEditDescription(const std::string& editName, const std::string& description);

private:
    void showText(const std::string& caption, const std::string& text);
    QPlainTextEdit* txtInfo_;
};

} // namespace quarnel::editor
