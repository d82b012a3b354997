/*
 * Explains a failed certificate check from the dates in the local certificate file, and lists who
 * could alter that file. The first part reads the PEM file, compares each validity period with the
 * clock and picks one message. The second walks the path folder by folder, looking at owners and
 * permission bits; changeable() does that work, and its two public callers turn the same list into
 * readable lines or into shell commands. Nothing here changes a file or runs a command.
 */
#include "TrustedCertificate.h"

#include "Accounts.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// The certificates of a PEM file, as libpq reads its root certificates.
std::vector<Certificate> readCertificates(const std::string& file)
{
    // A file that cannot be opened gives the same empty list as one without certificates. Reading
    // stops at the first block that fails, so certificates after a damaged one are not returned.
    std::vector<Certificate> certificates;
    std::FILE* in = std::fopen(file.c_str(), "r");
    if (!in)
        return certificates;
    while (X509* x = PEM_read_X509(in, nullptr, nullptr, nullptr))
        certificates.emplace_back(x, &X509_free);
    std::fclose(in);
    // The entry would otherwise stay in the thread's OpenSSL error queue, where a later call's
    // check could take it for its own.
    ERR_clear_error();   // the end of the file, read as a failure
    return certificates;
}

std::string dayOf(const ASN1_TIME* time)
{
    std::tm tm{};
    char text[32];
    if (ASN1_TIME_to_tm(time, &tm) != 1 || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &tm) == 0)
        return "an unreadable date";
    return text;
}

} // namespace

// One certificate valid now decides the answer at once, whatever the others say. Otherwise the
// latest end among the ended ones is named, or, when none has ended, the earliest beginning.
std::string certificateCheckFailureText(const std::string& trusted)
{
    const std::vector<Certificate> certificates = readCertificates(trusted);
    if (certificates.empty())
        return {};
    // Both point into the certificates above and are not freed here; the vector has to outlive
    // them.
    const ASN1_TIME* lastEnd = nullptr;
    const ASN1_TIME* firstBegin = nullptr;
    for (const Certificate& c : certificates) {
        const ASN1_TIME* begins = X509_get0_notBefore(c.get());
        const ASN1_TIME* ends = X509_get0_notAfter(c.get());
        if (X509_cmp_current_time(ends) < 0) {
            if (!lastEnd || ASN1_TIME_compare(ends, lastEnd) > 0)
                lastEnd = ends;
        } else if (X509_cmp_current_time(begins) > 0) {
            if (!firstBegin || ASN1_TIME_compare(begins, firstBegin) < 0)
                firstBegin = begins;
        } else {
            // A certificate the workstation trusts today: the server showed
            // another one.
            return "The server's certificate does not match the one this workstation trusts for it, in " + trusted +
                   " (SSL Root Cert; made " + dayOf(begins) + ", valid until " + dayOf(ends) +
                   "). When the server's certificate has been renewed, this workstation needs a copy of the new one "
                   "in place of " + trusted + ", as the README's section on the tracking database on a server says "
                   "(a new certificate for the server), and is refused until it has it. When it has not been "
                   "renewed, another computer may be passing for the server: nothing was sent to it; tell the "
                   "administrator.";
        }
    }
    if (lastEnd)
        return "The certificate this workstation trusts for the server, in " + trusted + " (SSL Root Cert), ended on " +
               dayOf(lastEnd) + ", and the server is refused from that day. The server needs a new certificate, and "
               "every workstation a copy of it in place of " + trusted + ", as the README's section on the tracking "
               "database on a server says (a new certificate for the server); where the server has its new "
               "certificate already, only this workstation's copy is missing.";
    // firstBegin is set here: the list was not empty, and a certificate that neither returned nor
    // set lastEnd has set it.
    return "The certificate this workstation trusts for the server, in " + trusted + " (SSL Root Cert), is valid "
           "only from " + dayOf(firstBegin) + ": check the date and time of this computer.";
}

namespace {

// The entries changeableByOthers names: each path, and who may change it.
std::vector<std::pair<std::string, std::string>> changeable(const std::string& file)
{
    const uid_t self = ::geteuid();
    std::vector<std::pair<std::string, std::string>> named;
    // Device and inode identify an entry, so one met in both walks is named once, under the path
    // found first.
    std::set<std::pair<dev_t, ino_t>> seen;
    const auto walk = [&](const fs::path& path) {
        fs::path at;
        for (const fs::path& part : path) {
            at /= part;
            struct stat st {};
            // Follows links, so the bits are those of the target. An entry that cannot be examined
            // ends this walk, and what was found before it is kept.
            if (::stat(at.c_str(), &st) != 0)
                return;
            // In a folder that keeps its entries to their owners, others may
            // put nothing in the place of an entry that is not theirs.
            const bool keepsEntries = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
            std::string who;
            // Write access for everyone covers owner and group, so they are not named besides. A
            // root folder of mode 1777 is not named at all; one of mode 0775 is named for its
            // group.
            if (!keepsEntries && (st.st_mode & S_IWOTH)) {
                who = "every account";
            } else {
                if (st.st_uid != 0 && st.st_uid != self)
                    who = "the account " + accountName(st.st_uid);
                if (!keepsEntries && (st.st_mode & S_IWGRP))
                    who += (who.empty() ? "" : ", ") + std::string("the group ") + groupName(st.st_gid);
            }
            if (!who.empty() && seen.insert({st.st_dev, st.st_ino}).second)
                named.emplace_back(at.string(), who);
        }
    };
    std::error_code ec;
    // A relative path is completed first, as the folders above the current one count too.
    const fs::path absolute = fs::absolute(file, ec);
    if (ec)
        return named;
    walk(absolute.lexically_normal());
    // Fails when the file does not exist; the first walk's findings are then the whole answer.
    const fs::path real = fs::canonical(absolute, ec);
    if (!ec)
        walk(real);
    return named;
}

} // namespace

std::vector<std::string> changeableByOthers(const std::string& file)
{
    std::vector<std::string> named;
    for (const auto& [path, who] : changeable(file))
        named.push_back(path + " (" + who + ")");
    return named;
}

std::string makeRootsAloneCommands(const std::string& file)
{
    std::string folders;
    std::error_code ec;
    for (const auto& [path, who] : changeable(file))
        if (fs::is_directory(path, ec))
            folders += " " + path;
    std::string commands = "sudo chown root:" + folders + " " + file;
    // Without folders to change, chmod go-w would have no operand.
    if (!folders.empty())
        commands += "; sudo chmod go-w" + folders;
    return commands + "; sudo chmod 644 " + file;
}

} // namespace quarnel
