#include "ProcessHeldAbstracts.h"

namespace quarnel::staging {

ProcessHeldAbstracts::ProcessHeldAbstracts(std::shared_ptr<Connection> inProcessDB) : db_(std::move(inProcessDB)) {}

int32_t ProcessHeldAbstracts::BeginWalk()
{
    changes_.reset();
    changes_ = std::make_unique<Transaction>(*db_);
    rows_ = Recordset::create();
    rows_->open("tblProcessHeld", db_, adOpenKeyset, adLockOptimistic, adCmdTable);
    started_ = false;
    return rows_->recordCount();
}

bool ProcessHeldAbstracts::NextAbstract(std::string& record)
{
    if (started_)
        rows_->moveNext();
    started_ = true;
    if (rows_->eof())
        return false;
    record = rows_->value("Abstract").toText();
    return true;
}

void ProcessHeldAbstracts::StoreAbstract(const std::string& record)
{
    rows_->setValue("Abstract", Variant(record));
    rows_->update();
}

void ProcessHeldAbstracts::EndWalk()
{
    if (changes_) {
        changes_->commit();
        changes_.reset();
    }
    rows_.reset();
}

} // namespace quarnel::staging
