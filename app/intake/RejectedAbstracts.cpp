#include "RejectedAbstracts.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "ErrorReporter.h"
#include "InProcessTables.h"
#include "IntakeJournal.h"
#include "ModGlobal.h"
#include "ReportedCall.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

namespace fs = std::filesystem;

namespace quarnel::intake {

namespace {

constexpr const char* kRejectNote = "RejAbs.pending";

} // namespace

fs::path RejectedAbstracts::rejectedAbstractsFile() const { return fs::path(s_.gRejectedAbsDir) / "RejAbs.BUN"; }

void RejectedAbstracts::AppendRejectedAbstract(const std::string& record)
{
    const fs::path file = rejectedAbstractsFile();
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0660);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "cannot open " + file.string());
    // Exclusive for the one record, as the file is shared by every user.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(fd);
        throw std::system_error(e, std::generic_category(), file.string() + " is in use");
    }
    size_t done = 0;
    while (done < record.size()) {
        const ssize_t n = ::write(fd, record.data() + done, record.size() - done);
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            throw std::system_error(e, std::generic_category(), "cannot write " + file.string());
        }
        done += static_cast<size_t>(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        throw std::system_error(errno, std::generic_category(), "cannot write " + file.string());
}

// Appends one abstract's record unless a cut run already did: the note
// holds the id and the file's length before the append; while the note
// stands, a re-run for the same id cuts the file back to that length first.
void RejectedAbstracts::appendRejectedOnce(int32_t absRefId, const std::string& record, const std::function<void()>& afterAppend)
{
    const fs::path note = run_.noteFolder() / kRejectNote;
    const fs::path file = rejectedAbstractsFile();
    std::error_code ec;
    if (fs::exists(note)) {
        const std::string text = pendingNoteText(note);
        const size_t blank = text.find(' ');
        if (blank != std::string::npos && std::stol(text.substr(0, blank)) == absRefId) {
            const auto length = static_cast<uintmax_t>(std::stoull(text.substr(blank + 1)));
            if (fs::exists(file) && fs::file_size(file) > length)
                fs::resize_file(file, length);
        }
    }
    const uintmax_t before = fs::exists(file) ? fs::file_size(file) : 0;
    writeFileAtomically(note, std::to_string(absRefId) + " " + std::to_string(before));
    AppendRejectedAbstract(record);
    intakeCheckpoint("release-rejected-appended");
    afterAppend();
    fs::remove(note, ec);
}

bool RejectedAbstracts::RejectAllAbstracts()
{
    host_.setBusy(true);
    size_t rejected = 0, all = 0;
    // Each abstract is rejected on its own (appended to RejAbs.BUN once, then
    // out of the store), so a failure part-way leaves every abstract in one
    // place.
    const bool done = run_.disposition("Rejecting every abstract", [&] {
        Connection& in = *s_.gInProcessDB;
        inprocess::InProcessTables store(in);
        const std::vector<int32_t> ids = store.idsInStoredOrder();
        inprocess::AbstractReader readRecord(store);
        all = ids.size();
        for (const int32_t id : ids) {
            const std::optional<std::string> record = readRecord.read(id);
            if (!record)
                continue;   // no longer in process: nothing to reject
            appendRejectedOnce(id, *record, [&] { inOneTransaction(in, [&] { store.remove(id); }); });
            ++rejected;
            run_.setDisposition(id, "Rejected");
            run_.logEngineEvent(id, "Reject Abstract");
        }
    }, [&] {
        if (rejected > 0)
            run_.leaveWhatIsLeftOnScreen();
        return rejected == 0 ? std::string("The abstracts are as they were before.")
                             : std::to_string(rejected) + " of the " + std::to_string(all) +
                                   " abstracts are rejected; the others are still in process.";
    });
    if (!done)
        return false;
    shell::ReportedCall("SystemModule", "RejectAllAbstracts", "Error in Recording the rejecting abstracts", [&] {
        host_.ClearMainForm();
        host_.SetMnuStatus();
        host_.setBusy(false);
    }, [&] { host_.setBusy(false); });
    return true;
}

} // namespace quarnel::intake
