#pragma once

#include "AbstractPrint.h"

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quarnel {
class Connection;
class NAACCRLayout;
}

namespace quarnel::editor {

// Where a formatted abstract goes: the default printer in the program, a
// PDF file in tests and for users who print to a file. Each call is one job.
class AbstractPrinter {
public:
    virtual ~AbstractPrinter() = default;
    virtual bool print(const std::filesystem::path& printFile, const QFont& font, const std::function<void(int)>& progress,
                       const std::function<int()>& currentProgress) = 0;
};

// The program's printer, as "Printer Setup ..." chose it (its own paper,
// orientation and margins). When it writes a PDF file, the jobs of one print
// command go to the chosen file (replaced whole, never written through a
// link), then "name-2.pdf", "name-3.pdf" ... beside it, each made new (a name
// already there is passed over for the next number).
class DefaultPrinter : public AbstractPrinter {
public:
    DefaultPrinter();
    bool print(const std::filesystem::path& printFile, const QFont& font, const std::function<void(int)>& progress,
               const std::function<int()>& currentProgress) override;

private:
    std::string chosenFile_;
    int jobs_ = 0;
    int nextNumber_ = 2;   // of the next numbered file tried
};

// A PDF file per job: `folder`/abstract-<n>.pdf, n counting the jobs from 1.
class PdfPrinter : public AbstractPrinter {
public:
    explicit PdfPrinter(std::filesystem::path folder) : folder_(std::move(folder)) {}
    bool print(const std::filesystem::path& printFile, const QFont& font, const std::function<void(int)>& progress,
               const std::function<int()>& currentProgress) override;
    std::vector<std::filesystem::path> files;

private:
    std::filesystem::path folder_;
};

// What the print run shows while it works.
class PrintFileView {
public:
    virtual ~PrintFileView() = default;
    virtual void setMessage(const std::string& text) = 0;
    virtual void setProgress(int percent) = 0;
    virtual int progress() const = 0;
    virtual QFont messageFont() const = 0;
};

// The print run of the print window: every in-process abstract (print all)
// or the one whose AbsRefID the editor's record-number box holds, each
// formatted into the print file and sent to the printer as a job of its own.
// A failure stops the run, shows what failed (the window then closes: a run
// that ends in silence would look like success) and clears the print-all
// switch; the abstracts printed before it stay printed.
class PrintRun {
public:
    PrintRun(Connection& inProcessDb, const NAACCRLayout& layout, PrintLabels& labels, AbstractPrinter& printer,
             PrintFileView& view, std::filesystem::path printFile = defaultPrintFilePath());

    // Returns false when the run failed.
    bool run(bool& printAll, const std::string& recordNumberText);

private:
    Connection& db_;
    const NAACCRLayout& layout_;
    PrintLabels& labels_;
    AbstractPrinter& printer_;
    PrintFileView& view_;
    std::filesystem::path printFile_;
};

// The print window "Print": shown modally by the print commands, it prints
// when it is first shown and closes itself.
class frmPrintFile : public QDialog, private PrintFileView {
    Q_OBJECT
public:
    frmPrintFile(Connection& inProcessDb, const NAACCRLayout& layout, PrintLabels& labels, AbstractPrinter& printer,
                 std::string recordNumberText, QWidget* parent = nullptr);
    ~frmPrintFile() override;

    bool m_blnPrintAll = false;

    // The work done on activation; closes the window.
    void Form_Activate();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void setMessage(const std::string& text) override;
    void setProgress(int percent) override;
    int progress() const override;
    QFont messageFont() const override;

    QLabel* lblMsg_;
    QProgressBar* pnlStatus_;
    QPushButton* cmdClose_;
    std::string recordNumberText_;
    std::unique_ptr<PrintRun> run_;
    bool activated_ = false;
};

} // namespace quarnel::editor
