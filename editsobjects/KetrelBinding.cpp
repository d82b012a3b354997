#include "KetrelBinding.h"

#include "ComError.h"
#include "VbHelpers.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <vector>

namespace quarnel::edits {

namespace {

constexpr int32_t kErrEntryPointMissing = 453;

struct Binding {
    std::mutex lock;
    std::string file = KETREL_LIBRARY_NAME;
    void* module = nullptr;
    std::optional<KetrelApi> bound;
    std::optional<KetrelApi> override;
};

Binding& binding()
{
    static Binding b;
    return b;
}

// Where the engine is looked for: a name with a folder as given; a bare
// name first beside this library (where an installation puts both), then
// as the dynamic loader searches, and for the engine built with this
// library, where the build left it. The loader's own search alone is not
// enough: a loader wrapped by a sanitizer searches for the wrapper.
std::vector<std::string> candidates(const std::string& file)
{
    if (file.find('/') != std::string::npos)
        return {file};
    std::vector<std::string> out;
    Dl_info self{};
    if (::dladdr(reinterpret_cast<const void*>(&candidates), &self) != 0 && self.dli_fname != nullptr) {
        const std::string here = self.dli_fname;
        const size_t slash = here.rfind('/');
        if (slash != std::string::npos)
            out.push_back(here.substr(0, slash + 1) + file);
    }
    out.push_back(file);
    if (file == KETREL_LIBRARY_NAME)
        out.push_back(KETREL_LIBRARY_BUILD_PATH);
    return out;
}

template <typename F>
void bindOne(void* module, const std::string& file, F& slot, const char* name)
{
    void* p = ::dlsym(module, name);
    if (p == nullptr)
        throw ComError(kErrEntryPointMissing, "vexEdits",
                       std::string("Can't find DLL entry point ") + name + " in " + file);
    slot = reinterpret_cast<F>(p);
}

KetrelApi bindAll(void* module, const std::string& file)
{
    KetrelApi a;
#define QUARNEL_BIND(fn) bindOne(module, file, a.fn, #fn)
    QUARNEL_BIND(KZ_Init);
    QUARNEL_BIND(KZ_Exit);
    QUARNEL_BIND(KZ_AllocRecord);
    QUARNEL_BIND(KZ_SetRecord);
    QUARNEL_BIND(KZ_UpdateRecord);
    QUARNEL_BIND(KZ_InitRecordLayout);
    QUARNEL_BIND(KZ_GetRecordLayoutInit);
    QUARNEL_BIND(KZ_GetRecordLayoutField);
    QUARNEL_BIND(KZ_RecordLayoutOptions);
    QUARNEL_BIND(KZ_FieldHandle);
    QUARNEL_BIND(KZ_FieldOptions);
    QUARNEL_BIND(KZ_GetEditSetCount);
    QUARNEL_BIND(KZ_GetEditSetName);
    QUARNEL_BIND(KZ_LoadEditSet);
    QUARNEL_BIND(KZ_FreeEditSet);
    QUARNEL_BIND(KZ_GetEditSetInfo);
    QUARNEL_BIND(KZ_GetEditInfoEx);
    QUARNEL_BIND(KZ_EditOptions);
    QUARNEL_BIND(KZ_ClearAllFlags);
    QUARNEL_BIND(KZ_RunBatch);
    QUARNEL_BIND(KZ_GetMessageCount);
    QUARNEL_BIND(KZ_GetEditSetHandle);
    QUARNEL_BIND(KZ_GetEditName);
    QUARNEL_BIND(KZ_GetMessageText);
    QUARNEL_BIND(KZ_GetEditCounts);
    QUARNEL_BIND(KZ_GetEditInfo);
#undef QUARNEL_BIND
    return a;
}

} // namespace

const KetrelApi& ketrel()
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    if (b.override)
        return *b.override;
    if (b.bound)
        return *b.bound;
    if (b.module == nullptr) {
        std::string why;
        for (const std::string& candidate : candidates(b.file)) {
            b.module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (b.module != nullptr)
                break;
            if (const char* e = ::dlerror(); e != nullptr && why.empty())
                why = e;
        }
        if (b.module == nullptr)
            throw ComError(vb::ErrFileNotFound, "vexEdits",
                           vb::errorDescription(vb::ErrFileNotFound) + ": " + b.file + (why.empty() ? "" : " (" + why + ")"));
    }
    b.bound = bindAll(b.module, b.file);
    return *b.bound;
}

void setKetrelLibrary(const std::string& file)
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    // The earlier module stays loaded: engine state inside it may still be
    // referred to, and unloading buys nothing in a test process.
    b.module = nullptr;
    b.bound.reset();
    b.file = file.empty() ? std::string(KETREL_LIBRARY_NAME) : file;
}

void overrideKetrel(const KetrelApi& api)
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    b.override = api;
}

void clearKetrelOverride()
{
    Binding& b = binding();
    std::lock_guard<std::mutex> guard(b.lock);
    b.override.reset();
}

} // namespace quarnel::edits
