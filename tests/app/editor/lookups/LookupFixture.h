#pragma once

#include "Connection.h"
#include "TempDir.h"

#include <memory>
#include <string>

namespace quarnel::test {

// The demo code-values database (setup/codevalues-schema.sql and its seed)
// and the demo control database, open, in a fresh folder. `extraCodeSql`
// runs on the code-values database after the seed.
class LookupFixture {
public:
    explicit LookupFixture(const std::string& extraCodeSql = {});

    Connection& codeValues() { return *codeValues_; }
    Connection& control() { return *control_; }
    // A further database made from `schema`, open.
    std::shared_ptr<Connection> database(const std::string& name, const std::string& schema);

private:
    TempDir dir_;
    std::shared_ptr<Connection> codeValues_, control_;
};

} // namespace quarnel::test
