#pragma once

#include "QuarnObjectsApi.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace quarnel {

class QuarnEngine;

// The description of one bundle file while it is taken in: where it is,
// whether its records end with CR LF, its record type and layout version,
// how many abstracts it holds, when it was examined and written, the bundle
// id it was registered under, whether it passed verification, and the
// received date and do-not-release bits its abstracts are stamped with.
//
// Ownership: the engine keeps one description for its whole life and refills
// it on every examination (the program's active bundle is that object);
// QuarnEngine::GetBundle hands out separate, empty ones. The values the
// examination works out are read-only outside the engine.
class QUARNOBJECTS_API clsBundle {
public:
    using DateTime = std::chrono::system_clock::time_point;

    const std::string& name() const { return name_; }
    void setname(const std::string& strBundleName) { name_ = strBundleName; }
    bool crlf() const { return crlf_; }
    const std::string& RecordType() const { return recordType_; }
    const std::string& Version() const { return version_; }
    // A count of records; wider than the 16 bits of the old interface so that
    // bundles of more than 32,767 abstracts can be taken in.
    int32_t NumberOfAbstracts() const { return numberOfAbstracts_; }
    DateTime TimeStamp() const { return timeStamp_; }
    DateTime FileDate() const { return fileDate_; }
    const std::string& Source() const { return source_; }
    void setSource(const std::string& s) { source_ = s; }
    int32_t BundleId() const { return bundleId_; }
    void setBundleId(int32_t id) { bundleId_ = id; }
    const std::string& Path() const { return path_; }
    void setPath(const std::string& strPath) { path_ = strPath; }
    // 0 passed verification, -1 failed.
    int16_t Status() const { return status_; }
    // Always eight characters, "mmddyyyy"; eight NULs until set.
    const std::string& ReceivedDate() const { return receivedDate_; }
    // Stored left-aligned, cut or padded with blanks to eight characters.
    void setReceivedDate(const std::string& d);
    bool IsOutofState() const { return isOutofState_; }
    void setIsOutofState(bool b) { isOutofState_ = b; }
    // 1 out-of-state exchange, 4 VA; their sum when both.
    int16_t DoNotReleaseFlag() const { return doNotReleaseFlag_; }
    void setDoNotReleaseFlag(int16_t f) { doNotReleaseFlag_ = f; }

private:
    // The values only the engine works out.
    friend class QuarnEngine;
    void setcrlf(bool b) { crlf_ = b; }
    void setRecordType(const std::string& t) { recordType_ = t; }
    void setVersion(const std::string& v) { version_ = v; }
    void setNumberOfAbstracts(int32_t n) { numberOfAbstracts_ = n; }
    void setTimeStamp(DateTime t) { timeStamp_ = t; }
    void setFileDate(DateTime t) { fileDate_ = t; }
    void setStatus(int16_t s) { status_ = s; }

    std::string name_;
    int32_t numberOfAbstracts_ = 0;
    std::string recordType_;
    std::string version_;
    DateTime timeStamp_{};
    DateTime fileDate_{};
    std::string source_;
    int32_t bundleId_ = 0;
    bool crlf_ = false;
    std::string path_;
    int16_t status_ = 0;
    std::string receivedDate_ = std::string(8, '\0');
    bool isOutofState_ = false;
    int16_t doNotReleaseFlag_ = 0;
};

} // namespace quarnel
