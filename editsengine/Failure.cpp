/*
 * Raises failures as C++ exceptions and turns them into results at the export boundary. KZi_Fail
 * stores a message if given one, then throws. The two export runners check the started state,
 * settle due edit marks, run the body through its thunk and catch what it throws; exceptions of
 * other types go through foreignFailure, which also replaces the message.
 */
#include "Failure.h"

#include "FieldTable.h"
#include "MemoryTable.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace ketrel {

namespace {
std::string errorText;
}

void KZi_Fail(int32_t code)
{
    throw KZi_Failure{code};
}

void KZi_Fail(int32_t code, std::string message)
{
    errorText = std::move(message);
    throw KZi_Failure{code};
}

void KZi_FailF(int32_t code, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring call uses up its argument list, so it gets a copy and the second call the
    // original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
    KZi_Fail(code, std::move(message));
}

const std::string& KZi_ErrorText()
{
    return errorText;
}

void KZi_SetErrorText(std::string text)
{
    errorText = std::move(text);
}

bool KZi_IsStarted()
{
    return KZi_StartedGuard() == KZi_TABLE_HANDLE;
}

namespace detail {

namespace {

// What an exception that is not an engine failure becomes. The standard
// library reports exhausted memory as bad_alloc: that is the engine's
// out-of-memory code without a tag. Anything else is a fault of the engine
// itself; it must still not cross the export.
int32_t foreignFailure()
{
    try {
        // Rethrows the exception being handled, so this may be called only from inside a catch
        // block.
        throw;
    } catch (const std::bad_alloc&) {
        errorText = "Failed: Out of memory\n";
        return KZ_ERR_NO_MEMORY;
    } catch (const std::exception& e) {
        errorText = std::string("Internal error: ") + e.what() + "\n";
        return -1;
    } catch (...) {
        errorText = "Internal error\n";
        return -1;
    }
}

} // namespace

int32_t runExport(int32_t notStarted, KZi_OnFailure onFailure, ExportThunk thunk, void* body, bool settleMarks)
{
    if (!KZi_IsStarted())
        return notStarted;
    int32_t code;
    try {
        // Runs inside the try, so a failure while settling also becomes a result code.
        if (settleMarks)
            KZi_SettleEditMarks();
        return thunk(body);
    } catch (const KZi_Failure& f) {
        code = f.code;
    } catch (...) {
        code = foreignFailure();
    }
    switch (onFailure) {
    case KZi_OnFailure::ReturnNegated:
        // A foreign failure's -1 comes out as 1 here.
        return -code;
    case KZi_OnFailure::ReturnMinusOne:
        return -1;
    case KZi_OnFailure::ReturnCode:
        break;
    }
    return code;
}

char* runPointerExport(char* (*thunk)(void* body), void* body)
{
    if (!KZi_IsStarted())
        return nullptr;
    try {
        KZi_SettleEditMarks();
        return thunk(body);
    } catch (const KZi_Failure&) {
        return nullptr;
    } catch (...) {
        // Called only for the message it stores; its code has no place in a pointer result.
        foreignFailure();
        return nullptr;
    }
}

void settleBeforeCatch() { KZi_SettleEditMarks(); }

} // namespace detail

void KZi_CopyOut(char* buffer, int64_t size, std::string_view text)
{
    if (!buffer || size < 1)
        return;
    // Size 4 with "ABCDE" writes "ABC" and the terminator.
    size_t n = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    if (n)
        std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

std::string_view KZi_Text(const char* text)
{
    // A string_view must not be built from a null pointer.
    return text ? std::string_view(text) : std::string_view();
}

} // namespace ketrel
