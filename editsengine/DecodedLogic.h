#pragma once

// The decoded form of one edit's byte code: every token the reader has met,
// kept by the position its reading started at (its first byte, or the first
// of the newlines before it), with its operands already parsed
// (the value of a number, the signed LocalNum of a field reference, the
// index of a call, the skip distance of a block keyword, the position after
// the token). The reader fills it as the logic runs and afterwards reads a
// token by one look-up instead of decoding its text again.
//
// It is a cache and never the source of truth: positions stay byte offsets
// of the stored logic, so jumps, put-backs, line numbers and rendering work
// on the byte code exactly as before. A token is entered only once it has
// been read without fault; a damaged token is decoded (and fails) again
// each time the run reaches it, at the same moment as it always did, and a
// branch that a record never reaches is never decoded at all.
//
// Ownership: a loaded edit set keeps one decoded form per preloaded edit
// until the set is freed; other logic (compiled edits run from the metafile,
// tests) runs on the interpreter's scratch form, emptied at every run.

#include "ByteCode.h"
#include "TextFunctions.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

namespace ketrel {

class KZi_CompiledLogic;

struct KZi_DecodedToken {
    KZi_TokenClass tokenClass = KZi_TokenClass::None;
    int32_t value = 0;
    uint32_t textStart = 0;   // of the token's text in the logic
    uint32_t textLength = 0;
    uint32_t start = 0;       // its first byte (after the newlines before it)
    uint32_t next = 0;        // position after the token
    // Number: its value; field: the signed LocalNum; block keyword: the skip
    // distance, -1 when its digits are not all digits; M and m: the index.
    int32_t operand = 0;
    // Field: the entry KZi_FieldByLocalPrimary answered, while the field
    // look-up generation it was found in lasts (0: not yet looked up).
    mutable int32_t fieldIndex = -1;
    mutable uint64_t fieldGeneration = 0;
    // String constant read as inlist's list: its read form in the decoded
    // logic (-1: not yet read).
    mutable int32_t codeList = -1;
};

class KZi_DecodedLogic {
public:
    // Binds the form to `logic`; a form bound to other bytes is emptied.
    void bind(std::string_view logic);
    // Binds the form to `logic` and empties it (bytes at an address may
    // change between runs).
    void rebind(std::string_view logic);
    // Whether the form is bound to exactly these bytes.
    bool boundTo(std::string_view logic) const { return logic.data() == data_ && logic.size() == length_; }

    // The token decoded at `position`, null when none is yet.
    const KZi_DecodedToken* at(std::size_t position) const
    {
        const int32_t slot = position < slots_.size() ? slots_[position] : 0;
        return slot > 0 ? &tokens_[static_cast<std::size_t>(slot - 1)] : nullptr;
    }

    // Keeps the token read at `position`; answers the kept copy (null when
    // the position lies outside the logic).
    const KZi_DecodedToken* enter(std::size_t position, const KZi_DecodedToken& token);

    // Tokens decoded so far (for tests).
    std::size_t size() const { return tokens_.size(); }

    // The compiled form of the bound logic (CompiledLogic.h), made on first
    // use and kept until the form is bound to other bytes.
    KZi_CompiledLogic& compiled();

    // The list of codes that the string constant `token` (of this form, with
    // the text `text`) holds, read on first use and kept with the form.
    const KZi_CodeList& codeList(const KZi_DecodedToken& token, std::string_view text) { return codeList(token.codeList, text); }
    // The same, with the list's place kept in `slot` (-1: not yet read).
    const KZi_CodeList& codeList(int32_t& slot, std::string_view text);

private:
    const char* data_ = nullptr;
    std::size_t length_ = 0;
    std::vector<int32_t> slots_;  // per byte position: 1 + index into tokens_, 0 for none
    std::vector<KZi_DecodedToken> tokens_;
    std::deque<KZi_CodeList> codeLists_;  // a deque: a list stays put while others are added
    std::shared_ptr<KZi_CompiledLogic> compiled_;
};

} // namespace ketrel
