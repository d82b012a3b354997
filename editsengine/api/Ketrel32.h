/*
 * Declares the flat C boundary through which a host drives the engine, with results passed as
 * integer codes, handles and out-parameters. Handles link the groups: a record handle goes into
 * the layout calls, a field handle into the field calls, and an edit set handle into the runs and
 * edit queries. Layout walks, choice lists, messages and flags take no owner handle, so they work
 * on state the engine holds between calls. C linkage leaves parameter types out of the symbol, so
 * a changed signature still binds by name and then misreads its arguments.
 */
#pragma once

// The exported interface of the edits engine: plain C functions over 32-bit
// integers, texts and caller-owned buffers. A host binds them by name.
//
// Every export but KZ_Init answers KZ_NOT_INITIALISED (991) before KZ_Init and
// after KZ_Exit; KZ_FieldHandle, KZ_FieldHandleByLocal, KZ_FieldOptions,
// KZ_LocalNumFromHnd and KZ_RecordLayoutOptions answer -991 instead (their
// results are handles or numbers for which 991 could be valid), and
// KZ_GetRecordPtr answers a null address.
//
// "buf" arguments are filled with a zero-terminated text; where a length is
// passed the text is cut to fit it.

#include <stdint.h>

#if defined(KETREL32_BUILDING)
// Default visibility keeps the symbol exported even when the library is compiled with hidden
// visibility. Hosts do not define KETREL32_BUILDING, so they see plain declarations.
#define KZ_API __attribute__((visibility("default")))
#else
#define KZ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Result codes decided by the frame.
enum {
    KZ_OK = 0,
    KZ_NOT_INITIALISED = 991,
    KZ_NOT_INITIALISED_NEG = -991,
    KZ_ERR_VERSION = 703,
    KZ_ERR_NO_EDSE = 704,
    KZ_ERR_NO_BUFF = 705,
    KZ_ERR_NO_CEDI = 707,
    KZ_ERR_NO_DDIC = 708,
    KZ_ERR_NO_ERMS = 709,
    KZ_ERR_OPEN_METAFILE = 710,
    KZ_ERR_CLOSE_METAFILE = 711,
    KZ_ERR_CORRUPTED = 712,
    // The sum tells which kind of object could not be had: tag 51 gives 31051. Tags have to stay
    // below 1000, or the sum would run into the resize codes that start at 32000.
    KZ_ERR_NO_MEMORY = 31000,   // plus the allocation tag
    KZ_ERR_NO_MEMORY_RESIZE = 32000  // plus the allocation tag
};

// Engine start and stop.
KZ_API int32_t KZ_Init(const char* metafilePath, char* version);
// Stopping also empties the variable stack and raises the epoch of the names' numbers, so a name
// object that outlives the stop is numbered again when next asked for its id.
KZ_API int32_t KZ_Exit(void);

// Record buffers.
KZ_API int32_t KZ_AllocRecord(int32_t length, int32_t* recordHnd);
// The handle comes by value, so the caller's own copy keeps its old number and must not be used
// again.
KZ_API int32_t KZ_FreeRecord(int32_t recordHnd);
KZ_API int32_t KZ_SetRecord(int32_t recordHnd, int32_t byteValue);
KZ_API int32_t KZ_UpdateRecord(int32_t recordHnd, const char* text);
KZ_API int32_t KZ_UpdateRecordEx(int32_t recordHnd, const char* text, int32_t start, int32_t length);
// No buffer size is passed, so the caller must provide room for the whole record.
KZ_API int32_t KZ_RetrieveRecord(int32_t recordHnd, char* record);
// The only export that returns an address rather than an int32_t; a host must bind its result at
// full pointer width.
KZ_API char* KZ_GetRecordPtr(int32_t recordHnd);

// Record layouts.
KZ_API int32_t KZ_InitRecordLayout(int32_t recordHnd, const char* layoutName);
KZ_API int32_t KZ_InitAltRecordLayout(int32_t recordHnd, const char* layoutName);
KZ_API int32_t KZ_FreeRecordLayout(const char* layoutName);
KZ_API int32_t KZ_GetRecordLayoutCount(int32_t* count);
KZ_API int32_t KZ_GetRecordLayoutName(int32_t n, char* name, int32_t* recordLength);
KZ_API int32_t KZ_GetRecordLayoutInit(const char* layoutName, int32_t* fieldCount);
// Takes no layout name: KZ_GetRecordLayoutInit, which does, has to come first to choose the
// layout.
KZ_API int32_t KZ_GetRecordLayoutField(int32_t* start, int32_t* localNum, char* sName, char* lName,
                                       char* typeCode, char* tName, int32_t* length, int32_t* fieldHnd);
KZ_API int32_t KZ_RecordLayoutOptions(const char* layoutName, int32_t* options);
KZ_API int32_t KZ_RecWritten(const char* layoutName, int32_t* written);
KZ_API int32_t KZ_RecWriteClear(const char* layoutName);

// Fields.
KZ_API int32_t KZ_FieldHandle(const char* fieldName, const char* nameKind, const char* layoutName);
KZ_API int32_t KZ_FieldHandleByLocal(int32_t localNum, const char* layoutName);
KZ_API int32_t KZ_FieldName(int32_t fieldHnd, const char* nameKind, char* name);
KZ_API int32_t KZ_FieldOptions(int32_t fieldHnd, int32_t* options);
// Goes the opposite way to KZ_FieldHandleByLocal, but needs no layout name, since the handle alone
// identifies the field.
KZ_API int32_t KZ_LocalNumFromHnd(int32_t fieldHnd);
KZ_API int32_t KZ_UpdateField(int32_t fieldHnd, const char* value, const char* formatCode);

