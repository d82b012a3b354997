/*
 * Walks the stored abstracts by row number inside one transaction. BeginWalk opens it and lists
 * the rows, NextAbstract reads one record and remembers its place in current_, StoreAbstract
 * writes to that place, and EndWalk commits.
 */
#include "ProcessHeldAbstracts.h"

#include "ComError.h"
#include "DbErrors.h"

namespace quarnel::staging {

ProcessHeldAbstracts::ProcessHeldAbstracts(std::shared_ptr<Connection> inProcessDB) : db_(std::move(inProcessDB)) {}

int32_t ProcessHeldAbstracts::BeginWalk()
{
    // Drops an unfinished walk's transaction first; the assignment alone would build the new one
    // while the old one was still open.
    changes_.reset();
    changes_ = std::make_unique<Transaction>(*db_);
    inprocess::InProcessTables store(*db_);
    // Numbers only: each record is read when its turn comes.
    rows_ = store.idsInStoredOrder();
    reader_ = std::make_unique<inprocess::AbstractReader>(store);
    next_ = 0;
    current_.reset();
    return static_cast<int32_t>(rows_.size());
}

bool ProcessHeldAbstracts::NextAbstract(std::string& record)
{
    // Cleared before the search, so a StoreAbstract after the end throws instead of overwriting
    // the last row.
    current_.reset();
    // An abstract that left the store since the walk began is passed over.
    while (next_ < rows_.size()) {
        const size_t at = next_++;
        if (const std::optional<Variant> stored = reader_->value(rows_[at])) {
            current_ = at;
            record = stored->toText();
            return true;
        }
    }
    return false;
}

void ProcessHeldAbstracts::StoreAbstract(const std::string& record)
{
    if (!current_)
        throw ComError(dberr::NoCurrentRecord, "ProcessHeldAbstracts", "No current record.");
    inprocess::InProcessTables(*db_).writeAbstract(rows_[*current_], record);
}

void ProcessHeldAbstracts::EndWalk()
{
    reader_.reset();
    // Without an open walk there is nothing to commit, so a second EndWalk is harmless.
    if (changes_) {
        changes_->commit();
        changes_.reset();
    }
    rows_.clear();
}

} // namespace quarnel::staging
