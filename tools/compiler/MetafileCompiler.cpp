/*
 * Adapts the edit compiler to the metafile writer's callback: the data items of a request become a
 * field dictionary for compileEditLogic, and the byte code and fields it returns are handed back
 * in the writer's own type.
 */
#include "MetafileCompiler.h"

#include "AsciiCase.h"
#include "EditLexer.h"

namespace quarnel::editc {

FieldDictionary dictionaryOf(const std::vector<metafile::DataItem>& items)
{
    FieldDictionary d;
    // The dictionary refers to the caller's items, which outlive the compile.
    const auto* list = &items;
    d.localOf = [list](std::string_view sName) -> std::optional<long> {
        const metafile::DataItem* caseBlind = nullptr;
        // An exact match anywhere in the list beats an earlier one that differs in case: with
        // items SEX and Sex, a search for Sex finds the second. The first case-blind match counts
        // only after the whole scan.
        for (const auto& item : *list) {
            if (item.sName == sName)
                return item.localNum;
            if (caseBlind == nullptr && quarnel::ascii::equalsNoCase(item.sName, sName))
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
