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
    int32_t count = 0;
    int32_t capacity = 0;
    KZi_Variable* records = nullptr;
};
Stack g_stack;

char g_workTexts[3][KZi_WorkTextSize];

void forgetStack() { g_stack = Stack{}; }
KZi_HookRegistrar stopVariables(KZi_Phase::Stop, KZi_ORDER_INTERPRETER, &forgetStack);

std::string_view storedName(std::string_view name)
{
    return name.substr(0, std::min(name.size(), KZi_VariableNameLength));
}

bool sameName(const KZi_Variable& v, std::string_view name)
{
    // Letters of two cases differ in bit 0x20 only: first characters that
    // differ elsewhere make other names.
    if (!name.empty() && ((v.name[0] ^ name[0]) & ~0x20) != 0)
        return false;
    name = storedName(name);
    // A record's name is NUL-padded to its end (fill, and parameters named
    // alike), and a wanted name is at most 19 characters: a name the record
    // does not end after has another length, and one spelt as declared (with
    // no NUL at its end) matches at once.
    const std::size_t n = name.size();
    if (v.name[n] != '\0')
        return false;
    if (n > 0 && name.back() != '\0' && std::memcmp(v.name, name.data(), n) == 0)
        return true;
    const std::size_t length = strnlen(v.name, sizeof v.name);
    if (length != name.size())
        return false;
    // Logic mostly spells a name as it was declared.
    if (length == 0 || std::memcmp(v.name, name.data(), length) == 0)
        return true;
    for (std::size_t i = 0; i < length; ++i)
        if (quarnel::ascii::upper(v.name[i]) != quarnel::ascii::upper(name[i]))
            return false;
    return true;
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
    g_stack.handle = handle;
    g_stack.capacity = capacity;
    g_stack.records = KZi_As<KZi_Variable>(handle);
}

void fill(KZi_Variable& v, std::string_view name, int32_t type, int32_t size, int32_t value)
{
    std::memset(v.name, 0, sizeof v.name);
    name = storedName(name);
    if (!name.empty())
        std::memcpy(v.name, name.data(), name.size());
    v.type = type;
    v.size = size;
    v.value = value;
}

bool isTextBlockTag(int32_t tag)
{
    return tag == KZi_InterpTag::ArrayStorage || tag == KZi_InterpTag::TemporaryText
           || tag == KZi_Tag::TableColumnValue;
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
    g_stack.count = 0;
    g_runArrayBytes = 0;
}

int32_t KZi_VariableCount() { return g_stack.count; }

KZi_Variable* KZi_VariableAt(int32_t index)
{
    return (index >= 0 && index < g_stack.count) ? &g_stack.records[index] : nullptr;
}

void KZi_TruncateVariables(int32_t count)
{
    if (count >= 0 && count < g_stack.count)
        g_stack.count = count;
}

KZi_Variable* KZi_FindVariable(std::string_view name, bool mustExist)
{
    // The search is work of the run: logic that declares many thousands of
    // variables pays for every look-up among them.
    for (int32_t i = g_stack.count - 1; i >= 0; --i) {
        if (sameName(g_stack.records[i], name)) {
            KZi_ChargeSteps((g_stack.count - i) / kRecordsPerStep);
            return &g_stack.records[i];
        }
    }
    KZi_ChargeSteps(g_stack.count / kRecordsPerStep);
    if (mustExist)
        KZi_SyntaxError(4);
    return nullptr;
}

KZi_Variable* KZi_PushVariable(std::string_view name, int32_t type, int32_t size, int32_t value)
{
    if (g_stack.count >= g_stack.capacity)
        grow();
    KZi_Variable& v = g_stack.records[g_stack.count++];
    fill(v, name, type, size, value);
    return &v;
}

KZi_Variable* KZi_DeclareVariable(std::string_view name, int32_t type, int32_t size, int32_t value)
{
    if (KZi_Variable* existing = KZi_FindVariable(name, false)) {
        if (existing->type & KZi_VarType::Array)
            KZi_ReleaseArrayStorage(existing->value);
        fill(*existing, name, type, size, value);
        return existing;
    }
    return KZi_PushVariable(name, type, size, value);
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

char* KZi_WorkTextBuffer(KZi_WorkText which) { return g_workTexts[static_cast<int32_t>(which) - 1]; }

int32_t KZi_WorkTextValue(KZi_WorkText which) { return KZi_TextValueBase - static_cast<int32_t>(which); }

int32_t KZi_TextValueOfBlock(int32_t memoryHandle) { return KZi_TextValueBase + memoryHandle; }

bool KZi_ResolveText(int32_t value, KZi_TextRef& out)
{
    out = {};
    if (value <= KZi_TextValueBase) {
        const int64_t work = int64_t{KZi_TextValueBase} - value;
        if (work < 1 || work > 3)
            return false;
        out.data = g_workTexts[work - 1];
        out.capacity = static_cast<int32_t>(KZi_WorkTextSize);
        return true;
    }
    const int32_t handle = value - KZi_TextValueBase;
    if (handle >= KZi_EntryCount() || !isTextBlockTag(KZi_TagOf(handle)))
        return false;
    auto* data = static_cast<char*>(KZi_Address(handle));
    if (data == nullptr)
        return false;
    out.data = data;
    out.capacity = static_cast<int32_t>(std::min<int64_t>(KZi_SizeOf(handle), INT32_MAX));
    return true;
}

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
    const int32_t handle =
        allocate(static_cast<uint32_t>(s.blockLevel), KZi_InterpTag::TemporaryText,
                 static_cast<int64_t>(text.size()) + 1);
    s.highestTemporaryLevel = std::max(s.highestTemporaryLevel, s.blockLevel);
    auto* data = static_cast<char*>(KZi_Address(handle));
    if (!text.empty())
        std::memcpy(data, text.data(), text.size());
    data[text.size()] = '\0';
    return KZi_TextValueOfBlock(handle);
}

} // namespace ketrel
