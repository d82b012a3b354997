#pragma once

#include "EditReports.h"

#include <functional>
#include <memory>

class QDateTime;
class QLocale;
class QString;
class QWidget;
class QLabel;
class QProgressBar;

namespace quarnel::editruns {

// The report progress window "Edit Report Creation Status", shown while the
// edit reports are written; the reports open in the text viewer that
// `openViewer` names (the program's own report window when empty).
class frmRepot : public EditReportHost {
public:
    explicit frmRepot(std::function<void(const std::filesystem::path&)> openViewer = {});
    ~frmRepot() override;

    void showProgress(const std::string& bundleName, const std::string& editSetName) override;
    void setProgress(int percent) override;
    int progress() const override;
    void closeProgress() override;
    void setBusy(bool busy) override;
    void openViewer(const std::filesystem::path& path) override;
    std::string dateTimeText() override;

    // The header's date and time: the locale's short date followed directly
    // by its long time without the time zone, as "12/14/2610:30:00 PM".
    static QString reportDateTime(const QDateTime& when, const QLocale& locale);

private:
    std::function<void(const std::filesystem::path&)> viewer_;
    std::unique_ptr<QWidget> window_;
    QProgressBar* pnlStatus_ = nullptr;
};

} // namespace quarnel::editruns
