#pragma once

#include <QWidget>

#include <filesystem>

class QPlainTextEdit;

namespace quarnel::editruns {

// The program's own text window for the edit reports: the file's text in a
// fixed-pitch font, scrollable both ways, with Print (the program's printer,
// chosen in the print dialog) and Save As (a copy where the user chooses).
// Captioned with the file's name. It reads the file once, as it stands when
// the window opens.
class frmTextViewer : public QWidget {
    Q_OBJECT
public:
    explicit frmTextViewer(const std::filesystem::path& file, QWidget* parent = nullptr);

    const std::filesystem::path& file() const { return file_; }
    QString text() const;

    // Writes the text as read to `target` (whole or not at all); false with
    // a message box when it cannot.
    bool saveAs(const std::filesystem::path& target);

    // Opens a report in a new window, shown without taking the focus; the
    // window deletes itself when closed.
    static frmTextViewer* open(const std::filesystem::path& file);

private:
    void cmdPrint_Click();
    void cmdSaveAs_Click();

    std::filesystem::path file_;
    QByteArray bytes_;
    QPlainTextEdit* txtReport_;
};

} // namespace quarnel::editruns
