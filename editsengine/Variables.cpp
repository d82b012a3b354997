#include "Variables.h"

#include "AsciiCase.h"
#include "EditRunContext.h"
#include "EngineFrame.h"
#include "Failure.h"
#include "Interpreter.h"
#include "InterpreterState.h"
#include "MemoryTable.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace ketrel {
namespace {

constexpr int32_t kGrowth = 20;
// Far beyond any real edit (names are bounded by the logic's length and
// redeclaration reuses records); only runaway byte code gets here.
constexpr int32_t kMostVariables = 100'000;
// Largest array one declaration may ask for.
constexpr int64_t kLargestArray = 1 << 20;
// Array storage lives until the run ends (only a redeclaration renews it), so
// a function declaring arrays that is called in a loop adds up; past this the
// run is out of memory.
constexpr int64_t kMostArrayBytesPerRun = 64 << 20;
int64_t g_runArrayBytes = 0;
// Variable records compared per step of work.
constexpr int32_t kRecordsPerStep = 4;

struct Stack {
    int32_t handle = 0;
    int32_t capacity = 0;
};
Stack g_stack;
// The records and count live in KZi_Stack, where the inline look-ups read them.
KZi_VariableStackState& g_state = KZi_Stack;


std::string_view storedName(std::string_view name)
{
    return name.substr(0, std::min(name.size(), KZi_VariableNameLength));
}

// Names as the stack compares them (the stored 19 characters, letters
// without regard to case) numbered in the order they are first met, and for
// each number the topmost record of that name; each record keeps its
// number and the record of the same name below it (-1: none). So a name is
// found without walking the stack, and the walk's charge (the records above
// the one found) is told from where it lies.
class NameIndex {
public:
    // The number of a name, given one when new. Numbers stay valid while the
    // epoch stays; they are dealt afresh when the engine stops, or once there
    // are very many of them while no run holds any.
    int32_t numberOf(std::string_view name)
    {
        name = storedName(name);
        char folded[KZi_VariableNameLength] = {};
        for (std::size_t i = 0; i < name.size(); ++i)
            folded[i] = quarnel::ascii::upper(name[i]);
        const std::string_view key(folded, name.size());
        if (const auto it = numbers_.find(key); it != numbers_.end())
            return it->second;
        const auto n = static_cast<int32_t>(top_.size());
        numbers_.emplace(std::string(key), n);
        top_.push_back(-1);
        g_state.topmost = top_.data();
        return n;
    }
    void forgetNames()
    {
        numbers_.clear();
        top_.clear();
        g_state.topmost = top_.data();
        ++KZi_NameEpoch;
    }
    // Deals the numbers afresh when there are very many and no record holds one.
    void boundNames()
    {
        if (top_.size() > kMostNames)
            forgetNames();
    }

    int32_t topmost(int32_t number) const { return top_[static_cast<std::size_t>(number)]; }
    // Room for the numbers of `records` records (the stack's capacity): a
    // record pushed needs no check. What records not in use hold is never read.
    void makeRoom(std::size_t records)
    {
        if (records > number_.size()) {
            number_.resize(records);
            below_.resize(records);
        }
    }
    [[gnu::always_inline]] void push(int32_t record, int32_t number)
    {
        number_[static_cast<std::size_t>(record)] = number;
        below_[static_cast<std::size_t>(record)] = top_[static_cast<std::size_t>(number)];
        top_[static_cast<std::size_t>(number)] = record;
    }
    void pop(int32_t record)
    {
        top_[static_cast<std::size_t>(number_[static_cast<std::size_t>(record)])] = below_[static_cast<std::size_t>(record)];
    }
    // Record `record` (on the stack) takes another number: it leaves its old
    // name's chain and joins the new one's in its place by record order, as
    // if the records from it up had been taken off and put back.
    void renumber(int32_t record, int32_t number)
    {
        const auto r = static_cast<std::size_t>(record);
        const int32_t old = number_[r];
        if (old == number)
            return;
        int32_t* link = &top_[static_cast<std::size_t>(old)];
        while (*link != record)
            link = &below_[static_cast<std::size_t>(*link)];
        *link = below_[r];
        link = &top_[static_cast<std::size_t>(number)];
        while (*link > record)
            link = &below_[static_cast<std::size_t>(*link)];
        below_[r] = *link;
        *link = record;
        number_[r] = number;
    }

private:
    static constexpr std::size_t kMostNames = 1 << 16;
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, int32_t, Hash, std::equal_to<>> numbers_;
    std::vector<int32_t> top_;
    std::vector<int32_t> number_;
    std::vector<int32_t> below_;
};
NameIndex g_names;

// Drops the records from `count` on, the topmost first.
void popDownTo(int32_t count)
{
    for (int32_t i = g_state.count - 1; i >= count; --i)
        g_names.pop(i);
    g_state.count = std::max(count, 0);
}

void forgetStack()
{
    popDownTo(0);
    g_stack = Stack{};
    g_state.records = nullptr;
}
void forgetOnStop()
{
    forgetStack();
    g_names.forgetNames();
}
KZi_HookRegistrar stopVariables(KZi_Phase::Stop, KZi_ORDER_INTERPRETER, &forgetOnStop);

// The index of the topmost record numbered `number` (-1: none), with the
// charge of the walk down to it.
int32_t findNumbered(int32_t number, bool mustExist)
{
    const int32_t i = g_names.topmost(number);
    // The search is work of the run: logic that declares many thousands of
    // variables pays for every look-up among them.
    KZi_ChargeSteps((g_state.count - (i >= 0 ? i : 0)) / kRecordsPerStep);
    if (i < 0 && mustExist)
        KZi_SyntaxError(4);
    return i;
}

void grow()
{
    if (g_stack.capacity >= kMostVariables)
        KZi_SyntaxError(16);
    const int32_t capacity = g_stack.capacity + kGrowth;
    const int64_t bytes = static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(KZi_Variable));
    int32_t handle = g_stack.handle;
    const int32_t code = KZi_Catch([&] {
        handle = handle == 0 ? KZi_alloc(KZi_Class::Engine, KZi_InterpTag::VariableStack, false, bytes)
                             : KZi_Resize(handle, KZi_Class::Engine, KZi_InterpTag::VariableStack, false, bytes);
        return 0;
    });
    if (code != 0 || handle == 0) {
        // A refused resize has released the old stack with it.
        forgetStack();
        KZi_SyntaxError(16);
    }
    g_names.makeRoom(static_cast<std::size_t>(capacity));
    g_stack.handle = handle;
    g_stack.capacity = capacity;
    g_state.records = KZi_As<KZi_Variable>(handle);
}

