// The files a registrar has Quarnel write outside the installation's
// folders, on a site where the accounts share a main group ("users"): a
// printed abstract or report as a PDF file, a report saved with Save As, the
// further files of one print command. Each is the registrar's alone, in a
// folder of that shared group as anywhere outside the installation, whatever
// the registrar's umask, and takes a folder's group, with read and write for
// it, only where that group is the installation's; a rewrite keeps no bits
// for other accounts, no execute and no set-id bits.
#include "AtomicWrite.h"
#include "PlantedName.h"
#include "ProgramPrinter.h"
#include "ShellTestSupport.h"
#include "TempDir.h"
#include "frmTextViewer.h"

#include <QFile>
#include <QPainter>
#include <QPagedPaintDevice>
#include <QPrinter>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

namespace fs = std::filesystem;

namespace quarnel::editruns::test {
namespace {

bool drawPage(QPagedPaintDevice& device)
{
    QPainter painter(&device);
    painter.drawText(100, 100, "abstract 101");
    return true;
}

TEST(WrittenFiles, OutsideTheInstallationsFoldersTheyAreTheRegistrarsAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "playing a registrar of a site's shared main group needs root";
    shell::test::ensureApplication();
    // The registrar, of the installation's group, and a main group that
    // other accounts share; neither is one of the computer's.
    const quarnel::test::GroupOfTwo accounts = quarnel::test::madeUpGroupOfTwo();
    const quarnel::test::Account& registrar = accounts.first;
    const gid_t shared = quarnel::test::unusedGroup();
    const gid_t installationGroup = accounts.group;

    const auto pdf = [](const fs::path& file) {
        shell::ProgramPrinter().setOutputFormat(QPrinter::PdfFormat);
        shell::ProgramPrinter().setOutputFileName(QString::fromStdString(file.string()));
        const bool printed = shell::PrintOnProgramPrinter(drawPage);
        shell::ProgramPrinter().setOutputFileName("");
        return printed;
    };
    const auto printFile = [](const fs::path& chosen) {
        int number = 2;
        shell::NumberedJobFile job = shell::CreateNumberedJobFile(chosen.string(), number);
        return job.file->write("%PDF-") == 5;
    };
    for (const mode_t umask : {mode_t{022}, mode_t{077}, mode_t{000}}) {
        SCOPED_TRACE("umask 0" + std::to_string(umask / 8) + std::to_string(umask % 8));
        quarnel::test::TempDir dir;
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        // The installation's folder, a folder of its group outside it (no
        // set-group-id bit), and the registrar's home folder of the shared
        // group, which that group may enter.
        const fs::path installation = dir / "site", groupFolder = dir / "team", home = dir / "home";
        for (const auto& [folder, gid] : {std::pair{installation, installationGroup},
                                          std::pair{groupFolder, installationGroup}, std::pair{home, shared}}) {
            fs::create_directory(folder);
            ASSERT_EQ(::chown(folder.c_str(), registrar.uid, gid), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
        }
        quarnel::test::writeFile(dir / "R0000001.TXT", "the report");
        // The registrar's own files the writes replace: one every account
        // may write, one set-user-id and executable.
        for (const auto& [file, mode] : {std::pair{home / "old.pdf", 0666}, std::pair{home / "old.txt", 04777},
                                         std::pair{groupFolder / "old.pdf", 0666},
                                         std::pair{groupFolder / "old.txt", 04777}}) {
            quarnel::test::writeFile(file, "old");
            ASSERT_EQ(::chown(file.c_str(), registrar.uid, shared), 0);
            ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(mode)), 0);
        }
        const auto saveAs = [&](const fs::path& file) { return frmTextViewer(dir / "R0000001.TXT").saveAs(file); };
        const struct {
            const char* what;
            std::function<bool(const fs::path&)> write;
            fs::path file, written;
            gid_t group;
            mode_t mode;
        } writes[] = {
            {"a PDF file in the home folder", pdf, home / "abstract.pdf", home / "abstract.pdf", shared, 0600},
            {"a PDF file over an old one", pdf, home / "old.pdf", home / "old.pdf", shared, 0600},
            {"a report saved in the home folder", saveAs, home / "report.txt", home / "report.txt", shared, 0600},
            {"a report saved over a set-user-id file", saveAs, home / "old.txt", home / "old.txt", shared, 0600},
            {"the second file of a print command", printFile, home / "abstract.pdf", home / "abstract-2.pdf", shared,
             0600},
            {"a PDF file in the group's folder", pdf, groupFolder / "abstract.pdf", groupFolder / "abstract.pdf",
             installationGroup, 0660},
            {"a PDF file over an old one there", pdf, groupFolder / "old.pdf", groupFolder / "old.pdf",
             installationGroup, 0660},
            {"a report saved over a set-user-id file there", saveAs, groupFolder / "old.txt", groupFolder / "old.txt",
             installationGroup, 0660},
            {"the second file of a print command there", printFile, groupFolder / "abstract.pdf",
             groupFolder / "abstract-2.pdf", installationGroup, 0660},
        };
        // The registrar's process, as the program runs: the registrar's
        // own umask, and the installation named.
        const int status = quarnel::test::runAs(registrar, shared, installationGroup, [&] {
            ::umask(umask);
            keepInstallationGroupOfWrittenFiles(installation);
            int failed = 0;
            for (const auto& w : writes)
                if (!w.write(w.file)) {
                    std::fprintf(stderr, "%s was not written\n", w.what);
                    ++failed;
                }
            return failed;
        });
        ASSERT_EQ(status, 0);
        for (const auto& w : writes) {
            SCOPED_TRACE(w.what);
            struct stat st {};
            ASSERT_EQ(::lstat(w.written.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, registrar.uid);
            EXPECT_EQ(st.st_gid, w.group);
            EXPECT_EQ(st.st_mode & 07777, w.mode) << std::oct << (st.st_mode & 07777);
        }
    }
}

} // namespace
} // namespace quarnel::editruns::test
