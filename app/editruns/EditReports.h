#pragma once

#include "OpenFolder.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quarnel {
class Variant;
}
namespace quarnel::inprocess {
class StoredFailures;
}
namespace quarnel::shell {
struct EditSettings;
struct InProcessState;
struct SessionFolders;
struct SessionObjects;
struct SessionStores;
}

namespace quarnel::editruns {

// One report file's text as the reports lay it out: CR LF line ends, numbers
// written with a blank before and after, and "to column n" padding that
// starts a new line when the line has already passed column n (columns
// count from 1).
class ReportText {
public:
    ReportText& text(std::string_view s);
    ReportText& number(int64_t n);
    ReportText& blanks(int n);
    ReportText& toColumn(int column);
    // A carriage return written before the line end (the line then ends CR CR LF).
    ReportText& cr();
    ReportText& endLine();
    const std::string& bytes() const { return out_; }

private:
    int column() const { return static_cast<int>(out_.size() - lineStart_) + 1; }
    std::string out_;
    std::size_t lineStart_ = 0;
};

// The fifteen header lines both reports begin with.
struct ReportHeader {
    std::string userId, bundleFileName, source;
    int64_t abstractsInBundle = 0;
    std::string version, dateTime, metafileName, editSetName;
    int64_t originalErrors = 0, corrections = 0;
};
void writeReportHeader(ReportText& out, std::string_view title, const ReportHeader& h);

// "R" or "S", the bundle id left-padded with zeros to seven digits, ".TXT";
// an id of more than seven digits is refused.
std::string reportFileName(char kind, int32_t bundleId);

// What the report run needs of the windows: the progress window, the busy
// pointer, the text viewer and the clock's text.
class EditReportHost {
public:
    virtual ~EditReportHost() = default;
    virtual void showProgress(const std::string& bundleName, const std::string& editSetName) = 0;
    virtual void setProgress(int percent) = 0;
    virtual int progress() const = 0;
    virtual void closeProgress() = 0;
    virtual void setBusy(bool busy) = 0;
    // Opens a report in the text viewer without waiting for it.
    virtual void openViewer(const std::filesystem::path& path) = 0;
    // The date in the short date format directly followed by the time.
    virtual std::string dateTimeText() = 0;
};

// The bundle the reports are about: its id, its file's path, and the edit
// set whose failures are reported.
struct ReportBundle {
    std::optional<int32_t> bundleId;
    std::string name;
    std::string editSetName;
};

// The offer of the edit reports at the end of a bundle (CheckForReportGen)
// and the run that writes the detailed and summary reports
// (WriteEditReports). Both end by accumulating the edit results, also when
// the bundle had no original failure, so no failure of this bundle is left
// behind to be stamped with the next bundle's id. A missing (Null) value is
// written as "Null" wherever the report writes a value directly; report
// files are written whole under a temporary name and renamed.
class EditReports {
public:
    EditReports(shell::SessionStores& stores, shell::SessionFolders& folders, shell::InProcessState& inProcess,
                shell::EditSettings& settings, shell::SessionObjects& objects, ReportBundle bundle,
                EditReportHost& host);

    void CheckForReportGen();
    void WriteEditReports();
    void AccumulateEditResults();
    // Called once the offer is answered (the reports written, or declined),
    // before the accumulation: an accumulation that fails then is finished
    // later without the reports written again.
    void setOfferAnswered(std::function<void()> answered) { offerAnswered_ = std::move(answered); }
    // The reports an end of the bundle wrote before its accumulation had to
    // wait, offered for viewing once it is done (nothing when none was
    // written).
    void offerWrittenReports();

    // The two report files' texts (for the run and its tests).
    std::string detailedReport(const std::string& dateTime);
    std::string summaryReport(const std::string& dateTime);

private:
    // The reports are of the rows the end of the bundle accumulates (the
    // user's, of the abstracts no longer at work) and of the bundle's
    // original failures another registrar took over by pulling their
    // abstract back from the held store: those are listed held to that
    // registrar, with their fixes as they stand.
    std::set<int32_t> atWork();
    Variant bundleVariant() const;
    inprocess::StoredFailures endedFailures();
    ReportHeader readHeader(const std::string& dateTime);
    bool writeReport(const std::filesystem::path& path, const std::string& bytes);
    std::filesystem::path reportPath(char kind) const;
    // The reports folder, opened as the installation's working folder
    // (OpenFolder.h), or as its path leads when the registrar chose it
    // outside the installation. Throws WorkingFolderRefused.
    OpenFolder reportsFolder() const;

    shell::SessionStores& stores_;
    shell::SessionFolders& folders_;
    shell::InProcessState& inProcess_;
    shell::EditSettings& settings_;
    shell::SessionObjects& objects_;
    ReportBundle bundle_;
    EditReportHost& host_;
    std::function<void()> offerAnswered_;
};

} // namespace quarnel::editruns
