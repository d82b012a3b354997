#pragma once

#include "PlatformApi.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Outside libraries of plain exported functions, bound by name on first use.
// A library that cannot be loaded fails with run-time error 53 ("File not
// found") and a missing export with 453, both naming the file, so the
// caller's error handling can tell the user which component is missing.
namespace quarnel::dynlib {

// Where a library file is looked for: a name with a folder as given; a bare
// name first beside the module that holds `anchor` (where an installation
// puts the program and its libraries together), then as the dynamic loader
// searches, then at `buildPath` when one is given (where the build left it).
// The loader's own search alone is not enough: a loader wrapped by a
// sanitizer searches for the wrapper.
QUARNEL_PLATFORM_API std::vector<std::string> candidates(const std::string& file, const void* anchor,
                                                         const std::string& buildPath = {});

// The first candidate that loads; the module stays loaded for the process.
// Fails with ComError 53 (source `source`) naming `file` and the loader's reason.
QUARNEL_PLATFORM_API void* load(const std::vector<std::string>& candidates, const std::string& file,
                                const std::string& source);

// The address of an export; ComError 453 (source `source`) when it is missing.
QUARNEL_PLATFORM_API void* symbol(void* module, const char* name, const std::string& file, const std::string& source);

} // namespace quarnel::dynlib

namespace quarnel::dynlib {

// The table of one outside library's exports (`Api`, a struct of function
// pointers), bound on first use: the library file is loaded through
// `candidates` and `bindAll` fills the table from the module. Tests may name
// another file or swap in a table of their own.
template <typename Api>
class BoundLibrary {
public:
    using BindAll = Api (*)(void* module, const std::string& file);

    // `defaultFile` is the bare file name; `buildPath` where the build left it.
    BoundLibrary(std::string defaultFile, std::string buildPath, std::string source, const void* anchor, BindAll bindAll)
        : defaultFile_(std::move(defaultFile)), buildPath_(std::move(buildPath)), source_(std::move(source)),
          anchor_(anchor), bindAll_(bindAll), file_(defaultFile_)
    {
    }

    // The bound table; ComError 53 when the library cannot be loaded, 453
    // when it lacks an export.
    const Api& api()
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (override_)
            return *override_;
        if (bound_)
            return *bound_;
        if (module_ == nullptr)
            module_ = load(candidates(file_, anchor_, file_ == defaultFile_ ? buildPath_ : std::string()), file_, source_);
        bound_ = bindAll_(module_, file_);
        return *bound_;
    }

    // Names the file to load (empty: the default) and forgets the binding.
    // The earlier module stays loaded: state inside it may still be referred
    // to, and unloading buys nothing in a test process.
    void setFile(const std::string& file)
    {
        std::lock_guard<std::mutex> guard(lock_);
        module_ = nullptr;
        bound_.reset();
        file_ = file.empty() ? defaultFile_ : file;
    }

    void setOverride(const Api& api)
    {
        std::lock_guard<std::mutex> guard(lock_);
        override_ = api;
    }

    void clearOverride()
    {
        std::lock_guard<std::mutex> guard(lock_);
        override_.reset();
    }

    // Binds one export into its slot of the table.
    template <typename F>
    static void bind(void* module, const std::string& file, const std::string& source, F& slot, const char* name)
    {
        slot = reinterpret_cast<F>(symbol(module, name, file, source));
    }

private:
    const std::string defaultFile_, buildPath_, source_;
    const void* anchor_;
    BindAll bindAll_;
    std::mutex lock_;
    std::string file_;
    void* module_ = nullptr;
    std::optional<Api> bound_;
    std::optional<Api> override_;
};

} // namespace quarnel::dynlib
