#include "IntakeJournal.h"

#include "CrashPoints.h"
#include "SessionStores.h"

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace quarnel::disposition {

std::filesystem::path inProcessFolder(const shell::SessionStores& stores)
{
    return std::filesystem::path(stores.gInProcessDB->dataSource()).parent_path();
}


namespace {

// The stages as the note spells them (IntakeStage's order).
constexpr const char* kStageNames[] = {"converted", "registered", "filed"};

std::optional<IntakeStage> stageNamed(const std::string& name)
{
    for (size_t i = 0; i < std::size(kStageNames); ++i)
        if (name == kStageNames[i])
            return static_cast<IntakeStage>(i);
    return std::nullopt;
}

// The fields of the note, in the order they are written.
constexpr const char* kIntakeFields[] = {"stage", "raw", "converted", "lastBundleIdBefore", "bundleId", "received",
                                         "doNotRelease", "held"};
// The notes of earlier versions end with the do-not-release flag: their raw
// file stayed in the raw folder.
constexpr size_t kEarlierIntakeFields = std::size(kIntakeFields) - 1;
// What the last line says of a raw file held in the take-in's folder.
constexpr const char* kHeldInTakeInFolder = "received";

} // namespace

fs::path intakeNotePath(const fs::path& inProcessFolder) { return notePath(inProcessFolder, NoteKind::Intake); }

void writeIntakeNote(const fs::path& inProcessFolder, const IntakeNote& n, const fs::path& installation)
{
    const std::string values[] = {kStageNames[static_cast<size_t>(n.stage)], n.rawPath, n.convertedPath,
                                  std::to_string(n.lastBundleIdBefore), std::to_string(n.bundleId), n.receivedDate,
                                  std::to_string(n.doNotRelease), kHeldInTakeInFolder};
    std::vector<std::string> lines;
    for (size_t i = 0; i < (n.rawHeld ? std::size(kIntakeFields) : kEarlierIntakeFields); ++i) {
        // A line end in a value would end its line early.
        if (values[i].find('\n') != std::string::npos)
            throw std::invalid_argument("The " + std::string(kIntakeFields[i]) + " of the take-in (" + values[i] +
                                        ") holds a line end, which the take-in's note cannot keep.");
        lines.push_back(std::string(kIntakeFields[i]) + "=" + values[i]);
    }
    writeNote(inProcessFolder, NoteKind::Intake, lines, installation);
}

NoteRead<IntakeNote> readIntakeNote(const fs::path& inProcessFolder, const fs::path& installation)
{
    // Every version since the previous one wrote the same lines.
    const auto parse = [&installation](const NoteLines& lines, const auto& damaged) -> NoteRead<IntakeNote> {
        if (lines.unended)
            return damaged(kCutWithinItsLastLine);
        if (lines.size() != std::size(kIntakeFields) && lines.size() != kEarlierIntakeFields)
            return damaged("It holds " + std::to_string(lines.size()) + " lines, not the " +
                           std::to_string(std::size(kIntakeFields)) + " of a take-in");
        std::string values[std::size(kIntakeFields)];
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string key = std::string(kIntakeFields[i]) + "=";
            if (lines[i].rfind(key, 0) != 0)
                return damaged("Its line " + std::to_string(i + 1) + " is not the take-in's " + kIntakeFields[i]);
            values[i] = lines[i].substr(key.size());
        }
        IntakeNote n;
        const std::optional<IntakeStage> stage = stageNamed(values[0]);
        const std::optional<int32_t> before = noteNumber(values[3]), bundle = noteNumber(values[4]),
                                     flag = noteNumber(values[6]);
        if (!stage)
            return damaged("Its line 1 names no stage of a take-in");
        if (!before || !bundle)
            return damaged(std::string("Its line ") + (before ? "5" : "4") + " is not a bundle id");
        if (!flag || *flag < INT16_MIN || *flag > INT16_MAX)
            return damaged("Its line 7 is not a do-not-release flag");
        n.rawHeld = lines.size() == std::size(kIntakeFields);
        if (n.rawHeld && values[7] != kHeldInTakeInFolder)
            return damaged("Its line 8 does not say where the raw file is held");
        // The take-in removes both files: each only where a take-in puts it.
        // A raw folder that fails the raw folder's check since (another
        // group's now, a link in its place) is no reason to leave the
        // take-in: it is finished or undone from the stores and the filed
        // copies, nothing in that folder is touched, and the start names
        // what it could not remove there (CompletePendingIntake). Only the
        // folder of both, as a take-in names them: the converted copy in a
        // take-in folder beside the raw file.
        const NotedFile raw = notedFile(installation, NotedRole::RawFile, values[1], "the raw file taken in");
        const NotedFile converted =
            notedFile(installation, NotedRole::ConvertedCopy, values[2], "the converted copy of the raw file");
        const bool oneFolder = !raw.path.empty() && !converted.path.empty() &&
                               converted.path.parent_path().parent_path() == raw.path.parent_path();
        const auto named = [oneFolder](const NotedFile& f) {
            return f.problem.empty() || (oneFolder && !f.folderRefused.empty());
        };
        if (!named(raw) || !named(converted))
            return damaged(named(raw) ? converted.problem : raw.problem);
        n.stage = *stage;
        n.rawPath = raw.path.string();
        n.convertedPath = converted.path.string();
        n.lastBundleIdBefore = *before;
        n.bundleId = *bundle;
        n.receivedDate = values[5];
        n.doNotRelease = static_cast<int16_t>(*flag);
        return n;
    };
    return parseNoteLines<IntakeNote>(inProcessFolder, NoteKind::Intake, parse);
}

int removeIntakeNote(const fs::path& inProcessFolder) { return unlinkNote(inProcessFolder, NoteKind::Intake); }

void noteProcessingDue(const fs::path& inProcessFolder) { writeNote(inProcessFolder, NoteKind::Processing, {"due"}); }

NoteRead<bool> readProcessingNote(const fs::path& inProcessFolder)
{
    return parseNoteLines<bool>(inProcessFolder, NoteKind::Processing, [](const NoteLines& lines, const auto& damaged) {
        if (lines.unended)
            return damaged(kCutWithinItsLastLine);
        return lines == std::vector<std::string>{"due"} ? NoteRead<bool>(true)
                                                         : damaged("It does not say that the edits are due");
    });
}

bool processingDue(const fs::path& inProcessFolder) { return readProcessingNote(inProcessFolder).whole(); }

bool clearProcessingDue(const fs::path& inProcessFolder)
{
    return removeDoneNote(inProcessFolder, NoteKind::Processing, "The bundle's first edit run is done");
}

void intakeCheckpoint(const char* name) { crashPoint(name); }

} // namespace quarnel::disposition
