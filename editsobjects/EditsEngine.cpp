/*
 * Starts the edits engine, loads an edit configuration from the database or from built-in values,
 * and runs the loaded edit set over one data record to collect its messages. Initialize comes
 * first: it puts the engine's two records, the field table and the list of set names into the
 * shared state. LoadConfig then fills the shared configuration and, through LoadEditSet and
 * applyExceptions, the edits and their options. RunEditsBatch refuses to work unless the flags for
 * a ready engine and a loaded set are on, lets PrepareRecord open the fields that take part, and
 * turns each engine message into an EditError.
 */
#include "EditsEngine.h"

#include "ComError.h"
#include "DbErrors.h"
#include "KetrelBinding.h"
#include "MessageBox.h"
#include "ModEdits.h"
#include "Recordset.h"
#include "ShellText.h"
#include "VbHelpers.h"

#include <algorithm>
#include <array>

namespace quarnel::edits {

namespace {

constexpr int32_t kWorkRecordLength = 6000;
constexpr int32_t kGlobalRecordLength = 25;
// Three dates of eight digits, month first: 01011973, 12312001 and 12312001. loadBuiltInDefaults
// puts the same three into the configuration, so change both places together.
constexpr const char* kBuiltInDateBounds = "010119731231200112312001";
constexpr const char* kRunSource = "vexEdits.EditsEngine.RunEditsBatch";

// Widths of the texts the engine hands back, as the program stores them.
constexpr size_t kNameWidth = 51;
constexpr size_t kMessageWidth = 255;
constexpr size_t kTypeWidth = 2;

// Engine answers go into buffers larger than any answer the engine gives,
// so that a longer answer than expected cannot run past them; the widths
// above then cut them.
using AnswerBuffer = std::array<char, 1024>;

// Cuts a longer answer to the width but leaves a shorter one unpadded; where padding is needed the
// callers use fixedWidth.
std::string answerText(const AnswerBuffer& buf, size_t width)
{
    return bufferText(buf.data(), buf.size()).substr(0, width);
}

// Conflicts that a retry by the caller may clear. LoadConfig lets them out even where it passes
// over other database errors.
bool isLockConflict(const ComError& e)
{
    return e.number() == dberr::Locked || e.number() == dberr::LockTableBusy;
}

// A Boolean column where Null (or a missing value) counts as False.
bool flagOf(const Recordset& rs, const char* column)
{
    const Variant v = rs.value(column);
    return !v.isNull() && !v.isEmpty() && v.toBool();
}

// The metafile's edit-set names (entries 1 to n), when there is a first
// one: error 9 otherwise, as for a list that Initialize never made.
const std::vector<std::string>& editSetNamesWithFirst()
{
    // Entry 0 is a filler, so a list of size 1 names no set at all, and names[1] may be read only
    // after this test.
    const auto& names = shared().editSetNames;
    if (!names || names->size() < 2)
        vb::raise(vb::ErrSubscript, "vexEdits.EditsEngine.LoadConfig");
    return *names;
}

[[noreturn]] void runFailed(int32_t number, const std::string& what)
{
    throw ComError(number, kRunSource, what + "; the record was not checked.");
}

// A non-zero answer ends the run by exception, so the lines after a checked call can rely on its
// output. An answer of 5 to KZ_RunBatch gives "The edits engine answered 5 to KZ_RunBatch; the
// record was not checked."
void checkRun(int32_t code, const char* call)
{
    if (code != 0)
        runFailed(kErrEditsRunFailed, std::string("The edits engine answered ") + std::to_string(code) + " to " + call);
}

} // namespace

std::shared_ptr<NAACCRLayout> EditsEngine::RecordLayout() const
{
    return shared().layout;
}

// The layout is kept in the shared state, so one set through any EditsEngine serves them all.
void EditsEngine::setRecordLayout(std::shared_ptr<NAACCRLayout> layout)
{
    shared().layout = std::move(layout);
}

void EditsEngine::setEditDB(std::shared_ptr<Connection> db)
{
    shared().editDB = std::move(db);
}

// ---------------------------------------------------------------------------
// Initialisation

void EditsEngine::Initialize(const std::string& strFileName)
{
    SharedState& s = shared();
    // Assigned inside the try and used after it. The catch block returns, so the pointer is set
    // wherever the later code uses it.
    const KetrelApi* kz = nullptr;
    int32_t code = 0;
    try {
        kz = &ketrel();
        // The engine writes its four-character version and a terminator.
        std::array<char, 5> version{};
        code = kz->KZ_Init(strFileName.c_str(), version.data());
    } catch (const ComError& e) {
        if (e.number() == vb::ErrFileNotFound)
            showMessageBox("Could not find Ketrelxx.DLL", "KETREL not initialized!", MsgButtons::OK,
                           MsgIcon::Exclamation);
        else
            showMessageBox("Error initializing KETREL: " + e.description() + "(" + std::to_string(e.number()) + ")",
                           "KETREL not initialized!", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    // Every start, successful or not, drops the engine's records and sets.
    s.engineReady = false;
    s.setLoaded = false;
    forgetOpenedFields();
    if (code != 0)
        return;   // the engine has shown its own box

    // Reports the failed step without throwing. An early return through it leaves engineReady
    // false, and that makes RunEditsBatch refuse later.
    auto fail = [](const std::string& systemError) {
        ReportError("SystemModule", "EditsMetaFileInit", "Error while Initializing Metafile.", systemError);
    };
    try {
        int32_t work = 0;
        if (kz->KZ_AllocRecord(kWorkRecordLength, &work) != 0)
            return fail({});
        s.workRecord = work;
        if (kz->KZ_InitRecordLayout(work, strRecordLayout_.c_str()) != 0)
            return fail({});
        LoadLayoutFields();
        s.config.DebugEdit.clear();
        if (kz->KZ_SetRecord(work, ' ') != 0)
            return fail({});
        // This second record holds the date bounds. It starts with the built-in dates, which
        // LoadConfig and EditSet::Update later overwrite with those of the configuration.
        int32_t global = 0;
        if (kz->KZ_AllocRecord(kGlobalRecordLength, &global) != 0)
            return fail({});
        s.globalRecord = global;
        if (kz->KZ_UpdateRecord(global, kBuiltInDateBounds) != 0)
            return fail({});

        int32_t count = 0;
        kz->KZ_GetEditSetCount(&count);
        // The blank entry at 0 lets entry i hold the engine's set number i: with a count of 2 the
        // list has size 3.
        std::vector<std::string> names(1);
        for (int32_t i = 1; i <= count; ++i) {
            AnswerBuffer name{};
            kz->KZ_GetEditSetName(i, name.data());
            names.push_back(vb::Trim(answerText(name, kNameWidth)));
        }
        s.editSetNames = std::move(names);
        // Set last, after the steps that can fail, so a start that broke off halfway does not
        // count as ready.
        s.engineReady = true;
    } catch (const ComError& e) {
        fail(e.description());
    }
}

void EditsEngine::LoadLayoutFields()
{
    const KetrelApi& kz = ketrel();
    int32_t n = 0;
    // Gives the number of fields and begins the walk over them. KZ_GetRecordLayoutField takes no
    // position, so the order of the calls alone decides which field lands in which table entry; no
    // other walk may come between.
    if (kz.KZ_GetRecordLayoutInit(strRecordLayout_.c_str(), &n) == 0 && n >= 1) {
        std::vector<EngineField> table(static_cast<size_t>(n) + 1);
        for (int32_t i = 1; i <= n; ++i) {
            int32_t start = 0, localNum = 0, length = 0, fieldHnd = 0;
            AnswerBuffer sName{}, lName{}, tName{}, type{};
            kz.KZ_GetRecordLayoutField(&start, &localNum, sName.data(), lName.data(), type.data(), tName.data(),
                                       &length, &fieldHnd);
            EngineField& f = table[static_cast<size_t>(i)];
            f.LocalNum = localNum;
            // The engine answers in 32 bits and the table keeps 16, so these values go through the
            // checked conversion instead of a plain cast, which could silently change a large one.
            f.start = toInt16Checked(start, "vexEdits.EditsEngine.LoadLayoutFields");
            f.length = toInt16Checked(length, "vexEdits.EditsEngine.LoadLayoutFields");
            f.FieldHnd = toInt16Checked(fieldHnd, "vexEdits.EditsEngine.LoadLayoutFields");
        }
        setFieldTable(std::move(table));
    } else {
        // A refused or empty layout still gives a table with one default entry after the filler,
        // so EditFields built from it holds one field, not none.
        setFieldTable(std::vector<EngineField>(2));
    }
}

// ---------------------------------------------------------------------------
// Configurations

std::shared_ptr<EditSet> EditsEngine::GetEditset()
{
    return sharedEditSet();
}

std::shared_ptr<Collection<Edit>> EditsEngine::LoadEditSet(const std::shared_ptr<EditSet>& objEdSet)
{
    SharedState& s = shared();
    SharedConfig& c = s.config;
    const KetrelApi& kz = ketrel();
    // For any EditSet of this library these are the shared values already.
    c.handle = objEdSet->handle();
    c.EditSetName = objEdSet->EditSetName();

    // The old set is given back before the new one is loaded, so a refused load leaves no set to
    // fall back on. The handle must be read from objEdSet, which may not be null, before this
    // call.
    kz.KZ_FreeEditSet(c.handle);
    int32_t handle = 0, loadStatus = 0;
    const int32_t code = kz.KZ_LoadEditSet(&handle, c.EditSetName.c_str(), &loadStatus, 1);
    c.handle = handle;
    // An answer of 0 with a zero handle still counts as not loaded. The code is kept because
    // RunEditsBatch quotes it when it refuses a run.
    s.setLoaded = code == 0 && handle != 0;
    s.setLoadCode = code;

    auto edits = std::make_shared<Collection<Edit>>();
    AnswerBuffer name{};
    int32_t count = 0, runFlags = 0, localNum = 0;
    if (s.setLoaded && kz.KZ_GetEditSetInfo(handle, name.data(), &count, &runFlags, &localNum) == 0) {
        c.EditSetName = answerText(name, kNameWidth);
        c.NumEdits = count;
        c.LastRunOption = toInt16Checked(runFlags, "vexEdits.EditsEngine.LoadEditSet");
        c.LocalNum = localNum;
        // The engine numbers edits from 0 while the Collection counts from 1, so edit i becomes
        // item i + 1.
        for (int32_t i = 0; i < count; ++i) {
            auto edit = std::make_shared<Edit>();
            AnswerBuffer editName{};
            int32_t fields = 0, status = 0, options = 0, errors = 0, warnings = 0, skips = 0;
            kz.KZ_GetEditInfoEx(handle, i, editName.data(), &fields, &status, &options, &errors, &warnings, &skips);
            edit->setNumFields(fields);
            edit->setStatus(status);
            edit->setEditOption(options);
            edit->setErrors(errors);
            edit->setWarnings(warnings);
            edit->setSkips(skips);
            edit->setEditName(answerText(editName, kNameWidth));
            edit->setEditIndex(i);
            // Starts equal to EditOption; after a change by the program, EditSet::Update makes the
            // two equal again.
            edit->setEditOldOption(options);
            edits->Add(std::move(edit));
        }
    } else {
        // A set the engine refused has no edits; runs on it are refused.
        c.NumEdits = 0;
    }
    // The whole collection is replaced, so Edit pointers taken from the earlier one no longer
    // belong to the configuration.
    sharedEditSet()->setEdits(edits);
    return edits;
}

std::shared_ptr<EditSet> EditsEngine::LoadConfig(const std::string& name, const std::string& Default)
{
    SharedState& s = shared();
    SharedConfig& c = s.config;
    std::shared_ptr<EditSet> result = sharedEditSet();
    // With an empty name the row is chosen by the flag column that Default names; otherwise the
    // name itself picks the row.
    const bool defaultForm = name.empty();

    // In the default form a failing step is passed over, so that a damaged
    // default row still yields a configuration; but a lock conflict (the
    // caller retries it) and the engine refusing the date bounds fail the
    // call in both forms, as does anything that is not a ComError.
    auto step = [defaultForm](auto&& f) {
        if (!defaultForm)
            return f();
        try {
            f();
        } catch (const ComError& e) {
            if (isLockConflict(e) || e.number() == kErrDateBoundsNotStored)
                throw;
        }
    };
    constexpr const char* kSource = "vexEdits.EditsEngine.LoadConfig";

    auto rs = Recordset::create();
    if (defaultForm) {
        // The flag column comes from the caller: it is used only once the
        // table is found to have it, under the table's own spelling.
        try {
            Connection& db = requireEditDB(kSource);
            const std::optional<std::string> column = db.columnName("EditConfigOptions", Default);
            if (column)
                rs->open("SELECT * FROM EditConfigOptions WHERE " + quoteIdentifier(*column) +
                             " <> 0 ORDER BY configid",
                         shared().editDB, adOpenForwardOnly, adLockReadOnly, adCmdText);
        } catch (const ComError& e) {
            // A query that cannot run leads to the built-in defaults; a lock
            // conflict is the caller's to retry.
            if (isLockConflict(e))
                throw;
        }
        // A recordset that is not open means an unknown column or a failed query; one already at
        // its end means no row has the flag set. Both lead to the built-in values, and the
        // returned pointer is null if their edit set cannot be loaded either.
        if (rs->state() != adStateOpen || rs->eof()) {
            if (rs->state() == adStateOpen)
                rs->close();
            loadBuiltInDefaults(result);
            return result;
        }
    } else {
        // The length 8 is given because the prefix ends in a zero character, where a plain C
        // string would stop. DISPLAY, the zero and then ABC searches DisplayName for ABC, while
        // ABC alone searches ConfigName.
        static const std::string kDisplayPrefix("DISPLAY\0", 8);
        requireEditDB(kSource);
        if (name.compare(0, kDisplayPrefix.size(), kDisplayPrefix) == 0)
            rs->open("SELECT * FROM EditConfigOptions WHERE DisplayName = ? ORDER BY configid", s.editDB,
                     adOpenForwardOnly, adLockReadOnly, adCmdText, {Variant(name.substr(kDisplayPrefix.size()))});
        else
            rs->open("SELECT * FROM EditConfigOptions WHERE ConfigName = ? ORDER BY configid", s.editDB,
                     adOpenForwardOnly, adLockReadOnly, adCmdText, {Variant(name)});
        // An unknown name is no error: the caller gets the shared configuration back unchanged.
        if (rs->eof()) {
            rs->close();
            return result;
        }
    }

    // A Null in a text or Boolean column fails its read (error 94): in the
    // default form that leaves the earlier value.
    step([&] { c.Default = rs->value(Default).toBool(); });
    step([&] {
        const Variant v = rs->value("DisplayName");
        c.DisplayName = v.isNull() ? std::string() : v.toText();
    });
    step([&] { c.ConfigName = rs->value("ConfigName").toText(); });
    step([&] { c.LowerBDt = rs->value("LowerBDt").toText(); });
    step([&] { c.UpperDXDt = rs->value("UpperDXDt").toText(); });
    step([&] { c.UpperFUDt = rs->value("UpperFUDt").toText(); });
    // Runs after the three dates were read. In the default form a date whose read failed goes to
    // the engine with its earlier value.
    step([&] {
        const std::string bounds = dateBoundText(c.LowerBDt, c.UpperDXDt, c.UpperFUDt);
        const int32_t code = ketrel().KZ_UpdateRecord(s.globalRecord, bounds.c_str());
        if (code != 0)
            throw ComError(kErrDateBoundsNotStored, kSource,
                           "The edits engine answered " + std::to_string(code) +
                               " to KZ_UpdateRecord; the configuration's date bounds were not stored.");
    });
    // The first set is the fallback when the row names none or one the metafile lacks. The
    // comparison ignores case but the row's own spelling is kept; a match at entry 3 gives
    // CurEditSet 2.
    step([&] {
        const std::vector<std::string>& names = editSetNamesWithFirst();
        c.EditSetName = names[1];
        const Variant wanted = rs->value("EditSetName");
        if (wanted.isNull())
            return;
        const std::string wantedText = wanted.toText();
        for (size_t i = 1; i < names.size(); ++i) {
            if (vb::UCase(names[i]) == vb::UCase(wantedText)) {
                c.EditSetName = wantedText;
                c.CurEditSet = static_cast<int32_t>(i) - 1;
                break;
            }
        }
    });
    step([&] { c.RunOnOpen = rs->value("RunOnOpen").toBool(); });
    step([&] { c.RunSingle = rs->value("RunSingle").toBool(); });
    step([&] { c.RunMulti = rs->value("RunMulti").toBool(); });
    step([&] { c.RunOnMove = rs->value("RunOnMove").toBool(); });
    step([&] { c.RunOnSave = rs->value("RunOnSave").toBool(); });
    // The bits add up: SkipEmpty with SuppressWarn gives 1 + 128 = 129. Through flagOf a Null
    // counts as off here, so it does not fail the step as it does for the Boolean columns above.
    step([&] {
        c.ExeOption = (flagOf(*rs, "SkipEmpty") ? 1 : 0) + (flagOf(*rs, "SkipFail") ? 2 : 0) +
                      (flagOf(*rs, "SuppressWarn") ? 128 : 0);
    });
    // LoadEditSet loads by EditSetName, so the step that settles the name has to come before this
    // one.
    step([&] { c.NumEdits = LoadEditSet(result)->Count(); });
    // Must follow the load, which makes new Edit objects with the engine's own options and would
    // discard exceptions applied earlier.
    step([&] { applyExceptions(rs->value("configid").toInt32()); });
    rs->close();
    return result;
}

void EditsEngine::applyExceptions(int32_t configId)
{
    SharedState& s = shared();
    const KetrelApi& kz = ketrel();
    auto rs = Recordset::create();
    rs->open("SELECT * FROM EditConfigExceptions WHERE ConfigID = ?", s.editDB, adOpenForwardOnly, adLockReadOnly,
             adCmdText, {Variant(configId)});
    const std::shared_ptr<Collection<Edit>>& edits = sharedEditSet()->Edits();
    for (; !rs->eof(); rs->moveNext()) {
        const Variant name = rs->value("EditName");
        if (name.isNull() || !edits)
            continue;
        // Blanks around the name in the table do not count, but upper and lower case do.
        const std::string wanted = vb::Trim(name.toText());
        // Both bounds are needed to keep Item inside the collection if the count and the list
        // differ. The loop goes on after a match, so edits that share a name all get the option.
        for (int32_t j = 1; j <= s.config.NumEdits && j <= edits->Count(); ++j) {
            const std::shared_ptr<Edit>& edit = edits->Item(j);
            if (edit->EditName() != wanted)
                continue;
            int32_t option = 0;
            // Suppress overrides the other three flags. Without it they add up, as in 2 + 128 =
            // 130 for SkipFail with SuppressWarn, and a row with no flag gives 0. The result
            // replaces the option reported at load; it is not merged with it.
            if (flagOf(*rs, "suppress"))
                option = 8;
            else
                option = (flagOf(*rs, "SkipFail") ? 2 : 0) + (flagOf(*rs, "SkipEmpty") ? 1 : 0) +
                         (flagOf(*rs, "SuppressWarn") ? 128 : 0);
            edit->setEditOption(option);
            const int32_t code = kz.KZ_EditOptions(s.config.handle, edit->EditIndex(), &option);
            // A refused option is only shown, and the loop goes on to the remaining exceptions.
            if (code != 0)
                showMessageBox("Error (" + std::to_string(code) + ") setting option for " + edit->EditName(),
                               "FillConfig", MsgButtons::OK, MsgIcon::Exclamation);
        }
    }
    rs->close();
}

// The pointer comes by reference so that a failed load can reset it, which makes LoadConfig return
// null.
void EditsEngine::loadBuiltInDefaults(std::shared_ptr<EditSet>& result)
{
    SharedState& s = shared();
    SharedConfig& c = s.config;
    c.ConfigName = "Untitled";
    c.LowerBDt = "01011973";
    c.UpperDXDt = "12312001";
    c.UpperFUDt = "12312001";
    c.DisplayName = "ALL FIELDS";
    const std::vector<std::string>& names = editSetNamesWithFirst();
    c.EditSetName = names[1];

    const KetrelApi& kz = ketrel();
    int32_t handle = 0, loadStatus = 0;
    // Loads the set under a handle of its own while the earlier one is still held, so the failure
    // branch and the lines after it each have to give the earlier one back.
    const int32_t code = kz.KZ_LoadEditSet(&handle, c.EditSetName.c_str(), &loadStatus, 1);
    if (code != 0) {
        // Nothing of the earlier set may stay behind: with it, the next run
        // would check records against a set nobody configured.
        if (c.handle != 0)
            kz.KZ_FreeEditSet(c.handle);
        c.handle = 0;
        c.NumEdits = 0;
        s.setLoaded = false;
        s.setLoadCode = code;
        sharedEditSet()->setEdits(std::make_shared<Collection<Edit>>());
        showMessageBox("Error loading " + c.EditSetName + ", " + std::to_string(code) + ", " +
                           std::to_string(loadStatus),
                       "FillConfig", MsgButtons::OK, MsgIcon::Exclamation);
        result.reset();
        return;
    }
    // The set loaded before stays in the engine's few set slots unless it
    // is given back here.
    if (c.handle != 0 && c.handle != handle)
        kz.KZ_FreeEditSet(c.handle);
    // LoadEditSet below frees the handle it finds here and loads the same set again to read its
    // edits. The new handle must be stored by then, or this first load would never be given back.
    c.handle = handle;

    c.Default = false;
    // EditSetName was copied from entry 1, so the search ends there and CurEditSet becomes 0.
    for (size_t i = 1; i < names.size(); ++i) {
        if (names[i] == c.EditSetName) {
            c.CurEditSet = static_cast<int32_t>(i) - 1;
            break;
        }
    }
    c.RunOnOpen = c.RunSingle = c.RunMulti = c.RunOnMove = c.RunOnSave = true;
    c.ExeOption = 0;
    c.NumEdits = LoadEditSet(result)->Count();
}

// ---------------------------------------------------------------------------
// Runs

void EditsEngine::PrepareRecord(const std::string& NewDataRecord, int16_t mode)
{
    SharedState& s = shared();
    const KetrelApi& kz = ketrel();
    kz.KZ_SetRecord(s.workRecord, ' ');
    // The whole layout gets option 8 first, and only the ranges collected below are opened
    // afterwards. The order matters, since a blanket option given last would cover the opened
    // fields again.
    int32_t suppressAll = 8;
    kz.KZ_RecordLayoutOptions(strRecordLayout_.c_str(), &suppressAll);
    int32_t openAll = 0;
    kz.KZ_RecordLayoutOptions(strGlobalRecordLayout_.c_str(), &openAll);

    NAACCRLayout& layout = requireLayout(kRunSource);
    const int16_t count = layout.FieldsCount();
    std::vector<std::pair<int16_t, int16_t>> taking;
    // A negative count cast to size_t would ask for an enormous reserve, so it is taken as 0; the
    // loop below does not run for it either.
    taking.reserve(static_cast<size_t>(std::max<int16_t>(count, 0)));
    for (int16_t i = 1; i <= count; ++i) {
        // Mode 2 takes fields whose row is 1 or more and also the invisible ones; any other mode
        // goes by FieldAbsTable alone.
        const bool takesPart =
            mode == 2 ? (layout.FieldRow(i) >= 1 || layout.FieldInvisible(i)) : layout.FieldAbsTable(i) >= 1;
        if (takesPart)
            taking.emplace_back(layout.FieldStart(i), layout.FieldLength(i));
    }
    openFieldRanges(taking);
}

std::shared_ptr<EditErrors> EditsEngine::RunEditsBatch(const std::string& NewDataRecord, int16_t mode)
{
    SharedState& s = shared();
    SharedConfig& c = s.config;
    // A run that cannot complete must not leave the previous record's
    // messages as this object's answer.
    messages_ = std::make_shared<EditErrors>();

    // Both refusals come before PrepareRecord, which already writes to the work record that
    // Initialize made.
    if (!s.engineReady)
        runFailed(kErrEditsNotInitialised, "The edits engine is not initialised");
    if (!s.setLoaded)
        runFailed(kErrEditSetNotLoaded, "The edit set \"" + c.EditSetName + "\" is not loaded (engine code " +
                                            std::to_string(s.setLoadCode) + ")");

    const KetrelApi& kz = ketrel();
    PrepareRecord(NewDataRecord, mode);
    checkRun(kz.KZ_ClearAllFlags(), "KZ_ClearAllFlags");
    // The record is blanked before the new text goes in, and a refusal of either call ends the run
    // before the batch starts.
    checkRun(kz.KZ_SetRecord(s.workRecord, ' '), "KZ_SetRecord");
    // The engine copies at most the work record's 6000 characters.
    checkRun(kz.KZ_UpdateRecord(s.workRecord, NewDataRecord.c_str()), "KZ_UpdateRecord");
    // KZ_RunBatch writes to n as well, but KZ_GetMessageCount then overwrites it, and that second
    // number drives the loop.
    int32_t n = 0;
    checkRun(kz.KZ_RunBatch(c.handle, c.ExeOption, &n), "KZ_RunBatch");
    checkRun(kz.KZ_GetMessageCount(&n), "KZ_GetMessageCount");

    auto messages = std::make_shared<EditErrors>();
    // The member and the local variable share one collection, so if a later call fails, the
    // messages gathered up to then stay in messages_ while the caller gets the exception.
    messages_ = messages;
    for (int32_t m = 1; m <= n; ++m) {
        int32_t setHnd = 0, editIndex = 0;
        // Messages count from 1. The answer tells which set and edit raised message m, and this
        // pair is the key for the name, the counts and the field texts below.
        checkRun(kz.KZ_GetEditSetHandle(m, &setHnd, &editIndex), "KZ_GetEditSetHandle");
        AnswerBuffer name{};
        checkRun(kz.KZ_GetEditName(setHnd, editIndex, name.data()), "KZ_GetEditName");
        AnswerBuffer type{}, text{};
        checkRun(kz.KZ_GetMessageText(type.data(), m, text.data(), static_cast<int32_t>(kMessageWidth)),
                 "KZ_GetMessageText");
        int32_t fieldCount = 0, failures = 0, warnings = 0, preempted = 0;
        checkRun(kz.KZ_GetEditCounts(setHnd, editIndex, &fieldCount, &failures, &warnings, &preempted),
                 "KZ_GetEditCounts");

        auto fields = std::make_shared<Collection<ErrorField>>();
        for (int32_t j = 1; j <= fieldCount; ++j) {
            // The request is a code followed by the field's number, so "%F" for the second field
            // is sent as "%F2". The answer is cut to 51 characters, a long field value included.
            auto info = [&](const char* tmpl) {
                AnswerBuffer answer{};
                const std::string request = tmpl + std::to_string(j);
                checkRun(kz.KZ_GetEditInfo(setHnd, editIndex, request.c_str(), answer.data(),
                                           static_cast<int32_t>(kMessageWidth)),
                         "KZ_GetEditInfo");
                return answerText(answer, kNameWidth);
            };
            // "%C" answers the start column in parentheses.
            const std::string column = info("%C");
            // From "(530)" the first character is dropped and Val reads 530, stopping at the
            // closing parenthesis. The size test is needed because substr(1) on an empty text
            // throws; a text that short is read as 0.
            const double start = vb::Val(column.size() > 1 ? std::string_view(column).substr(1) : std::string_view());
            const int16_t itemNumber = StrtToFieldNum(vb::CInt(Variant(start)));
            const std::string fieldName = info("%F");
            const std::string value = info("%V");
            auto field = std::make_shared<ErrorField>();
            field->setFieldNumber(itemNumber);
            field->setDescription(fieldName + " = " + value);
            fields->Add(std::move(field));
        }

        auto error = std::make_shared<EditError>();
        error->setFieldCount(fieldCount);
        error->setErrMsg(fixedWidth(bufferText(text.data(), text.size()), kMessageWidth));
        error->setEditSetHnd(setHnd);
        error->setEditIndex(editIndex);
        // At most two characters are read and then padded to two, so E is stored with a blank
        // behind it. Trim takes that blank off for the comparison below, and a letter that matches
        // none keeps the padded form.
        error->setMsgType(fixedWidth(bufferText(type.data(), kTypeWidth), kTypeWidth));
        error->setEditName(fixedWidth(bufferText(name.data(), name.size()), kNameWidth));
        const std::string letter = vb::Trim(error->MsgType());
        // The three replacement texts are nine characters long each; a new one should keep that
        // width.
        if (letter == "E")
            error->setMsgType("Error:   ");
        else if (letter == "W")
            error->setMsgType("Warning: ");
        else if (letter == "M")
            error->setMsgType("Message: ");
        error->setFields(std::move(fields));
        messages->Add(std::move(error));
    }
    return messages;
}

} // namespace quarnel::edits