// The stored name (at most 19 characters) written over the whole of a
// record's name field, NUL-padded. Names are short and met for every
// declaration, so they are copied in a few overlapping fixed-size moves
// within the name's own bytes rather than by a call.
[[gnu::always_inline]] inline void storeName(char (&to)[sizeof(KZi_Variable::name)], std::string_view name)
{
    static_assert(sizeof(KZi_Variable::name) == 20 && KZi_VariableNameLength == 19);
    name = storedName(name);
    char out[20] = {};
    const char* from = name.data();
    const std::size_t n = name.size();
    if (n >= 8) {
        std::memcpy(out, from, 8);
        if (n > 16)
            std::memcpy(out + 8, from + 8, 8);
        std::memcpy(out + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, from, 4);
        std::memcpy(out + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        out[0] = from[0];
        out[n / 2] = from[n / 2];
        out[n - 1] = from[n - 1];
    }
    std::memcpy(to, out, sizeof out);
}

[[gnu::always_inline]] inline void fill(KZi_Variable& v, std::string_view name, int32_t type, int32_t size, int32_t value)
{
    storeName(v.name, name);
    v.type = type;
    v.size = size;
    v.value = value;
}

int32_t allocate(uint32_t ownerClass, int32_t tag, int64_t bytes)
{
    int32_t handle = 0;
    const int32_t code = KZi_Catch([&] {
        handle = KZi_alloc(ownerClass, tag, false, std::max<int64_t>(bytes, 1));
        return 0;
    });
    if (code != 0 || handle == 0)
        KZi_SyntaxError(20);
    return handle;
}

} // namespace

void KZi_ClearVariables()
{
    popDownTo(0);
    g_names.boundNames();
    g_runArrayBytes = 0;
}


void KZi_TruncateVariables(int32_t count)
{
    if (count >= 0 && count < g_state.count)
        popDownTo(count);
}

KZi_VariableStackState KZi_Stack;
uint32_t KZi_NameEpoch = 1;

int32_t KZi_VariableName::numberName() const
{
    id_ = g_names.numberOf(name_);
    epoch_ = KZi_NameEpoch;
    return id_;
}

void KZi_NoSuchVariable() { KZi_SyntaxError(4); }

KZi_Variable* KZi_FindVariable(std::string_view name, bool mustExist)
{
    const int32_t i = findNumbered(g_names.numberOf(name), mustExist);
    return i >= 0 ? &g_state.records[i] : nullptr;
}

KZi_Variable* KZi_FindVariable(const KZi_VariableName& name, bool mustExist)
{
    const int32_t i = findNumbered(name.id(), mustExist);
    return i >= 0 ? &g_state.records[i] : nullptr;
}


namespace {

[[gnu::always_inline]] inline KZi_Variable* push(int32_t number, std::string_view name, int32_t type, int32_t size,
                                                 int32_t value)
{
    if (g_state.count >= g_stack.capacity)
        grow();
    const int32_t i = g_state.count++;
    KZi_Variable& v = g_state.records[i];
    fill(v, name, type, size, value);
    g_names.push(i, number);
    return &v;
}

[[gnu::always_inline]] inline KZi_Variable* declare(int32_t number, std::string_view name, int32_t type, int32_t size,
                                                    int32_t value)
{
    const int32_t i = findNumbered(number, false);
    if (i < 0)
        return push(number, name, type, size, value);
    // The same name, perhaps spelt otherwise: the record keeps its number.
    KZi_Variable& existing = g_state.records[i];
    if (existing.type & KZi_VarType::Array)
        KZi_ReleaseArrayStorage(existing.value);
    fill(existing, name, type, size, value);
    return &existing;
}

} // namespace

