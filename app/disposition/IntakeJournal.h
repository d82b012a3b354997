#pragma once

#include "NoteFile.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::shell {
struct SessionStores;
}

namespace quarnel::disposition {

// The user's in-process folder (where the in-process database lies, and
// the notes of the crash safety beside it).
std::filesystem::path inProcessFolder(const shell::SessionStores& stores);

// The note of a take-in under way, kept beside the user's in-process
// database ("Intake.pending") from the conversion until the bundle's
// abstracts are all registered, so that a process that stops in between
// leaves enough to complete or undo the take-in at the next start. The
// note spells the stage "converted", "registered" or "filed".
enum class IntakeStage {
    Converted,    // the converted copy exists; nothing registered yet (a bundle
                  // registered after the note was written is found by its file
                  // name and the highest bundle id seen before)
    Registered,   // the bundle is registered under bundleId, not yet filed
    Filed,        // the bundle is filed; its abstracts are being registered
};

struct IntakeNote {
    IntakeStage stage = IntakeStage::Converted;
    // Where the raw file was in the raw folder (its name there), and the
    // converted copy in the take-in's own folder beside it.
    std::string rawPath;
    std::string convertedPath;
    // The raw file is held in the folder "received" of the take-in's own
    // folder (HeldRawFile.h), out of the raw folder: the take-in acts on
    // that file alone. False for a note an earlier version wrote, whose raw
    // file stayed in the raw folder under its name.
    bool rawHeld = true;
    int32_t lastBundleIdBefore = 0;
    int32_t bundleId = 0;
    std::string receivedDate;
    int16_t doNotRelease = 0;
};

std::filesystem::path intakeNotePath(const std::filesystem::path& inProcessFolder);
// `installation`: the program folder whose raw bundle folders the note may
// name its files in (notedFile).
void writeIntakeNote(const std::filesystem::path& inProcessFolder, const IntakeNote& note,
                     const std::filesystem::path& installation);
// The note as written, every field in its place, the raw file in a raw
// bundle folder and the converted copy in a take-in folder of it; damaged
// otherwise. The folder need not pass the raw folder's check now (gone,
// another group's, a link in its place since) while both files are in it
// as a take-in names them: they are named then, never reached (notedFile).
NoteRead<IntakeNote> readIntakeNote(const std::filesystem::path& inProcessFolder,
                                    const std::filesystem::path& installation);
// Removes the note: 0 once it is gone, else the removal's error (the note
// stands, and whoever removes it says so: noteLeftText).
int removeIntakeNote(const std::filesystem::path& inProcessFolder);

// The processing after intake of a taken-in bundle (user-defined functions,
// staging, and the first edit run, whose failures are the bundle's original
// errors) is due: noted ("Intake.processing") from the moment the bundle's
// abstracts are all registered until that processing has run, so that a
// take-in completed at the next start, or one whose processing was cut
// short, gets it when editing starts.
void noteProcessingDue(const std::filesystem::path& inProcessFolder);
NoteRead<bool> readProcessingNote(const std::filesystem::path& inProcessFolder);
// Whether the processing is due, by a note read whole.
bool processingDue(const std::filesystem::path& inProcessFolder);
// Once the processing has run: the note goes; one that cannot be removed
// says the processing is done, and its box names it (removeDoneNote).
bool clearProcessingDue(const std::filesystem::path& inProcessFolder);

// A point on the take-in and release roads where a test may stop the
// process (a named crash point, CrashPoints.h).
void intakeCheckpoint(const char* name);

} // namespace quarnel::disposition
