/*
 * Builds the rows and the SQL text by which abstracts and their events enter the tracking
 * database, and looks up which abstracts already have a given event. Values are bound by position,
 * so the order in each row is a contract with the statement it is used with.
 */
#include "TrackingRows.h"

#include "AbstractStamp.h"
#include "Clock.h"
#include "SqlStatement.h"

#include <algorithm>

namespace quarnel::engine {

std::vector<Variant> registrationRow(int32_t absRefId, int32_t bundleId,
                                     const std::array<std::string, kIdentifyingFields.size()>& f)
{
    auto text = [&](IdentifyingField i) { return Variant(stamp::registrationText(f[i])); };
    // A date that yields no text becomes NULL, while the text fields are passed on even when
    // empty.
    auto date = [&](IdentifyingField i) {
        const std::string d = stamp::registrationDate(f[i]);
        return d.empty() ? Variant::null() : Variant(d);
    };
    return {Variant(absRefId),    Variant(bundleId),    text(idLastName),     text(idFirstName),
            text(idMiddleName),   text(idPSite),        text(idLateral),      text(idHistTypeICDO3),
            Variant(""),          text(idAbstractor),   text(idRepHosp),      text(idMedRecNum),
            text(idDxState),      text(idDxCounty),     date(idBirthDate),    text(idSocSec),
            date(idDxDate)};
}

std::string eventInsert(Connection& track)
{
    // The row from eventRow must be built with the matching withComment, or its values and the
    // placeholders differ in number (five against four).
    return ColumnExistsIn("comment", "Abstract_Processing_Event", track)
               ? "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\", comment) "
                 "VALUES (?, ?, ?, ?, ?)"
               : "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\") "
                 "VALUES (?, ?, ?, ?)";
}

std::vector<Variant> eventRow(bool withComment, int32_t absRefId, int16_t code, const std::string& user,
                              const Variant& comment)
{
    // The code has to stay at index 1: BatchBuilder::add overwrites it there to make the other
    // events of an abstract from one row.
    std::vector<Variant> row{Variant(absRefId), Variant(code), Variant(dbDateTime(clock().now())), Variant(user)};
    if (withComment)
        row.push_back(comment.isEmpty() ? Variant("") : comment);
    return row;
}

std::set<int32_t> withEvent(Connection& track, const std::vector<int32_t>& absRefIds, int16_t code)
{
    // Limits a statement to 501 parameters, the code and up to 500 ids: 1200 ids run as queries of
    // 500, 500 and 200. An empty list runs none and returns an empty set.
    constexpr size_t kPerQuery = 500;
    std::set<int32_t> logged;
    for (size_t first = 0; first < absRefIds.size(); first += kPerQuery) {
        const size_t n = std::min(kPerQuery, absRefIds.size() - first);
        std::string sql = "SELECT DISTINCT AbsRefID FROM Abstract_Processing_Event WHERE process_event_code = ? AND "
                          "AbsRefID IN (";
        std::vector<Variant> params{Variant(code)};
        for (size_t i = first; i < first + n; ++i) {
            sql += i > first ? ",?" : "?";
            params.emplace_back(absRefIds[i]);
        }
        SqlStatement st(track, sql + ")", params);
        while (st.step())
            logged.insert(st.column(0).toInt32());
    }
    return logged;
}

} // namespace quarnel::engine
