#pragma once

#include "Collection.h"
#include "Connection.h"
#include "EditError.h"
#include "EditSet.h"
#include "EditsApi.h"
#include "NAACCRLayout.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::edits {

// Error numbers raised by EditsEngine::RunEditsBatch when the edits could not
// run, and by LoadConfig; the description names the reason and the engine's code.
enum : int32_t {
    // Initialize did not finish on a started engine.
    kErrEditsNotInitialised = comObjectError(0x0601),
    // The configured edit set is not loaded in the engine.
    kErrEditSetNotLoaded = comObjectError(0x0602),
    // The engine refused or broke off the run, or its messages could not be read.
    kErrEditsRunFailed = comObjectError(0x0603),
    // LoadConfig: the engine refused the configuration's date bounds.
    kErrDateBoundsNotStored = comObjectError(0x0604),
};

// The program's handle on the edits engine. Set up in this order:
// StrGlobalRecordLayout and StrRecordLayout, Initialize with the metafile,
// AppDefault, EditDB, RecordLayout; then LoadConfig. The engine's record
// buffers and layout binding live until the process ends.
class VEXEDITS_API EditsEngine {
public:
    EditsEngine() = default;

    // Starts the engine on the metafile, binds the exchange layout to the
    // work record, lists its fields and the metafile's edit sets. Failures
    // are shown in message boxes and never passed on.
    void Initialize(const std::string& strFileName);

    const std::string& StrRecordLayout() const { return strRecordLayout_; }
    void setStrRecordLayout(const std::string& v) { strRecordLayout_ = v; }
    const std::string& AppDefault() const { return appDefault_; }
    void setAppDefault(const std::string& v) { appDefault_ = v; }
    const std::string& StrGlobalRecordLayout() const { return strGlobalRecordLayout_; }
    void setStrGlobalRecordLayout(const std::string& v) { strGlobalRecordLayout_ = v; }
    // Kept in the shared state: every EditsEngine sees it.
    std::shared_ptr<NAACCRLayout> RecordLayout() const;
    void setRecordLayout(std::shared_ptr<NAACCRLayout> layout);
    void setEditDB(std::shared_ptr<Connection> db);

    // Loads a configuration: name empty = the default row (Default names its
    // flag column), "DISPLAY\0" + display name, or a configuration name.
    // Returns the shared EditSet, or nothing when the built-in defaults'
    // edit set cannot be loaded.
    std::shared_ptr<EditSet> LoadConfig(const std::string& name, const std::string& Default);
    std::shared_ptr<EditSet> GetEditset();
    // (Re)loads the configured edit set and lists its edits.
    std::shared_ptr<Collection<Edit>> LoadEditSet(const std::shared_ptr<EditSet>& objEdSet);

    // Runs the configured edit set on one record. mode 2: the fields shown
    // in the editor (or hidden) take part; any other mode: the fields of the
    // abstract tables. Raises ComError when the edits could not run, so that
    // an empty result always means a record that passed.
    std::shared_ptr<EditErrors> RunEditsBatch(const std::string& NewDataRecord, int16_t mode);

    void PrintReport() {}

private:
    void LoadLayoutFields();
    // Chooses the fields the run may look at by `mode`. It takes the record
    // text as RunEditsBatch does, by its published form, but does not read
    // it: RunEditsBatch copies the whole record into the work record after
    // this call, so writing it field by field here would change nothing.
    void PrepareRecord(const std::string& NewDataRecord, int16_t mode);
    void loadBuiltInDefaults(std::shared_ptr<EditSet>& result);
    void applyExceptions(int32_t configId);

    std::string strRecordLayout_;
    std::string appDefault_;
    std::string strGlobalRecordLayout_;
    std::shared_ptr<EditErrors> messages_;
};

} // namespace quarnel::edits
