#pragma once

#include "Collection.h"
#include "Edit.h"
#include "EditException.h"
#include "EditField.h"
#include "EditsApi.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::edits {

// The active edit configuration: which edit set runs, when, with which
// per-edit options and date bounds. Every EditSet object shows
// the same configuration values (they live in the shared state); only the
// Edits, EditExceptions and EditFields collections belong to the object.
class VEXEDITS_API EditSet {
public:
    int32_t handle() const;
    void setHandle(int32_t v);
    // The metafile's edit-set names, a new collection on every read; error 9
    // before the engine has been initialised.
    std::shared_ptr<Collection<std::string>> EditsetList() const;
    std::string AppDefault() const;
    void setAppDefault(const std::string& v);
    std::string DebugEdit() const;
    void setDebugEdit(const std::string& v);
    int16_t LastRunOption() const;
    void setLastRunOption(int16_t v);
    std::string EditSetName() const;
    void setEditSetName(const std::string& v);
    std::string DisplayName() const;
    void setDisplayName(const std::string& v);
    std::string ConfigName() const;
    void setConfigName(const std::string& v);
    // Fixed width 26: stored cut or blank-padded to 26 characters.
    std::string LastField() const;
    void setLastField(const std::string& v);
    bool RunOnOpen() const;
    void setRunOnOpen(bool v);
    bool RunOnSave() const;
    void setRunOnSave(bool v);
    bool RunSingle() const;
    void setRunSingle(bool v);
    bool RunMulti() const;
    void setRunMulti(bool v);
    bool RunOnMove() const;
    void setRunOnMove(bool v);
    std::string LowerBDt() const;
    void setLowerBDt(const std::string& v);
    std::string UpperDXDt() const;
    void setUpperDXDt(const std::string& v);
    std::string UpperFUDt() const;
    void setUpperFUDt(const std::string& v);
    bool Default() const;
    void setDefault(bool v);
    // Run flags handed to every run: 1 skip empty, 2 skip after failure,
    // 128 neither count nor report warnings.
    int32_t ExeOption() const;
    void setExeOption(int32_t v);
    // Position of the configured set in EditsetList, counted from 0.
    int32_t CurEditSet() const;
    void setCurEditSet(int32_t v);
    int32_t LocalNum() const;
    void setLocalNum(int32_t v);
    int32_t NumEdits() const;
    void setNumEdits(int32_t v);
    // A Boolean kept as a number: any non-zero value reads back as -1.
    int32_t Unsaved() const;
    void setUnsaved(int32_t v);

    const std::shared_ptr<Collection<Edit>>& Edits() const { return edits_; }
    void setEdits(std::shared_ptr<Collection<Edit>> v) { edits_ = std::move(v); }
    // Created empty on the first read when nothing was stored.
    const std::shared_ptr<Collection<EditException>>& EditExceptions();
    void setEditExceptions(std::shared_ptr<Collection<EditException>> v) { exceptions_ = std::move(v); }
    // One EditField per field of the engine's exchange layout, built on the
    // first read and kept.
    const std::shared_ptr<Collection<EditField>>& EditFields();

    // Hands every edit's option and the three date bounds to the engine.
    void Update();

private:
    std::shared_ptr<Collection<Edit>> edits_;
    std::shared_ptr<Collection<EditException>> exceptions_;
    std::shared_ptr<Collection<EditField>> fields_;
};

// The library's one shared EditSet, created on first use.
VEXEDITS_API std::shared_ptr<EditSet> sharedEditSet();

} // namespace quarnel::edits
