#include "EdSetRslt.h"

#include "DynamicLibrary.h"
#include "Ketrel32.h"

#include <array>

namespace quarnel::editruns {

namespace {

struct DebugApi {
    decltype(&::KZ_SetDebug) KZ_SetDebug = nullptr;
};

DebugApi bindDebug(void* module, const std::string& file)
{
    DebugApi a;
    dynlib::BoundLibrary<DebugApi>::bind(module, file, "Quarnel", a.KZ_SetDebug, "KZ_SetDebug");
    return a;
}

// Bound by name on the first call from the engine library the edits objects use.
const DebugApi& debugApi()
{
    static dynlib::BoundLibrary<DebugApi> b(KETREL_LIBRARY_NAME, KETREL_LIBRARY_BUILD_PATH, "Quarnel",
                                            reinterpret_cast<const void*>(&bindDebug), &bindDebug);
    return b.api();
}

} // namespace

std::vector<std::string> EdSetRsltLogic::choices() const
{
    std::vector<std::string> list{kNone, "*"};
    if (run_.gEditSet && run_.gEditSet->Edits())
        for (const auto& edit : *run_.gEditSet->Edits())
            list.push_back(edit->EditName());
    return list;
}

void EdSetRsltLogic::debugEditChanged(const std::string& text)
{
    if (run_.gEditSet)
        run_.gEditSet->setDebugEdit(text == kNone ? std::string() : text);
}

void EdSetRsltLogic::Close(const std::string& text)
{
    debugEditChanged(text);
    const std::string name = run_.gEditSet ? run_.gEditSet->DebugEdit() : std::string();
    std::array<char, kDebugPatternLength + 1> buffer{};
    name.copy(buffer.data(), kDebugPatternLength);
    debugApi().KZ_SetDebug(buffer.data());
}

} // namespace quarnel::editruns
