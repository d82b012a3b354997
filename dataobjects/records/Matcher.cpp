/*
 * Scores patients against an abstract and lists those that reach a cutoff. ReadMatchingParams must
 * run first on a thread: it loads the compared fields and the cutoff into thread-local state, and
 * GetMatchScore fails without them. Both public searches go through search, which builds a
 * blocking query, scores its rows with GetMatchScore and leaves the kept candidates in the same
 * state. Outcomes go to context_, which is obtained only in ReadMatchingParams, so a matcher
 * object that never read the configuration reports nothing.
 */
#include "Matcher.h"

#include "ComError.h"
#include "PemmoraLibrary.h"
#include "RecordErrors.h"
#include "VbHelpers.h"
#include "modMatch.h"

#include <algorithm>
#include <optional>

namespace quarnel {

namespace {

constexpr int32_t kMatcherError = -2147216504;   // object error 5000
constexpr const char* kReadSource = "vexDataObjects.Matcher.ReadMatchingParams";
constexpr const char* kSearchSource = "vexDataObjects.Matcher.GetMatchingPatientIDs";
constexpr size_t kFieldWidth = 25;

// The module state of one thread.
struct MatchState {
    // Without a value until a read has succeeded on this thread, which differs from a
    // configuration that was read and has no rows.
    std::optional<std::vector<MatchParameter>> parameters;
    int16_t cutoff = 0;
    std::vector<MatchCandidate> candidates;
};

MatchState& state()
{
    // One instance per thread: a configuration read on one thread is not seen by a matcher running
    // on another.
    thread_local MatchState s;
    return s;
}

ObjectContextSource& contextSource()
{
    // A single source for the whole process, unlike the per-thread match state.
    static ObjectContextSource source;
    return source;
}

std::string fit(std::string s, size_t width)
{
    // resize cuts as well as fills: at width 25, a text of 30 characters loses its last 5.
    s.resize(width, ' ');
    return s;
}

// A quoted value as the comparison sees it: upper case, at most 24
// characters of the value (the opening apostrophe takes the first place),
// no apostrophes, blank-filled to 25.
std::string comparable(const std::string& quoted)
{
    // The first fit cuts while the apostrophes are still there; the second restores the width they
    // took. 'Smith' becomes SMITH followed by 20 blanks.
    std::string s = fit(vb::UCase(quoted), kFieldWidth);
    s.erase(std::remove(s.begin(), s.end(), '\''), s.end());
    return fit(s, kFieldWidth);
}

std::string columnText(Recordset& rs, const char* column) { return vb::CStr(rs.value(column)); }

} // namespace

void setObjectContextSource(ObjectContextSource source) { contextSource() = std::move(source); }

const std::vector<MatchParameter>* Matcher::matchParameters()
{
    // The pointer leads into the thread's own list, so it must not be kept across a later
    // ReadMatchingParams on that thread.
    return state().parameters ? &*state().parameters : nullptr;
}

// Refers to the live list, which the next search on this thread clears and refills.
const std::vector<MatchCandidate>& Matcher::matchCandidates() { return state().candidates; }

int16_t Matcher::CutoffScore() const { return state().cutoff; }
// Holds for every matcher on this thread until the next successful ReadMatchingParams replaces it.
void Matcher::setCutoffScore(int16_t vNewValue) { state().cutoff = vNewValue; }

std::string Matcher::Get_Soundex(const std::string& NameIn)
{
    char code[4];
    // The library gets exactly 40 characters, so a longer name is cut and a shorter one filled
    // with blanks.
    return pemmora().PEMM_Soundex(fit(NameIn, 40).c_str(), code);
}

bool Matcher::ReadMatchingParams(const std::string& con)
{
    auto conn = Connection::create();
    try {
        conn->open(con, "", "");
        context_ = contextSource() ? contextSource()() : nullptr;
        auto rs = Recordset::create();
        // In SQL a Null ignore does not satisfy the comparison, so such rows are left out along
        // with those holding 1.
        rs->open("SELECT * FROM tblMatchingParameters WHERE ignore <> 1", conn, adOpenKeyset, adLockReadOnly, adCmdText);
        std::vector<MatchParameter> read;
        for (; !rs->eof(); rs->moveNext()) {
            // Keeps the number of parameters within a 16-bit integer: row 32768 raises Overflow.
            if (read.size() == 32767)
                vb::raise(vb::ErrOverflow);
            MatchParameter p;
            p.FieldName = columnText(*rs, "FieldName");
            p.Weight = vb::CDbl(rs->value("Weight"));
            const Variant missing = rs->value("MissingValues");
            p.MissingValues = missing.isNull() ? "~!*&%^^" : vb::CStr(missing);
            p.ExactMatch = vb::CLng(rs->value("ExactMatch"));
            const Variant param = rs->value("StringComparatorParam");
            p.StringComparatorParam = param.isNull() ? int16_t{0} : vb::CInt(param);
            p.AliasName = rs->value("AliasName").concatText();
            read.push_back(std::move(p));
        }
        rs->close();
        rs->open("select * from tblTLCParameters", conn, adOpenUnspecified, adLockReadOnly, adCmdText);
        const int16_t cutoff = vb::CInt(rs->value("PotentialPatientMatch"));   // no row fails here
        rs->close();
        // Only a complete configuration replaces the thread's.
        state().parameters = std::move(read);
        state().cutoff = cutoff;
        conn->close();
        return true;
    } catch (...) {
        if (context_)
            context_->SetAbort();
        // The failure may have come from open itself, in which case there is nothing to close.
        if (conn->isOpen())
            conn->close();
        rethrowAs(kMatcherError, kReadSource);
    }
}

// Adds up the weighted agreement of two rows over the thread's parameters, evaluating the same
// FieldName expression against both. A field that is blank or missing on either side adds nothing
// and takes nothing away. The sum may grow to 32 bits on the way, but the result must fit 16 bits.
int16_t Matcher::GetMatchScore(Recordset& rsAbstract, Recordset& rsBlock)
{
    try {
        const auto& parameters = state().parameters;
        if (!parameters)
            throw ComError(kMatcherError, "vexDataObjects.Matcher",
                           "The matching parameters have not been read on this thread.");
        double total = 0;
        for (const MatchParameter& p : *parameters) {
            const std::string expression = vb::Trim(p.FieldName);
            const std::string a = comparable(EvalMatchExpression(expression, rsAbstract));
            const std::string b = comparable(EvalMatchExpression(expression, rsBlock));
            const std::string ta = vb::Trim(a), tb = vb::Trim(b);
            // A value counts as missing when it occurs anywhere inside MissingValues, so with
            // "99,UNK" both 99 and UNK are skipped. The values are already in upper case here, so
            // lower-case entries in the list do not match them.
            if (ta.empty() || tb.empty() || p.MissingValues.find(ta) != std::string::npos ||
                p.MissingValues.find(tb) != std::string::npos)
                continue;
            if (p.ExactMatch != 0) {
                // All or nothing: an equal pair earns the full weight, any difference earns zero.
                // Both sides are filled to the same width, so trailing blanks make no difference.
                if (a == b)
                    total = vb::roundHalfEven(total + p.Weight);
            } else {
                const double similarity = pemmora().PEMM_CRStrCmp(ta.c_str(), tb.c_str(), p.StringComparatorParam);
                const int16_t s = vb::CInt(Variant(similarity * 100.0));
                // The running total is rounded to even at each step, not once at the end, so the
                // order of parameters can matter: two exact weights of 2.5 give 2, then 4.5 and so
                // 4. Here a similarity of 0.876 becomes 88, and with weight 5 adds 4.4 to 0,
                // giving 4.
                total = vb::roundHalfEven(total + (static_cast<double>(s) * p.Weight) / 100.0);
            }
            if (total > 2147483647.0 || total < -2147483648.0)
                vb::raise(vb::ErrOverflow);
        }
        return vb::CInt(Variant(total));
    } catch (...) {
        std::string source = "vexDataObjects.Matcher";
        // Rethrows the exception in flight only to read its source. A ComError that names one
        // keeps it in front of ", GetMatchScore"; anything else gets the matcher's own name.
        try {
            throw;
        } catch (const ComError& e) {
            if (!e.source().empty())
                source = e.source();
        } catch (...) {
        }
        rethrowAs(kMatcherError, source + ", GetMatchScore");
    }
}

std::string Matcher::search(const std::shared_ptr<Connection>& conn, Recordset& abstractRow, int32_t candidateCursor)
{
    // Blocking: each applying rule adds "column = value"; a patient meeting
    // any of them is a candidate.
    std::string where;
    std::vector<Variant> values;
    auto rules = Recordset::create();
    rules->open("SELECT * FROM tblBlockingParameters", conn, adOpenUnspecified, adLockReadOnly, adCmdText);
    for (; !rules->eof(); rules->moveNext()) {
        const std::string abstractField = vb::Trim(columnText(*rules, "AbstractField"));
        const std::string patientField = vb::Trim(columnText(*rules, "PatientField"));
        const Variant ignore = rules->value("ignorevalues");
        const std::string quoted = EvalMatchExpression(abstractField, abstractRow);
        // The search includes the apostrophes around the value, so '9' is found in a list holding
        // '9' but not in one holding only '99'.
        if (!ignore.isNull() && ignore.concatText().find(quoted) != std::string::npos)
            continue;
        // The column comes from a configuration table: only a column of
        // Patients may enter the query, as a quoted identifier.
        const auto column = conn->columnName("Patients", patientField);
        if (!column)
            throw ComError(vb::ErrInvalidCall, "",
                           "The blocking rule's PatientField '" + patientField + "' is not a column of Patients.");
        where += (where.empty() ? " WHERE " : " OR ") + quoteIdentifier(*column) + " = ?";
        // Drops the enclosing apostrophes, since the value is bound as a parameter. Values must be
        // added in the order of the placeholders: two applying rules give two conditions joined by
        // OR and two values.
        values.push_back(Variant(quoted.substr(1, quoted.size() - 2)));
    }
    rules->close();

    auto candidates = Recordset::create();
    // If no rule applied, the condition is empty and all patients are scored. The match
    // expressions are evaluated on these rows, so a column they use has to be in this list.
    candidates->open("SELECT PatientID, soundex, race1, sex, lastname, firstname, middlename, birthdate, socsec "
                     "FROM Patients" + where,
                     conn, candidateCursor, adLockReadOnly, adCmdText, values);
    auto& kept = state().candidates;
    // The previous search's candidates go before scoring starts, so a failure further down does
    // not bring them back.
    kept.clear();
    for (; !candidates->eof(); candidates->moveNext()) {
        const int16_t score = GetMatchScore(abstractRow, *candidates);
        // A score equal to the cutoff is kept.
        if (score < state().cutoff)
            continue;
        if (kept.size() == 32767)
            vb::raise(vb::ErrOverflow);
        kept.push_back({vb::CLng(candidates->value("PatientID")), score});
    }
    candidates->close();
    // Stable, so patients with equal scores stay in the order the query returned them.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const MatchCandidate& x, const MatchCandidate& y) { return x.Score > y.Score; });
    std::string result;
    // Every entry brings its own separator, so the text starts with one: ", 12:90, 7:85". No
    // candidates give the empty text.
    for (const MatchCandidate& c : kept)
        result += ", " + std::to_string(c.PatientID) + ":" + std::to_string(c.Score);
    return result;
}

std::string Matcher::GetMatchingPatientIDsLocal(const std::shared_ptr<Connection>& conMatchDb, Abstract& vexAbstract)
{
    // A missing or closed connection is reported as the return value, not as an error, and the
    // context is not told. Callers must test for this text before reading the result as a list.
    if (!conMatchDb || !conMatchDb->isOpen())
        return "Closed connection";
    try {
        const std::string result = search(conMatchDb, *vexAbstract.Recordset(1), adOpenUnspecified);
        if (context_)
            context_->SetComplete();
        return result;
    } catch (...) {
        if (context_)
            context_->SetAbort();
        rethrowAs(kMatcherError, kSearchSource);
    }
}

std::string Matcher::GetMatchingPatientIDsRemote(const std::string& strCon, Abstract& objAbstract)
{
    // Reads may see rows other connections have not committed: the search
    // wants the newest patients, not a consistent snapshot.
    auto conn = Connection::create();
    conn->open(strCon, "", "");
    try {
        const Variant absRefId = objAbstract.Fields(Variant("absrefid"));
        auto row = Recordset::create();
        row->open("SELECT race1, sex, lastname, firstname, middlename, birthdate, socsec FROM abstracts "
                  "WHERE absrefid = ?",
                  conn, adOpenUnspecified, adLockReadOnly, adCmdText, {absRefId});
        // Without this row there is nothing to compare, so the search fails instead of returning
        // an empty list.
        if (row->eof())
            throw ComError(vb::ErrInvalidCall, "", "The abstract " + absRefId.concatText() + " has no row in abstracts.");
        const std::string result = search(conn, *row, adOpenStatic);
        if (context_)
            context_->SetComplete();
        // Only after the search, which still reads row through this connection for each candidate
        // it scores.
        conn->close();
        return result;
    } catch (...) {
        if (context_)
            context_->SetAbort();
        if (conn->isOpen())
            conn->close();
        rethrowAs(kMatcherError, kSearchSource);
    }
}

} // namespace quarnel
