/*
 * Builds the detailed and the summary edit report of a finished bundle, writes them to the reports
 * folder and then has the edit results accumulated. CheckForReportGen starts this once nothing is
 * in process: OK leads to WriteEditReports, anything else to the accumulation alone. Report text
 * is built completely in memory through ReportText before a file is written. The order is reports,
 * then accumulation, then viewers, and the message shown after a failure depends on how far that
 * order was followed.
 */
#include "EditReports.h"

#include "AtomicWrite.h"
#include "ComError.h"
#include "EditResultsAccumulation.h"
#include "EditSettings.h"
#include "ErrorReporter.h"
#include "FileNameText.h"
#include "HeldStore.h"
#include "InProcessState.h"
#include "InProcessTables.h"
#include "StoredFailures.h"
#include "ReportedCall.h"
#include "InProcessStore.h"
#include "MessageBox.h"
#include "Registrations.h"
#include "SessionFolders.h"
#include "SessionObjects.h"
#include "SessionStores.h"
#include "SqlStatement.h"
#include "clsUser.h"
#include "ProgramVersion.h"

#include <cmath>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace quarnel::editruns {

// ---------------------------------------------------------------- ReportText

ReportText& ReportText::text(std::string_view s)
{
    out_.append(s);
    return *this;
}

ReportText& ReportText::number(int64_t n)
{
    // The sign takes one place and a blank follows the digits, so 5 becomes " 5 " and -5 becomes
    // "-5 ". Positive and negative numbers of equal length therefore line up.
    out_ += n < 0 ? "-" : " ";
    out_ += std::to_string(n < 0 ? -n : n);
    out_ += ' ';
    return *this;
}

ReportText& ReportText::blanks(int n)
{
    // A negative count adds nothing, which lets callers pass a computed width without testing it.
    out_.append(static_cast<std::size_t>(n > 0 ? n : 0), ' ');
    return *this;
}

ReportText& ReportText::toColumn(int column)
{
    // Text that has already run past the wanted column is kept whole, and what follows goes to
    // that column on a new line.
    if (this->column() > column) {
        endLine();
    }
    return blanks(column - this->column());
}

ReportText& ReportText::cr()
{
    // lineStart_ stays where it is, because a lone CR does not count as a line end here.
    out_ += '\r';
    return *this;
}

ReportText& ReportText::endLine()
{
    out_ += "\r\n";
    // Taken after the CR LF is appended, so that the next line is measured from its own first
    // character.
    lineStart_ = out_.size();
    return *this;
}

// ---------------------------------------------------------------- header

void writeReportHeader(ReportText& out, std::string_view title, const ReportHeader& h)
{
    // (80 - title length) / 2, halves to even.
    const int lead = static_cast<int>(std::nearbyint((80.0 - static_cast<double>(title.size())) / 2.0));
    // The detailed title has 20 characters and gets (80 - 20) / 2 = 30 blanks. The summary title
    // has 19, and its 30.5 also rounds to 30. A title longer than 80 gets none.
    out.blanks(lead).text(title).endLine();
    out.endLine().endLine();
    out.text("User ID: ").text(h.userId).endLine();
    out.text("Report from Bundle: ").text(h.bundleFileName).endLine();
    out.text("Bundle received from hospital: ").text(h.source).endLine();
    out.text("Total abstracts in the bundle: ").text(std::to_string(h.abstractsInBundle)).endLine();
    out.endLine();
    out.text("Quarnel ").text("Version ").text(h.version).text(" ").text(h.dateTime).endLine();
    out.text("KETREL Runtime Metafile").toColumn(40).text("= ").text(h.metafileName).endLine();
    out.text("Editset").toColumn(40).text("= ").text(h.editSetName).endLine();
    out.text("Error Messages from Original File").toColumn(40).text("= ").number(h.originalErrors).endLine();
    out.text("Correction(s) Made With Quarnel").toColumn(40).text("= ").number(h.corrections).endLine();
    out.endLine();
    out.text(std::string(54, '_')).endLine();
}

std::string reportFileName(char kind, int32_t bundleId)
{
    std::string digits = std::to_string(bundleId);
    // Seven digits fill the fixed width of the name. A negative id is refused as well, since its
    // minus sign would otherwise be taken for a digit.
    if (bundleId < 0 || digits.size() > 7)
        throw std::invalid_argument("The bundle id " + digits + " has more than seven digits.");
    // Kind R and bundle 42 give R0000042.TXT: five zeros fill the two digits up to seven.
    return std::string(1, kind) + std::string(7 - digits.size(), '0') + digits + ".TXT";
}

