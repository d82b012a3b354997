#include "EditResultsAccumulation.h"

#include "Connection.h"
#include "SqlStatement.h"

#include <array>
#include <vector>

namespace quarnel::editruns {

namespace {

// Source columns of ImportEditResult, in the order of the target's columns.
constexpr const char* kCopySql =
    "SELECT errornumber, ErrorField, ErrFieldNumber, ErrorMessage, Fix, OldValue, NewValue, EditName, EditSet, "
    "project, AbsRefID, status, Disposition, RepHosp, OriginalError FROM ImportEditResult ORDER BY ID";
constexpr int kCopiedColumns = 15;

} // namespace

void AccumulateEditResults(Connection& editDb, Connection& trackDb, std::optional<int32_t> bundleId)
{
    const std::optional<std::string> target = trackDb.tableName("editresults_accumulate");
    if (target && bundleId) {
        std::vector<std::vector<Variant>> rows;
        {
            SqlStatement source(editDb, kCopySql);
            while (source.step()) {
                std::vector<Variant> row;
                row.reserve(kCopiedColumns + 1);
                for (int i = 0; i < kCopiedColumns; ++i)
                    row.push_back(source.column(i));
                row.emplace_back(*bundleId);
                rows.push_back(std::move(row));
            }
        }
        if (!rows.empty()) {
            Transaction tx(trackDb);
            SqlStatement insert(trackDb,
                                "INSERT INTO " + quoteIdentifier(*target) +
                                    " (errornumber, errorfield, errfieldnumber, errormessage, fix, oldvalue, newvalue, "
                                    "editname, editset, project, absrefid, status, disposition, rephosp, "
                                    "originalerror, bundleid) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                                rows.front());
            insert.step();
            for (std::size_t i = 1; i < rows.size(); ++i) {
                insert.rebind(rows[i]);
                insert.step();
            }
            tx.commit();
        }
    }
    editDb.execute("DELETE FROM ImportEditResult");
}

} // namespace quarnel::editruns
