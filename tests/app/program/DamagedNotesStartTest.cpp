// The program's own start, with a bundle in work and a note of the crash
// safety left damaged: every kind of note, cut at every line (at its start
// and in its middle), empty, garbage, a symbolic link, a link to a named
// pipe, a named pipe, a directory, another account's file. Each start lets
// the registrar in through the login window, shows one box that names the
// note and what could not be read in it, and leaves the stores, the files
// and the note itself as they were.
#include "StartedProgram.h"

#include "AppSession.h"
#include "InProcessStore.h"
#include "NoteDamage.h"
#include "clsUser.h"

#include <fstream>

namespace quarnel::intake::test {
namespace {

namespace fs = std::filesystem;

// The words of the box for a damage that is more than a cut.
std::string problemOf(const Damage& d)
{
    switch (d.what) {
    case Damage::Empty: return "It is empty";
    case Damage::Link:
    case Damage::LinkToPipe: return "It is a symbolic link";
    case Damage::Pipe: return "It is a named pipe";
    case Damage::Directory: return "It is a directory";
    case Damage::OtherAccount: return "It belongs to the account nobody";
    default: return "";
    }
}

class DamagedNoteAtTheStart : public ::testing::TestWithParam<NoteKind> {};

TEST_P(DamagedNoteAtTheStart, TheRegistrarLogsInOneBoxNamesTheNoteAndNothingIsTouched)
{
    shell::test::ensureApplication();
    const NoteKind kind = GetParam();
    const shell::test::ShellInstallation inst;
    quarnel::test::TempDir aside;
    NoteFacts facts;
    fs::path folder;
    {
        ScriptedMessageBox boxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        ASSERT_EQ(tst.status, -1);
        shell::AppSession& s = tst.modules.session();
        const fs::path raw = fs::path(s.gCurrentUser->RawAbsDir()) / "B.DAT";
        std::ofstream(raw, std::ios::binary) << demoBundle('9', 3);
        takeIn(s, "B.DAT");
        folder = inProcessFolder(s.stores());
        facts.bundleId = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
        facts.ids = inProcessIds(*s.gInProcessDB);
        facts.raw = raw;
        facts.converted = raw.parent_path() / "temp.Ab12Cd" / "B.DAT";
        facts.accepted = fs::path(s.gCurrentUser->AccBunDir()) / acceptedCopyName(facts.bundleId);
        ASSERT_EQ(facts.ids.size(), 3u);
    }
    std::string untouched;
    {
        ScriptedMessageBox boxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        ASSERT_EQ(tst.status, -1);
        EXPECT_TRUE(boxes.shown().empty()) << boxes.shown()[0].text;
        untouched = registrarsWorld(tst.modules.session());
    }
    const std::string whole = wholeNote(kind, facts);
    const fs::path note = notePath(folder, kind);
    for (const Damage& damage : damagesOf(whole, true)) {
        SCOPED_TRACE(damage.name());
        plantNote(folder, kind, whole, damage, aside.path());
        const std::string planted = standing(note);
        ScriptedMessageBox boxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        ASSERT_EQ(tst.status, -1) << "the program goes on";
        ASSERT_NE(tst.modules.program().mainWindow(), nullptr);
        EXPECT_TRUE(tst.modules.program().mainWindow()->isVisible());
        EXPECT_EQ(tst.modules.session().gCurrentUser->User(), "TST");
        ASSERT_EQ(boxes.shown().size(), 1u);
        const std::string& text = boxes.shown()[0].text;
        EXPECT_NE(text.find(note.string() + "\r" + problemOf(damage)), std::string::npos) << text;
        EXPECT_EQ(registrarsWorld(tst.modules.session()), untouched);
        EXPECT_EQ(standing(note), planted);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, DamagedNoteAtTheStart, ::testing::ValuesIn(kNoteKinds),
                         [](const ::testing::TestParamInfo<NoteKind>& info) {
                             std::string name = noteFileName(info.param);
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace quarnel::intake::test
