#include "Registrations.h"

#include "SqlStatement.h"

#include <string>
#include <vector>

namespace quarnel::inprocess {

std::map<int32_t, int32_t> registeredBundles(Connection& trackDb, const std::set<int32_t>& absRefIds)
{
    constexpr size_t kPerStatement = 500;
    std::map<int32_t, int32_t> bundles;
    std::vector<Variant> params;
    const auto lookUp = [&] {
        std::string sql = "SELECT AbsRefID, BundleId FROM Abstract_Registration WHERE AbsRefID IN (";
        for (size_t i = 0; i < params.size(); ++i)
            sql += i ? ",?" : "?";
        SqlStatement st(trackDb, sql + ")", params);
        while (st.step())
            bundles[st.column(0).toInt32()] = st.column(1).toInt32();
        params.clear();
    };
    for (int32_t id : absRefIds) {
        params.emplace_back(id);
        if (params.size() == kPerStatement)
            lookUp();
    }
    if (!params.empty())
        lookUp();
    return bundles;
}

} // namespace quarnel::inprocess
