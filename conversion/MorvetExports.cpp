/*
 * Gives the converters a C interface: pointers are checked, exceptions caught and outcomes reduced
 * to integers. The set functions store their values in `settings`, so they act on conversions that
 * come after them. A single record is converted in work_record and copied back, while files are
 * handed on by path. Targets are characters, with 'A' for version 10.
 */
#include "Morvet.h"

#include "FileConversion.h"
#include "IcdoConversion.h"
#include "MorvetState.h"
#include "PlainFile.h"
#include "VersionSteps.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace morvet;

namespace {

// Runs an export's body; no exception may cross into the caller.
template <typename Fn>
int32_t guarded(int32_t on_failure, Fn body) noexcept
{
    try {
        return body();
    } catch (...) {
        // The cause is lost here; the caller sees only the code its export chose, such as -6 for
        // files or -3 for records.
        return on_failure;
    }
}

// The byte at `offset` of the file as a signed 8-bit value, or -1.
int32_t file_byte(const char* path, off_t offset)
{
    if (path == nullptr)
        return -1;
    int fd = -1;
    try {
        fd = quarnel::openPlainFileForReading(path);
    } catch (const quarnel::PlainFileRefused&) {
        return -1;
    }
    char byte = 0;
    const ssize_t got = ::pread(fd, &byte, 1, offset);
    ::close(fd);
    // A file too short for the offset gives -1. The signed cast makes bytes from 0x80 up negative:
    // 0xE9 returns -23.
    return got == 1 ? static_cast<int32_t>(static_cast<signed char>(byte)) : -1;
}

// A null input is reported before a null output when both are missing.
int32_t convert_file_to(const char* input, const char* output, char target)
{
    if (input == nullptr || output == nullptr)
        return input == nullptr ? kInputNotOpened : kOutputNotWritten;
    return guarded(kOutputNotWritten, [&] { return convert_file(input, output, target); });
}

int32_t convert_record(char* record, char target)
{
    if (record == nullptr)
        return -3;
    // The target decides the length, whatever version the record has, so for 'A' the buffer must
    // hold the longer record even when the input is an older one.
    const int length = target == 'A' ? kRecordLength10 : kRecordLengthOld;
    std::memcpy(work_record, record, length);
    settings.activeOutputLength = settings.outputMode == OutputMode::Fixed ? settings.outputRecordLength : 0;
    const int32_t result = guarded(-3, [&] { return convert_record_to(record[18], target); });
    // Copied back after a failure too, so a negative result does not mean an unchanged record.
    std::memcpy(record, work_record, length);
    return result;
}

void copy_info_field(char* info, int offset, const char* text, size_t bound)
{
    // strncpy fills the rest of the bound with zeros, which terminates shorter texts. At offset 16
    // with bound 15 it writes bytes 16 to 30.
    std::strncpy(info + offset, text, bound);
}

} // namespace

int32_t vexGet_Morvet_dll_info(char* info)
{
    if (info == nullptr)
        return 0;
    copy_info_field(info, 0, "3.0.27", 15);
    copy_info_field(info, 16, "Jan 11 2005", 15);
    copy_info_field(info, 32, "12:30:59", 15);
    copy_info_field(info, 48, "Quarnel layout version conversion\r\nsupport@quarnel.example", 63);
    return 0;
}

char* set_icd_flag_pointer(char* flags)
{
    // The pointer itself is kept, so the buffer must stay valid until another call replaces it.
    settings.icdFlagBuffer = flags;
    settings.icdFlagTarget = flags ? IcdFlagTarget::CallerBuffer : IcdFlagTarget::Nowhere;
    return flags;
}

int32_t NAACCR7_set_FIN_code_sys(int32_t code)
{
    // Keeps the low eight bits: 0x141 is stored as 0x41 but returned whole. set_alternative_rules
    // with '7' writes the same field, so the later call wins.
    settings.finCodeSystem = static_cast<char>(code & 0xff);
    return code;
}

int32_t get_file_version(const char* path) { return file_byte(path, 18); }

int32_t get_record_type(const char* path) { return file_byte(path, 0); }

int32_t convert_icdo2_to_icdo3(const char* site, const char* histology, const char* behaviour, char* out_histology,
                               char* out_behaviour, char* out_flags)
{
    if (!site || !histology || !behaviour || !out_histology || !out_behaviour || !out_flags)
        return kIcdoInvalid;
    return guarded(kIcdoInvalid, [&] {
        // The qualifier is needed, because the export has the same name and parameters and an
        // unqualified call would be ambiguous.
        return morvet::convert_icdo2_to_icdo3(site, histology, behaviour, out_histology, out_behaviour, out_flags);
    });
}

int32_t convert_file_to_6(const char* input, const char* output) { return convert_file_to(input, output, '6'); }
int32_t convert_file_to_7(const char* input, const char* output) { return convert_file_to(input, output, '7'); }
int32_t convert_file_to_8(const char* input, const char* output) { return convert_file_to(input, output, '8'); }
int32_t convert_file_to_9(const char* input, const char* output) { return convert_file_to(input, output, '9'); }
int32_t convert_file_to_10(const char* input, const char* output) { return convert_file_to(input, output, 'A'); }

int32_t set_alternative_rules(int32_t version, int32_t value)
{
    // The version is a character code: the number 10 matches neither branch and changes nothing.
    if (version == '7')
        settings.finCodeSystem = static_cast<char>(value & 0xff);
    else if (version == 'A')
        settings.alternativeRules10 = value;
    return version;
}

int32_t convert_record_to_6(char* record) { return convert_record(record, '6'); }
int32_t convert_record_to_7(char* record) { return convert_record(record, '7'); }
int32_t convert_record_to_8(char* record) { return convert_record(record, '8'); }
int32_t convert_record_to_9(char* record) { return convert_record(record, '9'); }
int32_t convert_record_to_10(char* record) { return convert_record(record, 'A'); }

int32_t set_output_size(int32_t length, int32_t line_end_kind, int32_t version)
{
    if (length == 0) {
        settings.outputMode = OutputMode::KeepInputLength;
        return 0;
    }
    // The mode changes even if a value is rejected, and each accepted value is stored on its own.
    // Length 8 with kind 2 stores the kind, keeps the previous length and returns -1.
    settings.outputMode = OutputMode::Fixed;
    const int32_t maximum = version == 'A' ? kMaxOutputLength10 : kMaxOutputLengthOld;
    const bool lengthAccepted = length >= 9 && length <= maximum;
    if (lengthAccepted)
        settings.outputRecordLength = length;
    const bool kindAccepted = line_end_kind >= 0 && line_end_kind <= 3;
    if (kindAccepted)
        settings.lineEndKind = line_end_kind;
    if (lengthAccepted && kindAccepted)
        return 0;
    if (kindAccepted)
        return -1;
    return lengthAccepted ? -2 : -3;
}