// ---------------------------------------------------------------- EditReports

namespace {

constexpr const char* kDetailedTitle = "EDIT DETAILED REPORT";
constexpr const char* kSummaryTitle = "EDIT SUMMARY REPORT";

// A value written directly: a Null reads "Null".
std::string direct(const Variant& v) { return v.isNull() ? std::string("Null") : v.concatText(); }

// What a failure says in a box of the run: of a lost server connection its
// cause alone (its own verdict is of one statement, not of the run).
std::string causeOf(const std::exception& e)
{
    if (const auto* gone = dynamic_cast<const ServerConnectionGone*>(&e))
        return gone->cause();
    const auto* com = dynamic_cast<const ComError*>(&e);
    return com ? com->description() : std::string(e.what());
}

// How far the reports of an end of a bundle came before it stopped.
enum class ReportsWere { NotWritten, Written, Declined };

// A run that ends early leaves the end of the bundle noted: the box says so,
// and what finishes it (the reports written and offered first, unless they
// were declined).
std::string endStoppedText(const std::exception& e, ReportsWere reports)
{
    const std::string once = dynamic_cast<const ServerConnectionGone*>(&e) ? "Once the database server can be reached"
                                                                           : "Once the cause is mended";
    const std::string finishes = ", Open New Bundle, Select Held Abstracts or the next start of Quarnel finishes it: ";
    if (reports == ReportsWere::Declined)
        return "\r\rThe end of the bundle stopped part-way: its edit reports were declined, and its edit results "
               "are not yet accumulated.\r" +
               once + finishes + "the edit results are then accumulated.";
    return std::string("\r\rThe end of the bundle stopped part-way: its edit reports were ") +
           (reports == ReportsWere::Written ? "written, but its edit results are not yet accumulated" : "not written") +
           ".\r" + once + finishes + "the reports are written and offered first, then the edit results accumulated.";
}

} // namespace

EditReports::EditReports(shell::SessionStores& stores, shell::SessionFolders& folders,
                         shell::InProcessState& inProcess, shell::EditSettings& settings,
                         shell::SessionObjects& objects, ReportBundle bundle, EditReportHost& host)
    : stores_(stores), folders_(folders), inProcess_(inProcess), settings_(settings), objects_(objects),
      bundle_(std::move(bundle)), host_(host)
{
}

fs::path EditReports::reportPath(char kind) const
{
    // Without a bundle id there is no file name to form, so this throws, whereas readHeader goes
    // on with id 0.
    if (!bundle_.bundleId)
        throw std::runtime_error("No bundle is active.");
    return fs::path(folders_.gReportsDir) / reportFileName(kind, *bundle_.bundleId);
}

ReportHeader EditReports::readHeader(const std::string& dateTime)
{
    ReportHeader h;
    h.userId = objects_.gCurrentUser ? objects_.gCurrentUser->User() : std::string();
    const int32_t bundleId = bundle_.bundleId.value_or(0);
    inprocess::Registrations registrations(*stores_.gTrackDB);
    // A bundle without a registration row still gets a header, with its file name and source left
    // empty.
    if (const auto names = registrations.namesOf(bundleId)) {
        // The report is Latin-1 text; a name kept in the older form reads as UTF-8.
        h.bundleFileName =
            names->fileName.isNull() ? std::string() : fileNameAsText(fileNameFromText(names->fileName.concatText()));
        h.source = names->userSource.isNull() ? std::string() : names->userSource.concatText();
    }
    h.abstractsInBundle = registrations.abstractCount(bundleId);
    h.version = shell::programVersion();
    h.dateTime = dateTime;
    const std::string& metafile = settings_.gNAACCRMetafile;
    // Only the part after the last slash of either kind is printed; a setting without a slash is
    // taken whole.
    const auto cut = metafile.find_last_of("\\/");
    h.metafileName = cut == std::string::npos ? metafile : metafile.substr(cut + 1);
    h.editSetName = bundle_.editSetName;
    inprocess::StoredFailures ended = endedFailures();
    // Both counts come from one reader and the same bundle and edit set; the last argument alone
    // separates the original errors from the corrections.
    h.originalErrors = ended.originalCount(bundleVariant(), Variant(h.editSetName), false);
    h.corrections = ended.originalCount(bundleVariant(), Variant(h.editSetName), true);
    return h;
}

