#include "IntakeJournal.h"

#include "AppSession.h"
#include "AtomicWrite.h"
#include "CrashPoints.h"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace quarnel::intake {

std::filesystem::path inProcessFolder(const shell::AppSession& s)
{
    return std::filesystem::path(s.gInProcessDB->dataSource()).parent_path();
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

} // namespace

fs::path intakeNotePath(const fs::path& inProcessFolder) { return inProcessFolder / "Intake.pending"; }

void writeIntakeNote(const fs::path& inProcessFolder, const IntakeNote& n)
{
    std::ostringstream out;
    out << "stage=" << kStageNames[static_cast<size_t>(n.stage)] << "\nraw=" << n.rawPath << "\nconverted=" << n.convertedPath
        << "\nlastBundleIdBefore=" << n.lastBundleIdBefore << "\nbundleId=" << n.bundleId
        << "\nreceived=" << n.receivedDate << "\ndoNotRelease=" << n.doNotRelease << "\n";
    writeFileAtomically(intakeNotePath(inProcessFolder), out.str());
}

std::optional<IntakeNote> readIntakeNote(const fs::path& inProcessFolder)
{
    std::ifstream in(intakeNotePath(inProcessFolder), std::ios::binary);
    if (!in)
        return std::nullopt;
    IntakeNote n;
    std::optional<IntakeStage> stage;
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        try {
            if (key == "stage")
                stage = stageNamed(value);
            else if (key == "raw")
                n.rawPath = value;
            else if (key == "converted")
                n.convertedPath = value;
            else if (key == "lastBundleIdBefore")
                n.lastBundleIdBefore = std::stoi(value);
            else if (key == "bundleId")
                n.bundleId = std::stoi(value);
            else if (key == "received")
                n.receivedDate = value;
            else if (key == "doNotRelease")
                n.doNotRelease = static_cast<int16_t>(std::stoi(value));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (!stage)
        return std::nullopt;
    n.stage = *stage;
    return n;
}

void removeIntakeNote(const fs::path& inProcessFolder)
{
    std::error_code ec;
    fs::remove(intakeNotePath(inProcessFolder), ec);
}

namespace {
fs::path processingNotePath(const fs::path& inProcessFolder) { return inProcessFolder / "Intake.processing"; }
} // namespace

void noteProcessingDue(const fs::path& inProcessFolder) { writeFileAtomically(processingNotePath(inProcessFolder), "due\n"); }

bool processingDue(const fs::path& inProcessFolder)
{
    std::error_code ec;
    return fs::exists(processingNotePath(inProcessFolder), ec);
}

void clearProcessingDue(const fs::path& inProcessFolder)
{
    std::error_code ec;
    fs::remove(processingNotePath(inProcessFolder), ec);
}

void intakeCheckpoint(const char* name) { crashPoint(name); }

} // namespace quarnel::intake
