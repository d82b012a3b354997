// quarnel-editc as a user runs it: byte code out, errors naming the file,
// line and column, nothing written for bad source, and its exit statuses.

#include "EditCompiler.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

using quarnel::test::TempDir;

// Runs the command with `arguments`; answers its exit status, with its
// standard error in `errors`.
int editc(const TempDir& dir, const std::string& arguments, std::string& errors)
{
    // The line goes through the shell unquoted, so the paths and arguments must hold no blanks or
    // shell characters.
    const auto command = quarnel::test::binaryDir() / "tools" / "quarnel-editc";
    const auto errorFile = dir / "stderr.txt";
    const std::string line = command.string() + " " + arguments + " 2>" + errorFile.string();
    const int status = std::system(line.c_str());
    errors = std::filesystem::exists(errorFile) ? quarnel::test::readFile(errorFile) : "";
    // system() answers a wait status, not an exit status; -1 stands for a command that did not
    // exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// The same source is compiled twice, with the field description and without it, to show that the
// name "Sex" is resolved through that file alone.
TEST(EditCompilerCommand, WritesByteCodeNamingFieldsFromTheFieldDescription)
{
    TempDir dir;
    quarnel::test::writeFile(dir / "edit.txt", "if (empty(#S\"Sex\")) return fail;\nreturn pass;\n");
    const auto fields = quarnel::test::sourceDir() / "setup" / "naaccr10-fields.tsv";
    std::string errors;
    ASSERT_EQ(editc(dir, "--fields " + fields.string() + " " + (dir / "edit.txt").string() + " " +
                             (dir / "edit.bin").string(),
                    errors),
              0)
        << errors;
    // #S"Sex" has become #220, and F0003 skips the three characters of "DQ;" when the condition
    // fails.
    EXPECT_EQ(quarnel::test::readFile(dir / "edit.bin"), "@F0003(MK(#220))DQ;\nDR;");

    // Without --fields the name cannot be resolved: status 1, and no output file is left behind.
    ASSERT_EQ(editc(dir, "--hex " + (dir / "edit.txt").string() + " " + (dir / "edit.hex").string(), errors), 1);
    EXPECT_NE(errors.find("fields can be named only with a data dictionary"), std::string::npos) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "edit.hex"));

    quarnel::test::writeFile(dir / "plain.txt", "return pass;");
    ASSERT_EQ(editc(dir, "--hex " + (dir / "plain.txt").string() + " " + (dir / "plain.hex").string(), errors), 0);
    // The byte code is "@DR;", written as the hexadecimal codes of its four characters.
    EXPECT_EQ(quarnel::test::readFile(dir / "plain.hex"), "40 44 52 3B\n");
}

TEST(EditCompilerCommand, NamesFileLineAndColumnOfBadSource)
{
    TempDir dir;
    const auto source = dir / "bad.txt";
    quarnel::test::writeFile(source, "int x;\nx = 1 < 2 < 3;\n");
    std::string errors;
    EXPECT_EQ(editc(dir, source.string() + " " + (dir / "out.bin").string(), errors), 1);
    EXPECT_EQ(errors.rfind(source.string() + ":2:11: comparisons cannot be chained", 0), 0u) << errors;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
}

TEST(EditCompilerCommand, RefusesAWrongCommandLine)
{
    TempDir dir;
    std::string errors;
    // Status 2 is for a command line of the wrong form: no arguments, an unknown option, three
    // names. A well-formed one whose source cannot be read gives 1, like bad source.
    EXPECT_EQ(editc(dir, "", errors), 2);
    EXPECT_EQ(editc(dir, "--bogus x", errors), 2);
    EXPECT_EQ(editc(dir, "a b c", errors), 2);
    EXPECT_EQ(editc(dir, (dir / "missing.txt").string(), errors), 1);
    EXPECT_NE(errors.find("cannot read"), std::string::npos);
}
