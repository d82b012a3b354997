#include "ProcessHeldAbstracts.h"

#include "ComError.h"
#include "DbErrors.h"

namespace quarnel::staging {

ProcessHeldAbstracts::ProcessHeldAbstracts(std::shared_ptr<Connection> inProcessDB) : db_(std::move(inProcessDB)) {}

int32_t ProcessHeldAbstracts::BeginWalk()
{
    changes_.reset();
    changes_ = std::make_unique<Transaction>(*db_);
    rows_ = inprocess::InProcessTables(*db_).abstractsInStoredOrder();
    next_ = 0;
    current_.reset();
    return static_cast<int32_t>(rows_.size());
}

bool ProcessHeldAbstracts::NextAbstract(std::string& record)
{
    current_.reset();
    if (next_ >= rows_.size())
        return false;
    current_ = next_++;
    record = rows_[*current_].abstract.toText();
    return true;
}

void ProcessHeldAbstracts::StoreAbstract(const std::string& record)
{
    if (!current_)
        throw ComError(dberr::NoCurrentRecord, "ProcessHeldAbstracts", "No current record.");
    inprocess::InProcessTables(*db_).writeAbstract(rows_[*current_].absRefId, record);
}

void ProcessHeldAbstracts::EndWalk()
{
    if (changes_) {
        changes_->commit();
        changes_.reset();
    }
    rows_.clear();
}

} // namespace quarnel::staging
