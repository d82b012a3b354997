#pragma once

#include "CalculateStagingAll.h"
#include "Connection.h"
#include "InProcessTables.h"

#include <memory>
#include <optional>
#include <vector>

namespace quarnel::staging {

// The in-process abstracts of the user's in-process database (gInProcessDB)
// in the order they were stored, each record read and written back in
// place. The rows stored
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
    std::vector<int32_t> rows_;
    size_t next_ = 0;
    // The row NextAbstract gave last; none before the first and past the end.
    std::optional<size_t> current_;
    std::unique_ptr<Transaction> changes_;
    // After changes_: gone before a walk left unfinished is rolled back.
    std::unique_ptr<inprocess::AbstractReader> reader_;
};

} // namespace quarnel::staging
