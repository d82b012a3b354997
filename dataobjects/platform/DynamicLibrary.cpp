/*
 * Turns a library's file name into the address of an export: the paths from candidates go to load,
 * and the handle it returns goes to symbol. Either lookup failing ends in a ComError.
 */
#include "DynamicLibrary.h"

#include "ComError.h"
#include "VbHelpers.h"

#include <dlfcn.h>

namespace quarnel::dynlib {

namespace {
constexpr int32_t kErrEntryPointMissing = 453;
}

std::vector<std::string> candidates(const std::string& file, const void* anchor, const std::string& buildPath)
{
    if (file.find('/') != std::string::npos)
        return {file};
    std::vector<std::string> out;
    Dl_info self{};
    if (anchor != nullptr && ::dladdr(anchor, &self) != 0 && self.dli_fname != nullptr) {
        const std::string here = self.dli_fname;
        const size_t slash = here.rfind('/');
        // Cutting after the last slash makes /opt/app/libhost.so yield /opt/app/ plus the file
        // name.
        if (slash != std::string::npos)
            out.push_back(here.substr(0, slash + 1) + file);
    }
    out.push_back(file);
    if (!buildPath.empty())
        out.push_back(buildPath);
    return out;
}

void* load(const std::vector<std::string>& candidates, const std::string& file, const std::string& source)
{
    std::string why;
    for (const std::string& candidate : candidates) {
        // RTLD_NOW resolves undefined functions here, so an unmet dependency fails this candidate
        // instead of a later call.
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
        // Keeps the first candidate's reason; later failures do not replace it in the error text.
        if (const char* e = ::dlerror(); e != nullptr && why.empty())
            why = e;
    }
    throw ComError(vb::ErrFileNotFound, source,
                   vb::errorDescription(vb::ErrFileNotFound) + ": " + file + (why.empty() ? "" : " (" + why + ")"));
}

void* symbol(void* module, const char* name, const std::string& file, const std::string& source)
{
    void* p = ::dlsym(module, name);
    if (p == nullptr)
        throw ComError(kErrEntryPointMissing, source, std::string("Can't find DLL entry point ") + name + " in " + file);
    return p;
}

} // namespace quarnel::dynlib
