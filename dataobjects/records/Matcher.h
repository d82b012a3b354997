#pragma once

#include "Abstract.h"
#include "Connection.h"
#include "LayoutApi.h"
#include "Recordset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

// A component host's context of one object: the matcher reports each
// search's outcome to it.
class VEXDATA_API ObjectContext {
public:
    virtual ~ObjectContext() = default;
    virtual void SetComplete() = 0;
    virtual void SetAbort() = 0;
};

// Where a matcher takes its context from: the host installs a source;
// without one (the usual case) there is no context and nothing is reported.
using ObjectContextSource = std::function<std::shared_ptr<ObjectContext>()>;
VEXDATA_API void setObjectContextSource(ObjectContextSource source);

// One compared field of the match configuration.
struct VEXDATA_API MatchParameter {
    std::string FieldName;
    double Weight = 0;
    std::string MissingValues;
    int32_t ExactMatch = 0;
    int16_t StringComparatorParam = 0;
    std::string AliasName;
};

struct VEXDATA_API MatchCandidate {
    int32_t PatientID = 0;
    int16_t Score = 0;
};

// The weighted patient matcher. Blocking rules narrow the Patients table to
// the rows that agree with the abstract on chosen columns; each remaining
// patient is scored field by field; those that reach the cutoff come back,
// best first, as ", id:score, id:score".
//
// The configuration (parameter list and cutoff) and the last candidate list
// are kept per thread and shared by every matcher on it. Failures raise
// ComError -2147216504 (object error 5000).
class VEXDATA_API Matcher {
public:
    std::string GetMatchingPatientIDsLocal(const std::shared_ptr<Connection>& conMatchDb, Abstract& vexAbstract);
    std::string Get_Soundex(const std::string& NameIn);
    // Always 0: what it should compute was never settled.
    int32_t Get_StringMatch_Score(const std::string&, const std::string&) { return 0; }
    int16_t GetMatchScore(Recordset& rsAbstract, Recordset& rsBlock);
    int16_t CutoffScore() const;
    void setCutoffScore(int16_t vNewValue);
    // Reads the configuration tables of the matching database; the thread's
    // list and cutoff change only when the whole configuration was read.
    bool ReadMatchingParams(const std::string& con);
    std::string GetMatchingPatientIDsRemote(const std::string& strCon, Abstract& objAbstract);

    // The thread's configuration and last candidates (for tests and callers
    // that show them).
    static const std::vector<MatchParameter>* matchParameters();
    static const std::vector<MatchCandidate>& matchCandidates();

private:
    std::string search(const std::shared_ptr<Connection>& conn, Recordset& abstractRow, int32_t candidateCursor);
    std::shared_ptr<ObjectContext> context_;
};

} // namespace quarnel
