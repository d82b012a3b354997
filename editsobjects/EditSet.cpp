/*
 * Gives access to the active edit configuration through objects whose value getters and setters
 * work on the shared state, so a change made through one EditSet shows in every other. The three
 * collections belong to the object instead, and two of them are made on first read. Update takes
 * the edits from the shared EditSet, hands their options to the engine and then sends the three
 * date bounds.
 */
#include "EditSet.h"

#include "KetrelBinding.h"
#include "ModEdits.h"
#include "VbHelpers.h"

namespace quarnel::edits {

namespace {

SharedConfig& config()
{
    return shared().config;
}

} // namespace

std::shared_ptr<EditSet> sharedEditSet()
{
    SharedState& s = shared();
    if (!s.editSet)
        s.editSet = std::make_shared<EditSet>();
    return s.editSet;
}

// Each use defines a getter and a setter over the SharedConfig member of the same name, so a name
// added to the list below needs that member and both declarations in the class.
#define QUARNEL_SHARED_MEMBER(Type, Name)                                                                              \
    Type EditSet::Name() const { return config().Name; }                                                               \
    void EditSet::set##Name(Type v) { config().Name = v; }
#define QUARNEL_SHARED_TEXT(Name)                                                                                      \
    std::string EditSet::Name() const { return config().Name; }                                                        \
    void EditSet::set##Name(const std::string& v) { config().Name = v; }

int32_t EditSet::handle() const
{
    return config().handle;
}

void EditSet::setHandle(int32_t v)
{
    config().handle = v;
}

QUARNEL_SHARED_TEXT(AppDefault)
QUARNEL_SHARED_TEXT(DebugEdit)
QUARNEL_SHARED_MEMBER(int16_t, LastRunOption)
QUARNEL_SHARED_TEXT(EditSetName)
QUARNEL_SHARED_TEXT(DisplayName)
QUARNEL_SHARED_TEXT(ConfigName)
QUARNEL_SHARED_MEMBER(bool, RunOnOpen)
QUARNEL_SHARED_MEMBER(bool, RunOnSave)
QUARNEL_SHARED_MEMBER(bool, RunSingle)
QUARNEL_SHARED_MEMBER(bool, RunMulti)
QUARNEL_SHARED_MEMBER(bool, RunOnMove)
QUARNEL_SHARED_TEXT(LowerBDt)
QUARNEL_SHARED_TEXT(UpperDXDt)
QUARNEL_SHARED_TEXT(UpperFUDt)
QUARNEL_SHARED_MEMBER(bool, Default)
QUARNEL_SHARED_MEMBER(int32_t, ExeOption)
QUARNEL_SHARED_MEMBER(int32_t, CurEditSet)
QUARNEL_SHARED_MEMBER(int32_t, LocalNum)
QUARNEL_SHARED_MEMBER(int32_t, NumEdits)

#undef QUARNEL_SHARED_MEMBER
#undef QUARNEL_SHARED_TEXT

std::string EditSet::LastField() const
{
    // A fixed-width member reads back at full width even before any store.
    return fixedWidth(config().LastField, 26);
}

void EditSet::setLastField(const std::string& v)
{
    config().LastField = fixedWidth(v, 26);
}

int32_t EditSet::Unsaved() const
{
    return config().Unsaved ? -1 : 0;
}

void EditSet::setUnsaved(int32_t v)
{
    config().Unsaved = v != 0;
}

std::shared_ptr<Collection<std::string>> EditSet::EditsetList() const
{
    const auto& names = shared().editSetNames;
    if (!names)
        vb::raise(vb::ErrSubscript, "vexEdits.EditSet.EditsetList");
    // Entry 0 of the name list is a filler, so copying starts at 1. The strings are copied too: a
    // caller may change its list without touching the shared names.
    auto list = std::make_shared<Collection<std::string>>();
    for (size_t i = 1; i < names->size(); ++i)
        list->Add(std::make_shared<std::string>((*names)[i]));
    return list;
}

const std::shared_ptr<Collection<EditException>>& EditSet::EditExceptions()
{
    if (!exceptions_)
        exceptions_ = std::make_shared<Collection<EditException>>();
    return exceptions_;
}

const std::shared_ptr<Collection<EditField>>& EditSet::EditFields()
{
    // The table is read once per object, so a layout loaded after that does not show in fields
    // already built.
    if (!fields_) {
        auto list = std::make_shared<Collection<EditField>>();
        const std::vector<EngineField>& table = shared().fieldTable;
        for (size_t i = 1; i < table.size(); ++i) {
            auto f = std::make_shared<EditField>();
            f->setFldnum(table[i].LocalNum);
            f->setHandle(table[i].FieldHnd);
            f->setLength(table[i].length);
            f->setStart(table[i].start);
            list->Add(std::move(f));
        }
        fields_ = std::move(list);
    }
    return fields_;
}

void EditSet::Update()
{
    SharedState& s = shared();
    const KetrelApi& kz = ketrel();
    const std::shared_ptr<Collection<Edit>>& edits = sharedEditSet()->Edits();
    for (int32_t i = 1; i <= s.config.NumEdits; ++i) {
        // Tested inside the loop: with NumEdits at 0 a missing collection is no error and the date
        // bounds still go out.
        if (!edits)
            vb::raise(vb::ErrSubscript, "vexEdits.EditSet.Update");
        const std::shared_ptr<Edit>& edit = edits->Item(i);
        // Collection items count from 1 and the engine's edits from 0, so item 3 gets index 2.
        edit->setEditIndex(i - 1);
        // The engine gets the address of a copy, so nothing written there can change the edit's
        // own EditOption.
        int32_t option = edit->EditOption();
        kz.KZ_EditOptions(s.config.handle, edit->EditIndex(), &option);
        edit->setEditOldOption(edit->EditOption());
    }
    const std::string bounds = dateBoundText(s.config.LowerBDt, s.config.UpperDXDt, s.config.UpperFUDt);
    kz.KZ_UpdateRecord(s.globalRecord, bounds.c_str());
}

} // namespace quarnel::edits
