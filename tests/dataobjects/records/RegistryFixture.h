#pragma once

#include "Connection.h"
#include "ControlDbFixture.h"
#include "NAACCRLayout.h"
#include "TempDir.h"
#include "VexDataSets.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quarnel::test {

// A small invented registry: a control database (ControlDb) whose control table
// describes a 120-column record (two text fields, sixteen column fields over
// three Abstracts tables, two Patients and two MedicalSum tables), and a
// registry database made by quarnel_registryschema from that layout, with
// seed rows (seed()). The fixture loads the layout into sets(), puts both
// connections into this thread's registry and sets the user "ABC".
class RegistryDb {
public:
    RegistryDb();
    ~RegistryDb();

    VexDataSets& sets() { return sets_; }
    const std::shared_ptr<NAACCRLayout>& layout() const { return layout_; }
    const std::shared_ptr<Connection>& registry() const { return registry_; }
    std::filesystem::path registryFile() const { return dir_ / "registry.db"; }
    std::string registryConnectionString() const;
    // A second connection to the registry file, as another workstation has.
    std::shared_ptr<Connection> openSecondConnection() const;

    // Three abstracts (1, 2, 3), two patients (100, 101), three tumours
    // (500, 501, 502), counters, users, lock rows and one display set.
    void seed();
    void exec(const std::string& sql, const std::vector<Variant>& params = {});
    Variant scalar(const std::string& sql, const std::vector<Variant>& params = {});
    int16_t index(const std::string& fieldName) const;
    // A 120-column record with the named fields laid in (left-justified).
    std::string record(const std::map<std::string, std::string>& values) const;

private:
    ControlDb control_;
    TempDir dir_;
    VexDataSets sets_;
    std::shared_ptr<NAACCRLayout> layout_;
    std::shared_ptr<Connection> registry_;
};

} // namespace quarnel::test
