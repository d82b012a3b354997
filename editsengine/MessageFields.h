#pragma once

// What the message builder reads of the metafile and the bound records: the
// template of a message number and the fields of a message frame.

#include "EditRunContext.h"
#include "MessageTemplate.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ketrel {

// The template of message `number` from _RE_ERMS (the row's text after its
// four-character number); false when the table has no such row. `tmpl`
// views either the copy kept since the first message that needed it (it
// lasts until the engine stops or resets) or `read`, where it was read anew.
bool KZi_MessageTemplate(int32_t number, std::string_view& tmpl, std::string& read);

// Resolves the frame's fields on first use: position n is the field that
// carries the frame's n-th LocalNum (a primary layout's field preferred).
class KZi_MessageFieldCache {
public:
    explicit KZi_MessageFieldCache(const KZi_MessageFrame& frame) : frame_(frame) {}
    // The field resolved (null: none), kept as long as the cache: each
    // placeholder of a message reads it where it is kept, without a copy.
    const KZi_MessageField* at(int32_t position);

private:
    using Resolved = std::pair<int32_t, std::optional<KZi_MessageField>>;
    const KZi_MessageFrame& frame_;
    // Only the positions a template names are resolved, mostly a few, so
    // they are kept in a short list rather than in 99 slots built and
    // destroyed with every message: the first few in place, any more after
    // (where they stay put).
    static constexpr std::size_t kInPlace = 4;
    std::array<Resolved, kInPlace> first_{};
    std::size_t used_ = 0;
    std::deque<Resolved> more_;
};

// The field a message shows for a LocalNum; none for 0 or a LocalNum that no
// bound layout carries.
std::optional<KZi_MessageField> KZi_MessageFieldFor(int32_t localNum);

} // namespace ketrel
