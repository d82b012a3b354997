#pragma once

// A small world for the edits objects: a control database whose layout has
// five fields, a metafile whose exchange layout "XCHG" carries the same
// fields plus one that starts where no layout field starts, an edits
// database with the configuration tables, and an EditsEngine set up the way
// the program does it.
//
//   item  S name   columns  in the metafile
//   400   SITE     1-4      yes
//   390   DXDATE   5-12     yes (date)
//   220   SEX      13       yes
//   230   AGE      14-16    yes
//   240   BIRTH    17-24    yes (date)
//   9001  SITEGRP  2-3      metafile only
//
// Edit sets, in metafile order:
//   "Demo Set"   : "Site required" (SITE), "Sex code" (SEX),
//                  "Age with site" (SITE, AGE, SITEGRP)
//   "Sex Only"   : "Sex code"

#include "ControlDbFixture.h"
#include "Connection.h"
#include "EditsEngine.h"
#include "MessageBox.h"
#include "NAACCRLayout.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace quarnel::edits::test {

inline constexpr const char* kExchangeLayout = "XCHG";
inline constexpr const char* kGlobalLayout = "GLOBAL";

class EditsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Initialize with the fixture's metafile (or another path).
    void initialize();
    void initialize(const std::filesystem::path& metafile);

    // A record of 24 columns from its fields.
    static std::string record(const std::string& site, const std::string& sex, const std::string& age);

    // Adds a configuration row; returns its configid.
    int32_t addConfig(const std::string& name, bool isDefault, const std::string& editSet,
                      const std::string& displayName = "ALL FIELDS", bool skipEmpty = false, bool skipFail = false,
                      bool suppressWarn = false);
    void addException(int32_t configId, const std::string& editName, bool suppress, bool skipFail, bool skipEmpty,
                      bool suppressWarn);

    // The edit of the shared set with that name (trailing blanks ignored).
    std::shared_ptr<Edit> edit(const std::string& name);
    // The engine's option word of an edit of the loaded set.
    int32_t engineOption(int32_t editIndex);
    // The text of the global-values record.
    std::string globalRecord();

    quarnel::test::ControlDb control_;
    quarnel::test::TempDir dir_;
    std::filesystem::path metafile_;
    std::shared_ptr<NAACCRLayout> layout_;
    std::shared_ptr<Connection> editDb_;
    std::unique_ptr<ScriptedMessageBox> boxes_;
    std::unique_ptr<EditsEngine> engine_;
};

} // namespace quarnel::edits::test
