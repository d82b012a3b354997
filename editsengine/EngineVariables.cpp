/*
 * Keeps named text variables for the host, with no store of its own: each variable is one block of
 * the memory handle table, so they all go when KZ_Init or KZ_Exit destroys that table. Names are
 * first brought to one canonical key; reads, writes and size queries then scan the table's blocks
 * for it. An array is no object either, just separate variables whose keys end in a bracketed
 * index. The exported calls turn host pointers into text, pass through the KZi_ functions and copy
 * results out.
 */
#include "EngineVariables.h"

#include "AsciiCase.h"
#include "Failure.h"
#include "Ketrel32.h"
#include "MemoryTable.h"
#include "TextFunctions.h"

#include <algorithm>
#include <cstring>

namespace ketrel {
namespace {

constexpr std::size_t kNameLength = 511;
constexpr std::size_t kElementNameLength = 75;

std::string_view trimName(std::string_view s)
{
    // The cut comes before the trimming, so leading blanks use up part of the 511 characters.
    s = s.substr(0, std::min(s.size(), kNameLength));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Leading blanks are part of a value and stay. A value of nothing but spaces and line ends becomes
// empty, which setByKey takes as a removal.
std::string_view trimValue(std::string_view s)
{
    s = s.substr(0, std::min(s.size(), KZi_EngineVarValueLength));
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string elementName(std::string_view name, int32_t index)
{
    // The name is cut first so that the index is kept whole. Names that agree in their first 75
    // characters therefore share their elements when reached by index.
    return std::string(name.substr(0, std::min(name.size(), kElementNameLength))) + "[" + std::to_string(index)
           + "]";
}

// The views point into the block itself and must not be used once its handle is freed.
struct Block {
    int32_t handle;
    std::string_view key;
    std::string_view value;
};

// Visits the variable blocks in table order until `visit` answers true.
template <class Visit>
bool forEachBlock(Visit&& visit)
{
    const int32_t highest = KZi_HighestInUse();
    for (int32_t h = 1; h <= highest; ++h) {
        if (KZi_ClassOf(h) != KZi_Class::InterfaceVariable || KZi_TagOf(h) != KZi_Tag::Variable)
            continue;
        const auto* data = static_cast<const char*>(KZi_Address(h));
        const auto size = static_cast<std::size_t>(std::max<int64_t>(KZi_SizeOf(h), 0));
        if (data == nullptr)
            continue;
        const std::size_t keyLength = strnlen(data, size);
        // Without a NUL in the block the key fills it; the clamp then leaves an empty value
        // instead of reading past the end.
        const std::size_t valueStart = std::min(keyLength + 1, size);
        const std::size_t valueLength = strnlen(data + valueStart, size - valueStart);
        if (visit(Block{h, {data, keyLength}, {data + valueStart, valueLength}}))
            return true;
    }
    return false;
}

int32_t getByKey(const std::string& key, std::string& value)
{
    value.clear();
    const bool found = forEachBlock([&](const Block& b) {
        if (b.key != key)
            return false;
        value.assign(b.value);
        return true;
    });
    return found ? 0 : KZ_ERR_VARIABLE_NOT_FOUND;
}

int32_t setByKey(const std::string& key, std::string_view value)
{
    value = trimValue(value);
    const std::string elementPrefix = key + "[";
    forEachBlock([&](const Block& b) {
        const bool hit = b.key == key || (value.empty() && b.key.substr(0, elementPrefix.size()) == elementPrefix);
        if (hit)
            KZi_Free(b.handle);
        // Stopping at the hit also keeps the walk away from views into the block just freed.
        return hit;
    });
    if (value.empty())
        return 0;
    // Two bytes more than the texts, for a NUL after each: RATE with value 12 takes 8 bytes, the
    // value starting at offset 5. The copies write neither NUL, so the byte after the key has to
    // be zero already for forEachBlock to split the two.
    const int32_t handle = KZi_alloc(KZi_Class::InterfaceVariable, KZi_Tag::Variable, false,
                                     static_cast<int64_t>(key.size() + value.size() + 2));
    auto* data = static_cast<char*>(KZi_Address(handle));
    std::memcpy(data, key.data(), key.size());
    std::memcpy(data + key.size() + 1, value.data(), value.size());
    return 0;
}

} // namespace

// Rebuilds the index from its number and drops whatever follows it, so "rate [5]" and "RATE[5]"
// both give RATE[5].
std::string KZi_EngineVarKey(std::string_view name)
{
    const std::size_t bracket = name.find('[');
    std::string key(trimName(name.substr(0, bracket)));
    if (bracket != std::string_view::npos)
        key.append("[").append(std::to_string(KZi_DecimalValue(name.substr(bracket + 1), kNameLength))).append("]");
    quarnel::ascii::upperInPlace(key);
    return key;
}

int32_t KZi_GetEngineVar(std::string_view name, std::string& value)
{
    return KZi_Catch([&] { return getByKey(KZi_EngineVarKey(name), value); });
}

int32_t KZi_GetEngineVarIndex(std::string_view name, int32_t index, std::string& value)
{
    return KZi_GetEngineVar(elementName(name, index), value);
}

// Answers the highest index in use, not the number of elements: with only RATE[2] and RATE[9] set,
// the size is 9. An index written in the name is ignored.
int32_t KZi_EngineVarSize(std::string_view name, int32_t& size)
{
    return KZi_Catch([&] {
        const std::string prefix = KZi_EngineVarKey(name.substr(0, name.find('['))) + "[";
        size = 0;
        bool any = false;
        forEachBlock([&](const Block& b) {
            if (b.key.substr(0, prefix.size()) == prefix) {
                any = true;
                size = std::max(size, KZi_DecimalValue(b.key.substr(prefix.size()), kNameLength));
            }
            // Blocks lie in no index order, so the walk has to see them all.
            return false;
        });
        return any ? 0 : KZ_ERR_NO_ELEMENT;
    });
}

int32_t KZi_SetEngineVar(std::string_view name, std::string_view value)
{
    return KZi_Catch([&] { return setByKey(KZi_EngineVarKey(name), value); });
}

int32_t KZi_SetEngineVarIndex(std::string_view name, std::string_view value, int32_t index)
{
    return KZi_SetEngineVar(elementName(name, index), value);
}

} // namespace ketrel

using namespace ketrel;

// A value goes out whole (at most 511 characters and its terminator), so a
// host's buffer of 512 bytes always holds it.
KZ_API int32_t KZ_GetVar(const char* name, char* value)
{
    return KZi_Guarded([&] {
        std::string v;
        const int32_t code = KZi_GetEngineVar(KZi_Text(name), v);
        // Done whatever the code, so that a variable not found gives the host an empty text, not
        // its buffer's old content.
        KZi_CopyOut(value, static_cast<int64_t>(KZi_EngineVarValueLength) + 1, v);
        return code;
    });
}

KZ_API int32_t KZ_GetVarIndex(const char* name, int32_t index, char* value)
{
    return KZi_Guarded([&] {
        std::string v;
        const int32_t code = KZi_GetEngineVarIndex(KZi_Text(name), index, v);
        KZi_CopyOut(value, static_cast<int64_t>(KZi_EngineVarValueLength) + 1, v);
        return code;
    });
}

KZ_API int32_t KZ_GetVarSize(const char* name, int32_t* size)
{
    return KZi_Guarded([&] {
        int32_t s = 0;
        const int32_t code = KZi_EngineVarSize(KZi_Text(name), s);
        if (size != nullptr)
            *size = s;
        return code;
    });
}

KZ_API int32_t KZ_SetVar(const char* name, const char* value)
{
    return KZi_Guarded([&] { return KZi_SetEngineVar(KZi_Text(name), KZi_Text(value)); });
}

// Here the index follows the value, while KZ_GetVarIndex takes it before the buffer.
KZ_API int32_t KZ_SetVarIndex(const char* name, const char* value, int32_t index)
{
    return KZi_Guarded([&] { return KZi_SetEngineVarIndex(KZi_Text(name), KZi_Text(value), index); });
}
