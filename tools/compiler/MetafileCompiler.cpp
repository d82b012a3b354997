#include "MetafileCompiler.h"

namespace quarnel::editc {
namespace {

bool sameNameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

FieldDictionary dictionaryOf(const std::vector<metafile::DataItem>& items)
{
    FieldDictionary d;
    // The dictionary refers to the caller's items, which outlive the compile.
    const auto* list = &items;
    d.localOf = [list](std::string_view sName) -> std::optional<long> {
        const metafile::DataItem* caseBlind = nullptr;
        for (const auto& item : *list) {
            if (item.sName == sName)
                return item.localNum;
            if (caseBlind == nullptr && sameNameIgnoringCase(item.sName, sName))
                caseBlind = &item;
        }
        if (caseBlind != nullptr)
            return caseBlind->localNum;
        return std::nullopt;
    };
    d.knowsLocal = [list](long localNum) {
        for (const auto& item : *list)
            if (item.localNum == localNum)
                return true;
        return false;
    };
    return d;
}

metafile::LogicCompiler metafileLogicCompiler()
{
    return [](const metafile::LogicCompileRequest& request) {
        const CompiledEdit compiled = compileEditLogic(request.source, dictionaryOf(request.items));
        return metafile::CompiledLogic{compiled.byteCode, compiled.fields};
    };
}

void installMetafileLogicCompiler()
{
    metafile::setDefaultLogicCompiler(metafileLogicCompiler());
}

} // namespace quarnel::editc
