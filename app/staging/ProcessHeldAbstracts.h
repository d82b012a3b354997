#pragma once

#include "CalculateStagingAll.h"
#include "Connection.h"
#include "Recordset.h"

#include <memory>

namespace quarnel::staging {

// The in-process abstracts of the user's in-process database (gInProcessDB):
// the rows of tblProcessHeld in the order the database returns them, each
// row's Abstract column read and written back in place. The rows stored
// during one walk are committed together when it ends (one write to disk
// rather than one per abstract); a walk abandoned without EndWalk is rolled
// back.
class ProcessHeldAbstracts : public InProcessAbstracts {
public:
    explicit ProcessHeldAbstracts(std::shared_ptr<Connection> inProcessDB);

    int32_t BeginWalk() override;
    bool NextAbstract(std::string& record) override;
    void StoreAbstract(const std::string& record) override;
    void EndWalk() override;

private:
    std::shared_ptr<Connection> db_;
    std::shared_ptr<Recordset> rows_;
    std::unique_ptr<Transaction> changes_;
    bool started_ = false;
};

} // namespace quarnel::staging
