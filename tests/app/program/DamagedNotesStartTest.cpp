// The program's own start, with a bundle in work and a note of the crash
// safety left damaged: every kind of note, cut at every line (at its start
// and in its middle), empty, garbage, a symbolic link, a link to a named
// pipe, a named pipe, a directory. Each start lets the registrar in through
// the login window, shows one box that names the note and what could not be
// read in it, and leaves the stores, the files and the note itself as they
// were. Another account's file in place of a note is refused by the login
// itself, naming it: the registrar's folder holds it where only this account
// should. A note with a second name (as a snapshot backup leaves it) is
// given a name of its own by the login, which says so, the other name's
// file left as it was.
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
    case Damage::SecondName: return "It has a second name";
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
        folder = s.gInProcessFolder->path();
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
        if (damage.what == Damage::SecondName) {
            const fs::path other = aside.path() / ("second-name-" + noteFileName(kind));
            const std::string kept = standing(other);
            { HeadlessProgram h(inst, "TST"); }
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_EQ(boxes.shown()[0].icon, MsgIcon::Information);
            EXPECT_NE(boxes.shown()[0].text.find("\r\n" + note.string() + " (2 names in all)"), std::string::npos)
                << boxes.shown()[0].text;
            EXPECT_EQ(standing(note), planted);
            EXPECT_EQ(fs::hard_link_count(note), 1u);
            EXPECT_EQ(standing(other), kept);
            EXPECT_EQ(fs::hard_link_count(other), 1u);
            continue;
        }
        if (damage.what == Damage::OtherAccount) {
            EXPECT_THROW(HeadlessProgram(inst, "TST"), FatalReport);
            ASSERT_EQ(boxes.shown().size(), 1u);
            EXPECT_NE(boxes.shown()[0].text.find("\r\n" + note.string() + " belongs to the account nobody"),
                      std::string::npos)
                << boxes.shown()[0].text;
            EXPECT_EQ(standing(note), planted);
            continue;
        }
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

// Notes of an abort or a take-in, in this version's form and the previous
// version's, that name files outside the folders the abort and the take-in
// put them in: a registrar's private file as the accepted copy to put back
// into the raw folder, or as the raw file or the converted copy to remove,
// and the registrar's .bashrc as the place to put back a bundle's file of
// which no accepted copy is at hand. Each start lets the registrar in, one
// box names the note and the file, and nothing of the registrar's is read,
// copied, written over or removed. (With its accepted copy at hand, an
// abort whose place lies in a folder that fails the raw folder's check is
// finished into the raw folder set at login: ChosenRawFolderTest.)
TEST(DamagedNoteAtTheStartNaming, AFileOutsideItsFolderAndNothingIsDoneForIt)
{
    shell::test::ensureApplication();
    const shell::test::ShellInstallation inst;
    quarnel::test::TempDir home;
    const fs::path letter = home / "letter.txt", bashrc = home / ".bashrc";
    quarnel::test::writeFile(letter, "the registrar's own letter");
    quarnel::test::writeFile(bashrc, "the registrar's own .bashrc");
    fs::path folder, raw, accepted;
    int32_t bundle = 0;
    {
        ScriptedMessageBox boxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        ASSERT_EQ(tst.status, -1);
        shell::AppSession& s = tst.modules.session();
        raw = fs::path(s.gCurrentUser->RawAbsDir()) / "B.DAT";
        std::ofstream(raw, std::ios::binary) << demoBundle('9', 3);
        takeIn(s, "B.DAT");
        folder = s.gInProcessFolder->path();
        bundle = shell::InProcessStore(s.stores(), s.inProcess()).GetActiveBundleID();
        accepted = fs::path(s.gCurrentUser->AccBunDir()) / acceptedCopyName(bundle);
        ASSERT_TRUE(fs::exists(accepted));
    }
    std::string untouched;
    {
        ScriptedMessageBox boxes;
        StartedProgram tst(inst.ini(), "TST", "TEST1");
        untouched = registrarsWorld(tst.modules.session());
    }
    const fs::path intoRaw = raw.parent_path() / "LETTER.DAT";
    const auto intake = [&](const std::string& stage, const fs::path& rawFile, const fs::path& converted) {
        return std::vector<std::string>{"stage=" + stage,        "raw=" + rawFile.string(),
                                        "converted=" + converted.string(), "lastBundleIdBefore=0",
                                        "bundleId=" + std::to_string(stage == "filed" ? bundle : 0),
                                        "received=01152020",     "doNotRelease=0"};
    };
    const struct Case {
        const char* what;
        NoteKind kind;
        std::vector<std::string> lines;
        fs::path outside;
    } cases[] = {
        {"an abort putting a private file back into the raw folder", NoteKind::Abort,
         {"999", letter.string(), intoRaw.string()}, letter},
        {"an abort putting a bundle's file back over .bashrc", NoteKind::Abort,
         {"999", (accepted.parent_path() / acceptedCopyName(999)).string(), bashrc.string()}, bashrc},
        {"a take-in whose converted copy is a private file", NoteKind::Intake,
         intake("converted", raw, letter), letter},
        {"a take-in whose raw file is a private file", NoteKind::Intake,
         intake("filed", letter, raw.parent_path() / "temp.Ab12Cd" / "B.DAT"), letter},
    };
    for (const Case& c : cases)
        for (const bool previous : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (previous ? ", the previous version's form" : ", this version's form"));
            std::string text = previous ? "" : std::string(kNoteFormatMark);
            for (const std::string& line : c.lines)
                text += line + "\n";
            if (!previous)
                text += "end\n";
            const fs::path note = notePath(folder, c.kind);
            quarnel::test::writeFile(note, text);
            ScriptedMessageBox boxes;
            {
                StartedProgram tst(inst.ini(), "TST", "TEST1");
                ASSERT_EQ(tst.status, -1) << "the program goes on";
                EXPECT_EQ(tst.modules.session().gCurrentUser->User(), "TST");
                ASSERT_EQ(boxes.shown().size(), 1u);
                EXPECT_NE(boxes.shown()[0].text.find(note.string() + "\rIt names " + c.outside.string()),
                          std::string::npos)
                    << boxes.shown()[0].text;
                EXPECT_EQ(registrarsWorld(tst.modules.session()), untouched);
            }
            EXPECT_EQ(quarnel::test::readFile(note), text);
            EXPECT_EQ(quarnel::test::readFile(letter), "the registrar's own letter");
            EXPECT_EQ(quarnel::test::readFile(bashrc), "the registrar's own .bashrc");
            EXPECT_FALSE(fs::exists(intoRaw));
            fs::remove(note);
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
