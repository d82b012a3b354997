// Who besides root and the account itself may change the certificate file a
// server connection is checked against: the file, and every folder on the
// way to it, where it really is and as the path names it.
#include "Accounts.h"
#include "ServerTransport.h"
#include "TempDir.h"
#include "TrustedCertificate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace quarnel::test {
namespace {

TEST(TrustedCertificateFile, OthersWhoMayChangeItOrItsFoldersAreNamed)
{
    TempDir tmp;
    // The test's own folder: only its account writes it (above it, / and /tmp).
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const std::string group = groupName(::getegid());
    const struct {
        const char* label;
        fs::perms folder;
        fs::perms file;
        std::vector<std::string> named;   // relative to tmp
    } cases[] = {
        {"root's and the account's only", fs::perms(0755), fs::perms(0644), {}},
        {"a folder every account writes", fs::perms(0777), fs::perms(0644), {"f (every account)"}},
        {"a folder that keeps entries to their owners", fs::perms(01777), fs::perms(0644), {}},
        {"a file the group writes", fs::perms(0755), fs::perms(0664), {"f/server.crt (the group " + group + ")"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(tmp / "f");
        fs::create_directory(tmp / "f");
        writeFile(tmp / "f" / "server.crt", "certificate");
        fs::permissions(tmp / "f" / "server.crt", c.file);
        fs::permissions(tmp / "f", c.folder);
        std::vector<std::string> expected;
        for (const std::string& n : c.named)
            expected.push_back((tmp.path() / n).string());
        EXPECT_EQ(changeableByOthers((tmp / "f" / "server.crt").string()), expected);
    }

    // Named through a link from a closed folder: the open folder where the
    // file really is.
    fs::create_directory(tmp / "closed");
    fs::permissions(tmp / "closed", fs::perms(0755));
    fs::create_symlink(tmp / "f" / "server.crt", tmp / "closed" / "server.crt");
    fs::permissions(tmp / "f", fs::perms(0777));
    fs::permissions(tmp / "f" / "server.crt", fs::perms(0644));
    EXPECT_EQ(changeableByOthers((tmp / "closed" / "server.crt").string()),
              std::vector<std::string>{(tmp / "f").string() + " (every account)"});
}

// A certificate in a folder another account owns and its group writes:
// the warning names the folder, and its commands, run word for word (as
// root, whose "sudo" is its own shell), leave nothing another account may
// change, so that the warning does not come back.
TEST(TrustedCertificateFile, TheWarningsCommandsRunAsWrittenLeaveNothingToName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs root";
    TempDir tmp;
    fs::permissions(tmp.path(), fs::perms(0755));
    const fs::path folder = tmp / "certs", file = folder / "server.crt";
    fs::create_directory(folder);
    writeFile(file, "certificate");
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0775), 0);
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ServerTransport t;
    t.host = "tracking.example";
    t.address = "192.0.2.10";
    t.encrypted = t.serverChecked = true;
    t.trustedCertificate = file.string();
    const std::string cs = "Provider=PostgreSQL;Host=tracking.example;SSL Mode=verify-full;SSL Root Cert=" + file.string();
    const std::vector<std::string> warnings = serverConnectionWarnings(t, cs, "TrackingDbConnectionString in Q");
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& text = warnings[0];
    EXPECT_NE(text.find("\n" + folder.string() + " (the account "), std::string::npos) << text;
    const std::string before = "writable by root alone (", after = "), as the README";
    const size_t from = text.find(before), to = text.find(after);
    ASSERT_NE(from, std::string::npos) << text;
    ASSERT_NE(to, std::string::npos) << text;
    std::string commands = text.substr(from + before.size(), to - from - before.size());
    for (size_t at = commands.find("sudo "); at != std::string::npos; at = commands.find("sudo ", at))
        commands.erase(at, 5);
    ASSERT_EQ(std::system(commands.c_str()), 0) << commands;
    EXPECT_EQ(changeableByOthers(file.string()), std::vector<std::string>{});
    EXPECT_EQ(serverConnectionWarnings(t, cs, "TrackingDbConnectionString in Q"), std::vector<std::string>{});
    EXPECT_EQ(readFile(file), "certificate");
}

} // namespace
} // namespace quarnel::test