std::string EditReports::detailedReport(const std::string& dateTime)
{
    const ReportHeader h = readHeader(dateTime);
    ReportText out;
    writeReportHeader(out, kDetailedTitle, h);
    // With no original errors the report is its header alone, and no abstract is looked up.
    if (h.originalErrors == 0)
        return out.bytes();

    const Variant editSet(h.editSetName);
    struct Entry {
        Variant absRefId, repHosp;
    };
    // The list of abstracts is copied out first, because the loop below puts further questions to
    // the same reader for each entry.
    std::vector<Entry> entries;
    inprocess::StoredFailures ended = endedFailures();
    for (auto& [id, repHosp] : ended.originalAbstracts(bundleVariant(), editSet))
        entries.push_back({id, repHosp});

    std::string previousHospital;
    int64_t i = 0;
    for (const Entry& e : entries) {
        ++i;
        if (host_.progress() < 100)
            host_.setProgress(static_cast<int>(std::lround(static_cast<double>(i) * 100.0 /
                                                            static_cast<double>(h.originalErrors))));
        const std::string hospital = direct(e.repHosp);
        const Variant id = e.absRefId;

        struct Failure {
            Variant message, field, edit, fix, oldValue, newValue;
        };
        std::vector<Failure> failures;
        int64_t fixed = 0;
        // The failures are gathered before anything is printed, because the abstract's heading
        // line gives their number ahead of the list. Each row's columns are copied while the
        // statement stands on that row.
        ended.eachOriginalOf(bundleVariant(), editSet, id, e.repHosp, [&](SqlStatement& rows) {
            failures.push_back(
                {rows.column(0), rows.column(1), rows.column(2), rows.column(3), rows.column(4), rows.column(5)});
            if (!rows.column(3).isNull() && rows.column(3).toInt32() != 0)
                ++fixed;
        });
        const auto registered = inprocess::Registrations(*stores_.gTrackDB).namesOfAbstract(id);
        // An abstract without registration stops the whole report. As the text exists only in
        // memory so far, no part of it reaches the file.
        if (!registered)
            throw std::runtime_error("The abstract " + direct(id) + " has no registration row.");
        const auto& [abstractor, firstName, lastName, ssn] = *registered;
        // Held to: the user the held store holds it for; for an abstract
        // pulled back from there by another registrar, the one who pulled it.
        std::string heldTo;
        if (const auto heldFor = inprocess::HeldStore(*stores_.gTrackDB).heldForOf(id))
            heldTo = direct(*heldFor);
        else if (const Variant pulledBy = ended.handedOverTo(bundleVariant(), id); !pulledBy.isEmpty())
            heldTo = direct(pulledBy);
        const std::string disposition = direct(ended.endedDisposition(id));
        const bool rejected = disposition == inprocess::textOf(inprocess::Disposition::SetAsideRejected) ||
                              disposition == inprocess::textOf(inprocess::Disposition::Rejected);

        out.endLine();
        // The banner appears only when the hospital differs from that of the abstract before, so
        // abstracts of one hospital must follow one another or it is repeated. A blank hospital at
        // the very start gets no banner.
        if (hospital != previousHospital)
            out.text("********************REPORTING HOSPITAL: ").text(hospital).text("********************").endLine();
        out.endLine();
        out.text("AbsRefID: ").text(direct(id)).text("  ").blanks(4).text("Errors Messages: ")
            .number(static_cast<int64_t>(failures.size())).blanks(4).text("Fixed:").number(fixed);
        // Being held comes before being rejected: an abstract that is both shows only the user it
        // is held to.
        if (!heldTo.empty())
            out.blanks(4).text("Status: Held to ").text(heldTo);
        else if (rejected)
            out.blanks(4).text("Status: Rejected ");
        // Writes CR CR LF, since the lone CR comes in front of the normal line end.
        out.cr().endLine();
        out.text("Patient Name: ").text(direct(firstName)).blanks(1).text(direct(lastName)).blanks(4)
            .text("Social Security: ").text(direct(ssn)).endLine();
        out.text("Abstractor: ").text(direct(abstractor)).cr().endLine();
        // Failures are numbered from 1 again for each abstract.
        int64_t j = 0;
        for (const Failure& f : failures) {
            out.blanks(4).text("Edit Failure: ").number(++j).endLine();
            out.toColumn(8).text("Message: ").toColumn(25).text(direct(f.message)).endLine();
            out.toColumn(8).text("Field: ").toColumn(25).text(direct(f.field)).endLine();
            out.toColumn(8).text("Edit: ").toColumn(25).text(direct(f.edit)).endLine();
            const bool isFixed = f.fix.isNull() || f.fix.toInt32() != 0;
            out.toColumn(8).text("Fixed: ").toColumn(25).text(isFixed ? "Yes" : "No").endLine();
            // A Null old value reads "Blank" and a Null new value a row of dashes, in place of the
            // "Null" that direct() would give.
            out.toColumn(8).text("Old Value: ").toColumn(25).text(f.oldValue.isNull() ? "Blank" : direct(f.oldValue))
                .endLine();
            out.toColumn(8).text("New Value: ").toColumn(25).text(f.newValue.isNull() ? "------" : direct(f.newValue))
                .endLine();
        }
        previousHospital = hospital;
    }
    return out.bytes();
}

