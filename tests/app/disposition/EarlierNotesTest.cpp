// Notes an earlier version left, read after an upgrade over work in
// progress: the previous version's (each written whole, without the closing
// line) and the earlier builds' since the closing line came (closed, without
// the mark of the format). Each is read strictly as its version wrote it and
// its work finished; a note of this version without its closing line is
// damaged. (Every road stopped at each of its named points, its notes then
// written in an earlier form: the kill tests, tests/app/intake.)
#include "AppSession.h"
#include "DamagedNotes.h"
#include "HeldAbstracts.h"
#include "InProcessStore.h"
#include "IntakeFixture.h"
#include "NoteDamage.h"
#include "TempDir.h"
#include "clsUser.h"

#include <fstream>

namespace fs = std::filesystem;

namespace quarnel::disposition::test {

using namespace quarnel::intake;
using namespace quarnel::intake::test;
namespace {

NoteFacts factsIn(const quarnel::test::TempDir& dir) { return notedFactsIn(dir.path()); }

// Every kind's note as the previous version's writer made it, and closed
// without the mark, reads whole, with the fields this version's note of the
// same work gives; the same bytes as a link, behind a pipe, as another
// account's file, or an empty or garbage file instead are damaged, as
// this version's are.
TEST(EarlierNotes, EveryKindReadsWholeAsItsVersionWroteIt)
{
    quarnel::test::TempDir dir;
    const NoteFacts facts = factsIn(dir);
    const fs::path folder = dir / "notes", aside = dir / "aside";
    fs::create_directories(folder);
    fs::create_directories(aside);
    for (NoteKind kind : kNoteKinds) {
        SCOPED_TRACE(noteFileName(kind));
        const std::string marked = wholeNote(kind, facts);
        quarnel::test::writeFile(notePath(folder, kind), marked);
        const std::optional<std::string> previous = previousVersionsNote(folder, kind, facts.installation);
        ASSERT_TRUE(previous.has_value());
        EXPECT_EQ(previous->find("end\n"), std::string::npos) << *previous;
        for (EarlierForm form : {EarlierForm::PreviousVersion, EarlierForm::ClosedUnmarked}) {
            SCOPED_TRACE(formName(form));
            removeNoteFile(folder, kind);
            quarnel::test::writeFile(notePath(folder, kind), marked);
            rewriteNotesAs(folder, form, nullptr, facts.installation);
            const std::vector<DamagedNote> damaged = damagedNotes(folder, facts.installation);
            EXPECT_TRUE(damaged.empty()) << damaged.front().problem;
            EXPECT_EQ(previousVersionsNote(folder, kind, facts.installation), previous) << "the same fields";
            const std::string earlier = quarnel::test::readFile(notePath(folder, kind));
            for (const Damage& d : damagesOf(earlier, false)) {
                if (d.what == Damage::Cut)
                    continue;
                plantNote(folder, kind, earlier, d, aside);
                EXPECT_EQ(damagedNotes(folder, facts.installation).size(), 1u) << d.name();
            }
        }
        removeNoteFile(folder, kind);
    }
}

// The older forms the previous version still read: the end of a bundle
// noted as "release", or "released" with its figures, and a rejection noted
// without where the abstract came from and its events; and a move of the
// builds since the closing line came, without its token.
TEST(EarlierNotes, TheOlderFormsThePreviousVersionReadAreReadAsItReadThem)
{
    quarnel::test::TempDir dir;
    quarnel::test::writeFile(notePath(dir.path(), NoteKind::BundleEnding), "release\n");
    NoteRead<BundleEnding> ending = readBundleEnding(dir.path());
    ASSERT_TRUE(ending.whole());
    EXPECT_EQ(ending->stage, EndStage::Release);
    EXPECT_FALSE(ending->scope.has_value()) << "every releasable abstract in process";

    quarnel::test::writeFile(notePath(dir.path(), NoteKind::BundleEnding), "released\n12\n3\n/q/P0000042.BUN");
    ending = readBundleEnding(dir.path());
    ASSERT_TRUE(ending.whole());
    EXPECT_EQ(ending->stage, EndStage::Released);
    EXPECT_EQ(ending->released, 12);
    EXPECT_EQ(ending->remaining, 3);
    EXPECT_EQ(ending->names, "/q/P0000042.BUN");

    // The builds since the closing line came noted moves without a token.
    quarnel::test::writeFile(notePath(dir.path(), NoteKind::Moves), "hold OTH\n1001\n1002\nend\n");
    const NoteRead<HeldMove> move = readMoveNote(dir.path());
    ASSERT_TRUE(move.whole());
    EXPECT_EQ(move->heldFor, "OTH");
    EXPECT_EQ(move->token, "");
    EXPECT_EQ(move->ids, (std::vector<int32_t>{1001, 1002}));

    quarnel::test::writeFile(notePath(dir.path(), NoteKind::RejectedAbstract), "1001 13388");
    const NoteRead<RejectNote> reject = readRejectNote(dir.path());
    ASSERT_TRUE(reject.whole());
    EXPECT_EQ(reject->absRefId, 1001);
    EXPECT_EQ(reject->length, 13388u);
    EXPECT_EQ(reject->from, RejectedFrom::Store);
    EXPECT_LT(reject->eventsBefore, 0) << "its events unknown: none is logged for it";
}

// What no version wrote is damaged, whatever its form: this version's note
// without its closing line, a later format, a note cut within its mark, a
// note of the previous version cut within a line or given a form it never
// wrote, and a move of this version without its token.
TEST(EarlierNotes, WhatNoVersionWroteIsDamaged)
{
    quarnel::test::TempDir dir;
    const NoteFacts facts = factsIn(dir);
    const fs::path folder = dir / "notes";
    fs::create_directories(folder);
    const std::string mark(kNoteFormatMark);
    struct Case {
        NoteKind kind;
        std::string text;
        const char* problem;
    };
    const std::string intake = [&] {
        quarnel::test::writeFile(notePath(folder, NoteKind::Intake), wholeNote(NoteKind::Intake, facts));
        std::string text = *previousVersionsNote(folder, NoteKind::Intake, facts.installation);
        removeNoteFile(folder, NoteKind::Intake);
        return text;
    }();
    const Case cases[] = {
        {NoteKind::WholeDisposition, mark + "HoldAll\n", "closing line"},
        {NoteKind::WholeDisposition, "Quarnel note, format 3\nHoldAll\nend\n", "format 3"},
        {NoteKind::WholeDisposition, mark.substr(0, 9), "cut short"},
        {NoteKind::WholeDisposition, "HoldAll\n", ""},
        {NoteKind::WholeDisposition, "Hold", ""},
        {NoteKind::Intake, intake.substr(0, intake.size() - 1), "cut short"},
        {NoteKind::Processing, "due", "cut short"},
        {NoteKind::Dispositions, "81234567890123\n100\tInPro", "cut short"},
        {NoteKind::Moves, "hold OTH\n1001\n100", "cut short"},
        {NoteKind::Moves, mark + "hold OTH\n1001\nend\n", "token"},
        {NoteKind::Moves, "pull\n1001 0123456789abcdef\n", ""},
        {NoteKind::RejectedAbstract, "1001 13388 store 0\n", ""},
        {NoteKind::BundleEnding, "stage=released\nrequest=Release\nbundleId=7\nheldMode=0\nreleased=3\nremaining=0\n"
                                 "names=/q/P0000007.BUN\n",
         ""},
        {NoteKind::BundleEnding, "released\n12\n", ""},
        {NoteKind::Abort, "7\n", ""},
        {NoteKind::Abort, "7\n" + facts.accepted.string() + "\n" + facts.raw.string(), "cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(noteFileName(c.kind) + " holding \"" + c.text + "\"");
        quarnel::test::writeFile(notePath(folder, c.kind), c.text);
        const std::vector<DamagedNote> damaged = damagedNotes(folder, facts.installation);
        ASSERT_EQ(damaged.size(), 1u);
        EXPECT_EQ(damaged[0].kind, c.kind);
        EXPECT_NE(damaged[0].problem.find(c.problem), std::string::npos) << damaged[0].problem;
        removeNoteFile(folder, c.kind);
    }
}

// The end of a bundle in the older forms the previous version still read,
// at the start: "release" (the release noted, nothing of it done) releases
// every releasable abstract in process; "released" with its figures (the
// store emptied by the release) shows that summary. Either then offers the
// reports and accumulates the edit results.
TEST(EarlierNotes, TheOlderFormsOfTheEndOfABundleAreFinishedAtTheStart)
{
    for (const bool releasedBefore : {false, true}) {
        SCOPED_TRACE(releasedBefore ? "released, its summary due" : "the release noted");
        shell::test::ShellInstallation inst;
        ASSERT_EQ(takeInBundle(inst, 3).size(), 3u);
        int32_t failures = 0;
        fs::path note;
        {
            HeadlessProgram h(inst);
            ScriptedMessageBox boxes;
            HeadlessEnd(*h.s).mod().marks().ReleaseAllAbstract();
            failures = storedFailures(*h.s->gEditDB);
            note = notePath(h.s->gInProcessFolder->path(), NoteKind::BundleEnding);
        }
        ASSERT_GT(failures, 0);
        std::string names = "the release file";
        if (releasedBefore) {
            runChildKilledAt([&] {
                HeadlessProgram h(inst);
                ScriptedMessageBox boxes;
                dieAt("release-engine-done");
                HeadlessEnd(*h.s).end().release(ReleaseRequest::Release);
            });
            names = readBundleEnding(note.parent_path())->names;
            quarnel::test::writeFile(note, "released\n3\n0\n" + names);
        } else {
            quarnel::test::writeFile(note, "release\n");
        }
        ProgramForUser tst(inst, "TST");
        shell::AppSession& s = tst.session();
        ScriptedMessageBox boxes;
        tst.services().StartupFinished(s);
        ASSERT_EQ(boxes.shown().size(), 2u);
        EXPECT_EQ(boxes.shown()[0].text.rfind("3 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
        if (releasedBefore) {
            EXPECT_EQ(boxes.shown()[0].text, "3 abstracts rebundled as \r" + names + "\r0 abstracts remain in-process.");
        }
        EXPECT_EQ(boxes.shown()[1].text, "Press OK to view, print, or save the KETREL report.?");
        EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
        EXPECT_EQ(folderBytes(s.gQuarnedAbstractsDir), 3u * (6694u + 2u)) << "released once";
        EXPECT_EQ(storedFailures(*s.gEditDB), 0);
        EXPECT_EQ(accumulatedRows(*s.gTrackDB), failures);
        EXPECT_FALSE(fs::exists(note));
    }
}

// The upgrade over a Hold All stopped before its release: the previous
// version's note of it ("HoldAll", no line end) is finished at the start as
// the command would have been, with no damaged-note box: the bundle is
// released, its summary shown and its reports offered, and every command
// works again.
TEST(EarlierNotes, AHoldAllThePreviousVersionStoppedBeforeItsReleaseIsReleasedAtTheStart)
{
    shell::test::ShellInstallation inst;
    ASSERT_EQ(takeInBundle(inst, 3).size(), 3u);
    {
        HeadlessProgram h(inst);
        ScriptedMessageBox boxes;
        ASSERT_GT(storedFailures(*h.s->gEditDB), 0);
        ASSERT_TRUE(HeadlessEnd(*h.s).mod().held().HoldAllAbstracts("OTH"));
        const fs::path note = notePath(inProcessFolder(h.s->stores()), NoteKind::WholeDisposition);
        ASSERT_TRUE(fs::exists(note)) << "the release is still due";
        quarnel::test::writeFile(note, "HoldAll");
    }
    ProgramForUser tst(inst, "TST");
    shell::AppSession& s = tst.session();
    ScriptedMessageBox boxes;
    tst.services().StartupFinished(s);
    for (const MessageBoxRequest& b : boxes.shown())
        if (b.text.find("rebundled") == std::string::npos && b.text.find("KETREL") == std::string::npos)
            ADD_FAILURE() << "box: " << b.text;
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].text.rfind("0 abstracts rebundled as \r", 0), 0u) << boxes.shown()[0].text;
    EXPECT_EQ(boxes.shown()[1].text, "Press OK to view, print, or save the KETREL report.?");
    EXPECT_EQ(heldRowsFor(*s.gTrackDB, "OTH"), 3);
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 0);
    EXPECT_EQ(storedFailures(*s.gEditDB), 0) << "accumulated";
    EXPECT_GT(accumulatedRows(*s.gTrackDB), 0);
    for (NoteKind kind : kNoteKinds)
        EXPECT_FALSE(fs::exists(notePath(inProcessFolder(s.stores()), kind))) << noteFileName(kind);

    // The registrar takes the next bundle in.
    boxes.clear();
    std::ofstream(fs::path(s.gCurrentUser->RawAbsDir()) / "NEXT.DAT", std::ios::binary) << demoBundle('9', 2);
    takeIn(s, "NEXT.DAT");
    EXPECT_EQ(inProcessRows(*s.gInProcessDB), 2);
    for (const MessageBoxRequest& b : boxes.shown())
        ADD_FAILURE() << "box: " << b.text;
}

} // namespace
} // namespace quarnel::disposition::test
