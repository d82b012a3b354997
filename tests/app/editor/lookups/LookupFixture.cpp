/*
 * Builds the code-values and control databases in the fixture's own folder and opens a connection
 * to each, and makes further databases there on request through the same open step.
 */
#include "LookupFixture.h"

#include "ControlDatabase.h"
#include "FieldDescription.h"

namespace quarnel::test {

namespace {

std::shared_ptr<Connection> openDb(const std::filesystem::path& file)
{
    auto c = Connection::create();
    c->open(connectionStringFor(file), "", "");
    return c;
}

} // namespace

LookupFixture::LookupFixture(const std::string& extraCodeSql)
{
    const auto setupDir = sourceDir() / "setup";
    // The scripts run in this order because the seed and the extra rows need the schema's tables.
    setup::createDatabase(dir_ / "codevalues.db", readFile(setupDir / "codevalues-schema.sql") +
                                                      readFile(setupDir / "codevalues-seed.sql") + extraCodeSql);
    setup::createControlDatabase(dir_ / "control.db", setup::FieldDescription::version10());
    codeValues_ = openDb(dir_ / "codevalues.db");
    control_ = openDb(dir_ / "control.db");
}

std::shared_ptr<Connection> LookupFixture::database(const std::string& name, const std::string& schema)
{
    setup::createDatabase(dir_ / name, schema);
    return openDb(dir_ / name);
}

} // namespace quarnel::test