// Edit sets and runs.
KZ_API int32_t KZ_LoadEditSet(int32_t* editSetHnd, const char* setName, int32_t* loadStatus, int32_t preload);
KZ_API int32_t KZ_FreeEditSet(int32_t editSetHnd);
KZ_API int32_t KZ_RunBatch(int32_t editSetHnd, int32_t runFlags, int32_t* messageCount);
KZ_API int32_t KZ_RunSingle(int32_t editSetHnd, int32_t localNum, int32_t runFlags, int32_t* messageCount);
// Has no messageCount output, unlike the two runs by handle; KZ_GetMessageCount is the separate
// query for it.
KZ_API int32_t KZ_RunEditByName(const char* editName);

// Edit queries, edit texts and choice lists.
KZ_API int32_t KZ_EditOptions(int32_t editSetHnd, int32_t editIndex, int32_t* options);
KZ_API int32_t KZ_GetEditCounts(int32_t editSetHnd, int32_t editIndex, int32_t* fieldsUsed, int32_t* failures,
                                int32_t* warnings, int32_t* preempted);
KZ_API int32_t KZ_GetEditDescript(int32_t editSetHnd, int32_t editIndex, int32_t lineWidth, int32_t bufferLength,
                                  int32_t* textLength, char* text, int32_t mode);
KZ_API int32_t KZ_GetEditHelp(int32_t editSetHnd, int32_t editIndex, int32_t lineWidth, int32_t bufferLength,
                              int32_t* textLength, char* text, int32_t mode);
KZ_API int32_t KZ_GetEditHandle(int32_t editSetHnd, int32_t* editIndex, const char* editName);
KZ_API int32_t KZ_GetEditInfoEx(int32_t editSetHnd, int32_t editIndex, char* editName, int32_t* fieldsUsed,
                                int32_t* status, int32_t* options, int32_t* failures, int32_t* warnings,
                                int32_t* preempted);
KZ_API int32_t KZ_GetEditName(int32_t editSetHnd, int32_t editIndex, char* name);
KZ_API int32_t KZ_GetEditSetCount(int32_t* count);
KZ_API int32_t KZ_GetEditSetInfo(int32_t editSetHnd, char* setName, int32_t* editCount, int32_t* runFlags,
                                 int32_t* localNum);
KZ_API int32_t KZ_GetEditSetName(int32_t n, char* name);
KZ_API int32_t KZ_GetEditSetSize(int32_t editSetHnd, int32_t* editCount);
KZ_API int32_t KZ_InitChoices(const char* choiceSpec, const char* key, char* columnWidths, int32_t* totalWidth,
                              int32_t* rowCount);
KZ_API int32_t KZ_InitFieldChoices(int32_t localNum, const char* key, char* columnWidths, int32_t* totalWidth,
                                   int32_t* rowCount);
// Reads the list set up by KZ_InitChoices or KZ_InitFieldChoices. None of these calls passes a
// list handle, so callers share one current list until KZ_FreeChoices.
KZ_API int32_t KZ_GetChoices(char* rows, int32_t direction, int32_t rowCount, int32_t* rowsCopied);
KZ_API int32_t KZ_FreeChoices(void);

// Messages and error flags.
KZ_API int32_t KZ_GetMessageCount(int32_t* count);
KZ_API int32_t KZ_GetMessageText(char* typeLetter, int32_t messageIndex, char* text, int32_t bufferLength);
KZ_API int32_t KZ_GetMessageTextEx(char* typeLetter, int32_t messageIndex, char* text, int32_t bufferLength,
                                   int32_t* messageNumber, int32_t* editSetHnd, int32_t* editIndex, char* editName,
                                   int32_t* fieldsUsed);
KZ_API int32_t KZ_GetEditSetHandle(int32_t messageIndex, int32_t* editSetHnd, int32_t* editIndex);
// Here textLength is an input passed by value, the room in text; in KZ_GetEditDescript and
// KZ_GetEditHelp the parameter of that name is an output and bufferLength gives the room.
KZ_API int32_t KZ_GetEditInfo(int32_t editSetHnd, int32_t editIndex, const char* templateText, char* text,
                              int32_t textLength);
// The output comes first and the flag number second, the reverse of KZ_SetFlag.
KZ_API int32_t KZ_CheckFlag(int32_t* value, int32_t flagNumber);
KZ_API int32_t KZ_SetFlag(int32_t flagNumber, int32_t value);
KZ_API int32_t KZ_ClearAllFlags(void);
KZ_API int32_t KZ_CountFlags(int32_t* count);
KZ_API int32_t KZ_SumFlags(int32_t* sum);

// Edit logic and engine variables.
KZ_API int32_t KZ_GetEditLogic(int32_t editSetHnd, int32_t editIndex, int32_t bufferLength,
                               const char* lineSeparator, int32_t* textLength, char* text);
KZ_API int32_t KZ_GetVar(const char* name, char* value);
KZ_API int32_t KZ_GetVarIndex(const char* name, int32_t index, char* value);
KZ_API int32_t KZ_GetVarSize(const char* name, int32_t* size);
KZ_API int32_t KZ_SetVar(const char* name, const char* value);
// The index comes last here but second in KZ_GetVarIndex, so the two argument lists cannot be
// swapped for one another.
KZ_API int32_t KZ_SetVarIndex(const char* name, const char* value, int32_t index);

// Runtime debugger.
KZ_API int32_t KZ_SetDebug(const char* editNamePattern);
// The argument is still part of the signature, so a host has to pass one whatever its value.
KZ_API int32_t KZ_GetDebug(int32_t ignored);

#ifdef __cplusplus
}
#endif
