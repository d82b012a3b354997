/*
 * Offers the edits that can be debugged, notes the choice in the active edit set and passes it to
 * the engine on closing.
 */
#include "EdSetRslt.h"

#include "KetrelBinding.h"

#include <array>

namespace quarnel::editruns {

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
    // Zero-filled with one byte to spare, since copy adds no terminator: a 60-character name
    // reaches the engine as its first 50.
    std::array<char, kDebugPatternLength + 1> buffer{};
    name.copy(buffer.data(), kDebugPatternLength);
    edits::ketrel().KZ_SetDebug(buffer.data());
}

} // namespace quarnel::editruns
