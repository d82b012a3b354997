#include "EditsInstallation.h"

#include "Connection.h"
#include "DemoRecords.h"
#include "DescriptionReader.h"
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

// The date bounds of the global-values record: three mmddccyy dates.
constexpr long kLowerBoundLocal = 90001;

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
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void writeText(const fs::path& file, std::string_view text)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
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

int nextLayoutId(const mf::MetafileBuilder& b)
{
    int id = 0;
    for (const mf::RecordLayout& l : b.layouts())
        id = std::max(id, l.id);
    return id + 1;
}

} // namespace

EditsParameters readEditsParameters(const fs::path& controlDb)
{
    auto db = Connection::create();
    db->setMode(adModeRead);
    db->open("Provider=Quarnel.SQLite;Data Source=" + controlDb.string(), "", "");
    const std::string current = " FROM NAACCRParameters WHERE \"current\" <> 0 ORDER BY NAACCRVersion DESC LIMIT 1";
    EditsParameters p;
    p.metafileName = db->scalar("SELECT NAACCRMetaFile" + current).concatText();
    p.exchangeLayout = db->scalar("SELECT NAACCRDATAEXCHG" + current).concatText();
    p.globalLayout = db->scalar("SELECT NAACCRGLOBALVALUES" + current).concatText();
    db->close();
    if (!plainFileName(p.metafileName))
        throw InstallError("NAACCRParameters names the edits metafile \"" + p.metafileName +
                           "\", which is not a plain file name");
    if (p.exchangeLayout.empty())
        throw InstallError("NAACCRParameters names no exchange record layout");
    return p;
}

void writeDemoEditsMetafile(const InstallPaths& paths)
{
    const EditsParameters names = readEditsParameters(paths.workPath(kControlDb));

    mf::MetafileBuilder builder;
    builder.setLogicCompiler(editc::metafileLogicCompiler());
    {
        // The description imports the field description by a path relative
        // to itself; both are laid down as in the source tree.
        ScratchFolder sources(paths.work / ".edits-sources");
        writeText(sources.path() / kFieldsName, embedded::naaccr10Fields());
        writeText(sources.path() / kDescriptionName, embedded::demoEdits());
        mf::readDescription(std::string(embedded::demoEdits()), "setup/" + kDescriptionName.generic_string(),
                            (sources.path() / kDescriptionName).parent_path(), builder);
    }

    // The program binds the exchange layout by the name NAACCRParameters
    // gives. A description that calls it otherwise keeps its layout, and the
    // same fields are also laid down under that name.
    if (findLayout(builder, names.exchangeLayout) == nullptr) {
        if (builder.layouts().size() != 1)
            throw InstallError("the demo edits must describe exactly one record layout, or one named \"" +
                               names.exchangeLayout + "\"");
        mf::RecordLayout exchange = builder.layouts().front();
        exchange.id = nextLayoutId(builder);
        exchange.name = names.exchangeLayout;
        builder.addLayout(std::move(exchange));
    }
    if (!names.globalLayout.empty() && findLayout(builder, names.globalLayout) == nullptr) {
        const char* bounds[] = {"LowerBDt", "UpperDXDt", "UpperFUDt"};
        mf::RecordLayout global;
        global.id = nextLayoutId(builder);
        global.name = names.globalLayout;
        for (int i = 0; i < 3; ++i) {
            const long local = kLowerBoundLocal + i;
            builder.addItem({local, 0, bounds[i], bounds[i], bounds[i], 8, "C", "", ' '});
            global.fields.push_back({local, "C", 1 + 8 * i, 8, ' ', 0});
        }
        builder.addLayout(std::move(global));
    }

    fs::create_directories(paths.workPath(kEditsFolder));
    builder.write(paths.workPath(kEditsFolder / names.metafileName));
}

void writeDemoRecords(const InstallPaths& paths)
{
    fs::create_directories(paths.workPath(kDemoRecords).parent_path());
    quarnel::demo::writeDemoFiles(paths.workPath(kDemoRecords), paths.workPath(kDemoExpectations));
}

} // namespace quarnel::setup
