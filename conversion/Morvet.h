#pragma once

// The exported functions of the conversion library. The program binds them by
// name at run time; every function reports by its result only and never lets
// an exception out. Records and fields are caller-owned character buffers
// without terminator; paths are NUL-terminated.

#include <cstdint>

#define MORVET_EXPORT extern "C" __attribute__((visibility("default")))

// Writes the version, build date, build time and maker into a 112-character
// buffer at offsets 0, 16, 32 and 48; returns 0.
MORVET_EXPORT int32_t vexGet_Morvet_dll_info(char* info);
// Where the ICD-O flags of the 8 to 9 step and the version 9 fix-up go from
// now on (null: nowhere); returns the pointer.
MORVET_EXPORT char* set_icd_flag_pointer(char* flags);
MORVET_EXPORT int32_t NAACCR7_set_FIN_code_sys(int32_t code);
// Column 19 / column 1 of the file's first record; -1 when it cannot be read.
MORVET_EXPORT int32_t get_file_version(const char* path);
MORVET_EXPORT int32_t get_record_type(const char* path);
MORVET_EXPORT int32_t convert_icdo2_to_icdo3(const char* site, const char* histology, const char* behaviour,
                                             char* out_histology, char* out_behaviour, char* out_flags);
// Number of records written, or 0 to -6.
MORVET_EXPORT int32_t convert_file_to_6(const char* input_path, const char* output_path);
MORVET_EXPORT int32_t convert_file_to_7(const char* input_path, const char* output_path);
MORVET_EXPORT int32_t convert_file_to_8(const char* input_path, const char* output_path);
MORVET_EXPORT int32_t convert_file_to_9(const char* input_path, const char* output_path);
MORVET_EXPORT int32_t convert_file_to_10(const char* input_path, const char* output_path);
MORVET_EXPORT int32_t set_alternative_rules(int32_t version, int32_t value);
// Convert one record in place: 5966 characters, 6694 for version 10.
MORVET_EXPORT int32_t convert_record_to_6(char* record);
MORVET_EXPORT int32_t convert_record_to_7(char* record);
MORVET_EXPORT int32_t convert_record_to_8(char* record);
MORVET_EXPORT int32_t convert_record_to_9(char* record);
MORVET_EXPORT int32_t convert_record_to_10(char* record);
// 0 accepted, -1 length rejected, -2 line-end kind rejected, -3 both.
MORVET_EXPORT int32_t set_output_size(int32_t length, int32_t line_end_kind, int32_t version);
