/*
 * Keeps the decoded tokens of one logic: slots_ maps each byte position to an entry of tokens_, so
 * a look-up costs two index steps, and rebinding drops the tokens, code lists and compiled form
 * together.
 */
#include "DecodedLogic.h"

namespace ketrel {

void KZi_DecodedLogic::bind(std::string_view logic)
{
    if (logic.data() == data_ && logic.size() == length_)
        return;
    rebind(logic);
}

void KZi_DecodedLogic::rebind(std::string_view logic)
{
    data_ = logic.data();
    length_ = logic.size();
    // One slot more than there are bytes, so a token read at the very end of the logic can be kept
    // too.
    slots_.assign(logic.size() + 1, 0);
    tokens_.clear();
    codeLists_.clear();
    compiled_.reset();
}

const KZi_CodeList& KZi_DecodedLogic::codeList(int32_t& slot, std::string_view text)
{
    if (slot < 0) {
        codeLists_.emplace_back(text);
        slot = static_cast<int32_t>(codeLists_.size() - 1);
    }
    return codeLists_[static_cast<std::size_t>(slot)];
}

const KZi_DecodedToken* KZi_DecodedLogic::enter(std::size_t position, const KZi_DecodedToken& token)
{
    if (position >= slots_.size())
        return nullptr;
    if (slots_[position] == 0) {
        tokens_.push_back(token);
        slots_[position] = static_cast<int32_t>(tokens_.size());
    }
    return at(position);
}

} // namespace ketrel
