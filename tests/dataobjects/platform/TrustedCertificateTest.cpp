// Who besides root and the account itself may change the certificate file a
// server connection is checked against: the file, and every folder on the
// way to it, where it really is and as the path names it.
#include "Accounts.h"
#include "TempDir.h"
#include "TrustedCertificate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
} // namespace quarnel::test