KZi_Variable* KZi_PushVariable(std::string_view name, int32_t type, int32_t size, int32_t value)
{
    return push(g_names.numberOf(name), name, type, size, value);
}

KZi_Variable* KZi_PushVariable(const KZi_VariableName& name, int32_t type, int32_t size, int32_t value)
{
    return push(name.id(), name.text(), type, size, value);
}

void KZi_PushArguments(const int32_t* arguments, int32_t count)
{
    // Numbered once, not per call.
    static const KZi_VariableName unnamed{std::string_view{}};
    const int32_t number = unnamed.id();
    for (int32_t i = count - 1; i >= 0; --i)
        push(number, std::string_view{}, KZi_VarType::Unnamed, 0, arguments[i]);
}

KZi_Variable* KZi_DeclareVariable(std::string_view name, int32_t type, int32_t size, int32_t value)
{
    return declare(g_names.numberOf(name), name, type, size, value);
}

KZi_Variable* KZi_DeclareVariable(const KZi_VariableName& name, int32_t type, int32_t size, int32_t value)
{
    return declare(name.id(), name.text(), type, size, value);
}

namespace {

// Record `index` named `name` (numbered `number`).
void nameRecord(int32_t index, int32_t number, std::string_view name, int32_t type)
{
    if (index < 0 || index >= g_state.count)
        return;
    // Every name's topmost record stays known.
    g_names.renumber(index, number);
    KZi_Variable& v = g_state.records[index];
    storeName(v.name, name);
    v.type = type;
}

} // namespace

void KZi_NameVariable(int32_t index, std::string_view name, int32_t type)
{
    if (index < 0 || index >= g_state.count)
        return;
    nameRecord(index, g_names.numberOf(name), name, type);
}

void KZi_NameVariable(int32_t index, const KZi_VariableName& name, int32_t type)
{
    if (index < 0 || index >= g_state.count)
        return;
    nameRecord(index, name.id(), name.text(), type);
}

int32_t KZi_ElementSize(int32_t type)
{
    static constexpr int32_t sizes[] = {0, 1, 2, 4, 4};
    const int32_t low = type & 0x0F;
    return low < 5 ? sizes[low] : 4;
}

int32_t KZi_NewArrayStorage(int32_t type, int32_t elements)
{
    const int64_t bytes = static_cast<int64_t>(elements) * KZi_ElementSize(type);
    if (elements < 0 || bytes > kLargestArray || g_runArrayBytes + bytes > kMostArrayBytesPerRun)
        KZi_SyntaxError(20);
    KZi_ChargeBytes(bytes);
    const int32_t value = KZi_TextValueOfBlock(allocate(KZi_Class::LogicWork, KZi_InterpTag::ArrayStorage, bytes));
    g_runArrayBytes += bytes;
    return value;
}

void KZi_ReleaseArrayStorage(int32_t value)
{
    const int32_t handle = value - KZi_TextValueBase;
    if (value > KZi_TextValueBase && handle < KZi_EntryCount() && KZi_TagOf(handle) == KZi_InterpTag::ArrayStorage) {
        g_runArrayBytes = std::max<int64_t>(g_runArrayBytes - KZi_SizeOf(handle), 0);
        KZi_Free(handle);
    }
}

char KZi_WorkTexts[3][KZi_WorkTextSize];

char* KZi_WorkTextBuffer(KZi_WorkText which) { return KZi_WorkTexts[static_cast<int32_t>(which) - 1]; }

int32_t KZi_WorkTextValue(KZi_WorkText which) { return KZi_TextValueBase - static_cast<int32_t>(which); }

std::string_view KZi_TextOf(int32_t value)
{
    KZi_TextRef ref;
    if (!KZi_ResolveText(value, ref))
        return {};
    const std::size_t length = strnlen(ref.data, static_cast<std::size_t>(ref.capacity));
    KZi_ChargeBytes(static_cast<int64_t>(length));
    return {ref.data, length};
}

int32_t KZi_NewTemporaryText(std::string_view text)
{
    KZi_InterpreterState& s = KZi_Interp();
    KZi_ChargeBytes(static_cast<int64_t>(text.size()));
    int32_t handle = 0;
    const int32_t code = KZi_Catch([&] {
        handle = KZi_AllocText(static_cast<uint32_t>(s.blockLevel), KZi_InterpTag::TemporaryText, text);
        return 0;
    });
    if (code != 0 || handle == 0)
        KZi_SyntaxError(20);
    s.highestTemporaryLevel = std::max(s.highestTemporaryLevel, s.blockLevel);
    return KZi_TextValueOfBlock(handle);
}

} // namespace ketrel
