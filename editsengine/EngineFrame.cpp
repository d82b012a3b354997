#include "EngineFrame.h"

#include "AsciiCase.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "Metafile.h"

#include "Clock.h"
#include "MessageBox.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace ketrel {

int32_t KZi_InterpreterRunning = 0;

namespace {

struct Hook {
    KZi_Phase phase;
    int order;
    KZi_Hook hook;
};

// Filled by the registrars of every unit before main; a function-local
// object, so that registration order across files does not matter.
std::vector<Hook>& hooks()
{
    static std::vector<Hook> all;
    return all;
}

void runHooks(KZi_Phase phase)
{
    std::vector<Hook> selected;
    for (const Hook& h : hooks())
        if (h.phase == phase)
            selected.push_back(h);
    std::stable_sort(selected.begin(), selected.end(), [](const Hook& a, const Hook& b) { return a.order < b.order; });
    for (const Hook& h : selected)
        h.hook();
}

int32_t today = 0;
int32_t fieldTableSize = 0;
bool hasMetafile = false;

int32_t localToday()
{
    std::time_t now = std::chrono::system_clock::to_time_t(quarnel::clock().now());
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

bool equalsNoCase(const char* text, const char* word)
{
    return text && quarnel::ascii::equalsNoCase(text, word);
}

// Everything of an earlier start goes: its objects, its metafile, the state
// that refers to them.
void stopEngine()
{
    KZi_DestroyTable();
    KZi_CloseMetafile();
    KZi_ForgetDirectory();
    hasMetafile = false;
    fieldTableSize = 0;
    KZi_InterpreterRunning = 0;
    runHooks(KZi_Phase::Stop);
}

void openMetafile(const char* path, char* version)
{
    std::string file = path ? path : "";
    if (!KZi_OpenMetafile(file))
        KZi_FailF(KZ_ERR_OPEN_METAFILE, "Couldn't open metafile: %s\n", file.c_str());
    hasMetafile = true;

    char stored[5] = {0, 0, 0, 0, 0};
    // A file too short to hold the version is not a metafile of ours; it
    // reports as a wrong version, with what could be read.
    if (!KZi_Seek(41) || !KZi_Read(stored, 4)) {
        int64_t size = KZi_MetafileSize();
        if (size > 41) {
            KZi_Seek(41);
            KZi_Read(stored, static_cast<size_t>(std::min<int64_t>(size - 41, 4)));
        }
    }
    std::string fileVersion(stored);
    if (fileVersion == "0.23")
        fileVersion = KZi_METAFILE_VERSION;
    if (fileVersion != KZi_METAFILE_VERSION)
        KZi_FailF(KZ_ERR_VERSION, "Error: RMF Version is %s, Edits Engine is %s\n", fileVersion.c_str(),
                  KZi_METAFILE_VERSION);
    if (version)
        KZi_CopyOut(version, 5, fileVersion);

    KZi_ReadDirectory();
    KZi_FindEngineTables();
    fieldTableSize = KZi_Tables().buff.recordCount;
}

int32_t initialise(const char* path, char* version)
{
    today = localToday();

    stopEngine();
    KZi_CreateTable(8000);
    runHooks(KZi_Phase::Reset);

    if (equalsNoCase(path, "NONE") && equalsNoCase(version, "NONE"))
        fieldTableSize = KZi_MIN_FIELD_TABLE;
    else
        openMetafile(path, version);

    fieldTableSize = std::max(fieldTableSize, KZi_MIN_FIELD_TABLE);
    runHooks(KZi_Phase::Start);
    KZi_ForgetPosition();
    return KZ_OK;
}

} // namespace

KZi_HookRegistrar::KZi_HookRegistrar(KZi_Phase phase, int order, KZi_Hook hook)
{
    hooks().push_back(Hook{phase, order, hook});
}

int32_t KZi_Today()
{
    return today;
}

int32_t KZi_FieldTableSize()
{
    return fieldTableSize;
}

bool KZi_HasMetafile()
{
    return hasMetafile;
}

} // namespace ketrel

using namespace ketrel;

KZ_API int32_t KZ_Init(const char* metafilePath, char* version)
{
    int32_t code;
    try {
        return initialise(metafilePath, version);
    } catch (const KZi_Failure& f) {
        code = f.code;
    } catch (const std::bad_alloc&) {
        KZi_SetErrorText("Failed: Out of memory\n");
        code = KZ_ERR_NO_MEMORY;
    } catch (...) {
        KZi_SetErrorText("Internal error\n");
        code = -1;
    }
    // A failed start keeps no metafile: nothing may read a file whose
    // directory was refused.
    KZi_CloseMetafile();
    KZi_ForgetDirectory();
    hasMetafile = false;

    char caption[64];
    std::snprintf(caption, sizeof caption, "Longjmp back, value=%i\n", code);
    try {
        quarnel::showMessageBox(KZi_ErrorText(), std::string(caption), quarnel::MsgButtons::OKCancel);
    } catch (...) {
        // The box is a courtesy; the code is the answer.
    }
    return code;
}

KZ_API int32_t KZ_Exit(void)
{
    return KZi_Guarded([] {
        bool closed = KZi_CloseMetafile();
        hasMetafile = false;
        if (!closed)
            KZi_Fail(KZ_ERR_CLOSE_METAFILE, "** Error Closing MetaFile\n");
        KZi_FreeClass(KZi_Class::Engine);
        KZi_FreeClass(KZi_Class::InterfaceVariable);
        KZi_FreeClass(KZi_Class::Above200);
        stopEngine();
        return KZ_OK;
    });
}