std::string EditReports::summaryReport(const std::string& dateTime)
{
    ReportText out;
    writeReportHeader(out, kSummaryTitle, readHeader(dateTime));
    out.text("Original errors grouped by edit names:").endLine();
    out.endLine();
    // An edit name that runs past column 70 is printed in full, and its count then stands at that
    // column on the next line.
    for (const auto& [edit, errors] : endedFailures().originalByEdit(bundleVariant()))
        out.text(direct(edit)).toColumn(70).number(errors).endLine();
    return out.bytes();
}

OpenFolder EditReports::reportsFolder() const
{
    // A reports folder the user chose outside the program folder is opened with an empty base
    // path. One inside it, chosen or not, is opened from the program folder.
    const bool ownChoice = folders_.gReportsDirChosen && !liesIn(folders_.gAppPath, folders_.gReportsDir);
    return openWorkingFolder(ownChoice ? fs::path() : fs::path(folders_.gAppPath), folders_.gReportsDir,
                             workingfolders::kReports);
}

bool EditReports::writeReport(const fs::path& path, const std::string& bytes)
{
    // Failures are told to the user here and come back as false, so the caller only has to stop
    // and must not show a second box.
    try {
        const OpenFolder folder = reportsFolder();
        try {
            writeFileAtomically(folder.through(path.filename().string()), bytes);
        } catch (...) {
            // Control must not come back from this call, or the failed write would run on to the
            // return of true.
            folder.rethrowNamed();
        }
        return true;
    } catch (const std::exception& e) {
        // The progress display and the busy state are ended before the box, which waits for the
        // user.
        host_.closeProgress();
        host_.setBusy(false);
        const auto* refused = dynamic_cast<const WorkingFolderRefused*>(&e);
        // A folder that was refused for a reason other than being missing explains itself; other
        // failures get the general text with the path.
        showMessageBox((refused && !refused->missing() ? std::string(e.what()) : "Unable to open " + path.string() + ".") +
                           "  File report terminated." + endStoppedText(e, ReportsWere::NotWritten),
                       std::string("Report Generation"), MsgButtons::OK, MsgIcon::Stop);
        return false;
    }
}

void EditReports::AccumulateEditResults()
{
    inprocess::AccumulateEditResults(*stores_.gEditDB, *stores_.gTrackDB, inProcess_.gUserId, atWork(),
                                     bundle_.bundleId);
}

Variant EditReports::bundleVariant() const
{
    // A missing bundle id goes into the queries as Null, not as 0.
    return bundle_.bundleId ? Variant(*bundle_.bundleId) : Variant::null();
}

std::set<int32_t> EditReports::atWork() { return inprocess::InProcessTables(*stores_.gInProcessDB).idsAtWork(); }

inprocess::StoredFailures EditReports::endedFailures()
{
    inprocess::StoredFailures failures(*stores_.gEditDB, inProcess_.gUserId);
    // The abstracts still at work are made known to the reader before any query, so each caller
    // must get its reader here rather than construct one itself.
    failures.noteAtWork(atWork());
    return failures;
}

