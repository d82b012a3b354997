#include "TrackingRows.h"

#include "AbstractStamp.h"
#include "Clock.h"

namespace quarnel::engine {

std::vector<Variant> registrationRow(int32_t absRefId, int32_t bundleId,
                                     const std::array<std::string, kIdentifyingFields.size()>& f)
{
    auto text = [&](IdentifyingField i) { return Variant(stamp::registrationText(f[i])); };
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
    return ColumnExistsIn("comment", "Abstract_Processing_Event", track)
               ? "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\", comment) "
                 "VALUES (?, ?, ?, ?, ?)"
               : "INSERT INTO Abstract_Processing_Event (AbsRefID, process_event_code, TimeStamp, \"User\") "
                 "VALUES (?, ?, ?, ?)";
}

std::vector<Variant> eventRow(bool withComment, int32_t absRefId, int16_t code, const std::string& user,
                              const Variant& comment)
{
    std::vector<Variant> row{Variant(absRefId), Variant(code), Variant(dbDateTime(clock().now())), Variant(user)};
    if (withComment)
        row.push_back(comment.isEmpty() ? Variant("") : comment);
    return row;
}

} // namespace quarnel::engine
