#pragma once

#include "Connection.h"
#include "TempDir.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quarnel::test {

// One control-table row; the defaults make an ordinary non-text field of the
// first Abstracts, Patients and MedicalSum tables, in the layout of both
// applications.
struct ControlRow {
    std::string fieldName;
    int item = 0;
    std::optional<int> start;
    std::optional<int> length;
    std::string prompting = "C";
    std::optional<int> absMask = 1;
    std::optional<int> patMask = 1;
    std::optional<int> medMask = 1;
    std::string justification = "L";
    bool forOv = true;
};

// A small installation under a temporary folder: <dir>/Mdbs/control.db with
// NAACCRParameters, NAACCR Versions and a control table "CtlV10" for
// version 10 (record lengths A 100, C 80, I 60), plus CRITICALFIELDS for the
// registry connection. The fixture resets this thread's connection registry,
// writes the control connection into it and sets the application name.
class ControlDb {
public:
    ControlDb();
    ~ControlDb();

    void add(const ControlRow& row);
    void exec(const std::string& sql);
    std::shared_ptr<Connection> connection() const { return conn_; }
    const std::filesystem::path& installDir() const { return dir_.path(); }
    std::filesystem::path file() const { return dir_ / "Mdbs" / "control.db"; }

private:
    TempDir dir_;
    std::shared_ptr<Connection> conn_;
};

} // namespace quarnel::test
