/*
 * Fills the edits part of an installation being made: the compiled metafile of the demo edits, and
 * the demo records with their expected failures. The control database has to be in the work folder
 * first, because the metafile's file name and the two layout names are read from it. The
 * description is read into a builder, checked for those layouts and only then written out, so that
 * one lacking a layout leaves no metafile.
 */
#include "EditsInstallation.h"

#include "Connection.h"
#include "DemoRecords.h"
#include "DescriptionReader.h"
#include "FieldDescription.h"
#include "MetafileBuilder.h"
#include "MetafileCompiler.h"
#include "SetupFiles.h"
#include "VbHelpers.h"

#include <algorithm>
#include <fstream>

namespace quarnel::setup {

namespace fs = std::filesystem;
namespace mf = quarnel::metafile;

namespace {

// Where the description of the demo edits and the field description it
// imports sit relative to each other, as in the source tree.
const fs::path kDescriptionName = "edits/demo-edits.txt";
const fs::path kFieldsName = "naaccr10-fields.tsv";

// A name such as ".." or "a/b" would lead out of the folder it is joined to, and a NUL would cut
// it short in a system call; "a..b" passes.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// A folder removed with its contents when the object goes.
class ScratchFolder {
public:
    explicit ScratchFolder(fs::path p) : path_(std::move(p)) { fs::create_directories(path_); }
    ~ScratchFolder()
    {
        // With an error_code, remove_all reports a file error instead of throwing it out of the
        // destructor; a folder that cannot be removed stays.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy's destructor would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeText(const fs::path& file, std::string_view text)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // One test covers a failed open and a failed write, as the stream keeps its error state; the
    // flush brings out errors of bytes still buffered.
    if (!out.flush())
        throw InstallError("cannot write " + file.string());
}

const mf::RecordLayout* findLayout(const mf::MetafileBuilder& b, const std::string& name)
{
    const auto& layouts = b.layouts();
    auto it = std::find_if(layouts.begin(), layouts.end(),
                           [&](const mf::RecordLayout& l) { return vb::equalsNoCase(l.name, name); });
    return it == layouts.end() ? nullptr : &*it;
}

} // namespace

EditsParameters readEditsParameters(const fs::path& controlDb)
{
    auto db = Connection::create();
    db->setMode(adModeRead);
    db->open(connectionStringFor(controlDb), "", "");
    // The three queries share this tail so that they read the same row: of those marked current,
    // the one with the highest NAACCRVersion.
    const std::string current = " FROM NAACCRParameters WHERE \"current\" <> 0 ORDER BY NAACCRVersion DESC LIMIT 1";
    EditsParameters p;
    p.metafileName = db->scalar("SELECT NAACCRMetaFile" + current).concatText();
    p.exchangeLayout = db->scalar("SELECT NAACCRDATAEXCHG" + current).concatText();
    p.globalLayout = db->scalar("SELECT NAACCRGLOBALVALUES" + current).concatText();
    db->close();
    if (!plainFileName(p.metafileName))
        throw InstallError("NAACCRParameters names the edits metafile \"" + p.metafileName +
                           "\", which is not a plain file name");
    return p;
}

void writeDemoEditsMetafile(const InstallPaths& paths)
{
    const EditsParameters names = readEditsParameters(paths.workPath(kControlDb));

    mf::MetafileBuilder builder;
    builder.setLogicCompiler(editc::metafileLogicCompiler());
    {
        // The description imports the field description by a path relative
        // to its own folder, laid down here as in the source tree.
        ScratchFolder sources(paths.work / ".edits-sources");
        // This is .edits-sources/edits, and the field description goes one level above it. The
        // description itself is passed as text and not written here: its folder only has to exist
        // for the import to be resolved from it. The scratch folder goes at the end of this block,
        // so nothing of it reaches the finished installation.
        const fs::path descriptionFolder = sources.path() / kDescriptionName.parent_path();
        fs::create_directories(descriptionFolder);
        writeText(sources.path() / kFieldsName, embedded::naaccr10Fields());
        mf::readDescription(std::string(embedded::demoEdits()), "setup/" + kDescriptionName.generic_string(),
                            descriptionFolder, builder);
    }

    // The program binds the layouts by the names NAACCRParameters gives.
    for (const std::string& layout : {names.exchangeLayout, names.globalLayout})
        if (findLayout(builder, layout) == nullptr)
            throw InstallError("the demo edits describe no record layout \"" + layout +
                               "\", which NAACCRParameters names");

    fs::create_directories(paths.workPath(kEditsFolder));
    // The join stays inside the Edits folder because readEditsParameters refuses all but a plain
    // file name.
    builder.write(paths.workPath(kEditsFolder / names.metafileName));
}

void writeDemoRecords(const InstallPaths& paths)
{
    // One call serves both files, whose paths share the Demo folder.
    fs::create_directories(paths.workPath(kDemoRecords).parent_path());
    quarnel::demo::writeDemoFiles(paths.workPath(kDemoRecords), paths.workPath(kDemoExpectations));
}

} // namespace quarnel::setup