void EditReports::WriteEditReports()
{
    fs::path detailed, summary;
    try {
        detailed = reportPath('R');
        summary = reportPath('S');
    } catch (...) {
        // This call must not return, or the code below would go on with empty paths.
        shell::ReportFatalError(shell::kAppModule, "CheckForReportGen", "Error in checking status of inprocess DB");
    }
    host_.showProgress(bundle_.name, bundle_.editSetName);
    host_.setBusy(true);
    // These two record how far the run came; the handler at the end chooses its text by them.
    bool written = false, accumulated = false;
    try {
        const std::string dateTime = host_.dateTimeText();
        const std::string detailedText = detailedReport(dateTime);
        // On false the box has already been shown, and the edit results stay unaccumulated so that
        // the end of the bundle can be finished later.
        if (!writeReport(detailed, detailedText))
            return;
        // The summary is written, and later opened, only when there are original errors. Otherwise
        // the detailed report stands alone.
        const bool anyOriginal = readHeader(dateTime).originalErrors != 0;
        if (anyOriginal && !writeReport(summary, summaryReport(host_.dateTimeText())))
            return;
        // Set once the needed files are on disk and before the callback and the accumulation, so a
        // failure in either is told as "written, but not yet accumulated".
        written = true;
        if (offerAnswered_)
            offerAnswered_();
        AccumulateEditResults();
        accumulated = true;
        host_.closeProgress();
        host_.setBusy(false);
        // Viewers come last, so one that cannot be started leaves the reports and the accumulation
        // done.
        host_.openViewer(detailed);
        if (anyOriginal)
            host_.openViewer(summary);
    } catch (const std::exception& e) {
        // When a viewer fails, the progress display has been closed once already, so the host must
        // accept a second call.
        host_.closeProgress();
        host_.setBusy(false);
        // Once the edit results are accumulated the end of the bundle is
        // done: a viewer that cannot be started is the only failure left.
        showMessageBox(causeOf(e) + (accumulated ? std::string()
                                                 : endStoppedText(e, written ? ReportsWere::Written
                                                                             : ReportsWere::NotWritten)),
                       std::nullopt, MsgButtons::OK);
    }
}

void EditReports::offerWrittenReports()
{
    // With an error code passed in, a file that cannot be examined counts as absent instead of
    // throwing. A missing bundle id still throws from reportPath.
    std::error_code ec;
    const fs::path detailed = reportPath('R');
    if (!fs::is_regular_file(detailed, ec))
        return;
    if (showMessageBox("Press OK to view, print, or save the KETREL report.?", std::string("Report Generation"),
                       MsgButtons::OKCancel, MsgIcon::None) != MsgResult::OK)
        return;
    host_.openViewer(detailed);
    // A bundle without original errors has no summary written, so its absence is normal and passes
    // without a message.
    if (const fs::path summary = reportPath('S'); fs::is_regular_file(summary, ec))
        host_.openViewer(summary);
}

void EditReports::CheckForReportGen()
{
    shell::ReportedCall(shell::kAppModule, "CheckForReportGen", "Error in checking status of inprocess DB", [&] {
        // While abstracts remain in process the bundle has not ended, and the user is not asked
        // anything.
        if (!shell::InProcessStore(stores_, inProcess_).IsInProcessEmpty())
            return;
        if (showMessageBox("Press OK to view, print, or save the KETREL report.?", std::string("Report Generation"),
                           MsgButtons::OKCancel, MsgIcon::None) == MsgResult::OK) {
            WriteEditReports();
            return;
        }
        // Declined, the reports are not written; an accumulation that fails
        // (the tracking database out of reach, its disk failing) is told as
        // after OK, and the program goes on: the end of the bundle stays
        // noted for what finishes it.
        try {
            // The answer is passed on before the accumulation, as it is after OK, so a failure
            // that follows does not lose it.
            if (offerAnswered_)
                offerAnswered_();
            AccumulateEditResults();
        } catch (const FatalReport&) {
            // A fatal report is passed on to the enclosing ReportedCall and must not end in the
            // box below, after which the program goes on.
            throw;
        } catch (const std::exception& e) {
            // Only the busy state is cleared, since no progress display was opened on this path.
            host_.setBusy(false);
            showMessageBox(causeOf(e) + endStoppedText(e, ReportsWere::Declined), std::nullopt, MsgButtons::OK);
        }
    });
}

} // namespace quarnel::editruns
