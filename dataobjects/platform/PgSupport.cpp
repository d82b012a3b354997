/*
 * Does the work around a PostgreSQL connection that needs no server session: it reads connection
 * strings, rewrites statements, converts values and words error messages. connectionStringParts
 * splits the string, and both namesServer and libpqParameters build on its list. A statement
 * passes through numberedPlaceholders, its arguments through parameterText, and results come back
 * through valueFromText. connectFailureText turns a failed attempt into advice and may look at the
 * password file on disk to do so. refusedRightText takes its SQL from grantStatements, which reads
 * the table list of trackingTables. The functions share no changing state, so they can be called
 * in any order.
 */
#include "PgSupport.h"

#include "ComError.h"
#include "DbErrors.h"
#include "TrustedCertificate.h"
#include "VbHelpers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace quarnel::pg {

namespace {

constexpr const char* kSource = "Quarnel.Connection";

// PostgreSQL type OIDs of the values that are not read as text.
enum : unsigned int {
    // A type whose OID is not in this list reaches the default case of valueFromText and stays
    // text.
    kBool = 16,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
};

// The databases other than the one tried that lines of the password file
// name for the host, port and user tried (never a password).
std::vector<std::string> passwordFileDatabases(const ConnectAttempt& a)
{
    // The list only enriches a hint in connectFailureText, so a file that cannot be opened gives
    // an empty list and no error.
    std::vector<std::string> databases;
    std::FILE* file = a.passwordFile.empty() ? nullptr : std::fopen(a.passwordFile.c_str(), "r");
    if (!file)
        return databases;
    char buffer[1024];
    while (std::fgets(buffer, sizeof buffer, file)) {
        // host:port:database:user:password, "\" escaping ":" and "\".
        std::vector<std::string> fields(1);
        // The loop ends as soon as the fourth colon opens the fifth field. The password itself is
        // therefore not copied into fields, which keeps it out of the message built from them.
        for (const char* c = buffer; *c && *c != '\n' && *c != '\r' && fields.size() <= 4; ++c) {
            // The character after a backslash is taken literally: "a\:b:5432" gives the fields
            // "a:b" and "5432". A backslash at the very end of the buffer has nothing to escape
            // and is kept as it is.
            if (*c == '\\' && c[1])
                fields.back() += *++c;
            else if (*c == ':')
                fields.emplace_back();
            else
                fields.back() += *c;
        }
        // Blank lines and lines with fewer than four separators end with under five fields and are
        // passed over, as are lines starting with "#".
        if (fields.size() < 5 || fields[0].rfind('#', 0) == 0)
            continue;
        const auto matches = [](const std::string& field, const std::string& value) {
            return field == "*" || field == value;
        };
        const std::string& database = fields[2];
        // A line with "*" or the tried database as its name would not point to a misspelt Database
        // key, so neither is collected. The search of the list keeps a name that occurs on several
        // lines from being reported twice.
        if (matches(fields[0], a.host) && matches(fields[1], a.port) && matches(fields[3], a.user) &&
            database != "*" && database != a.database &&
            std::find(databases.begin(), databases.end(), database) == databases.end())
            databases.push_back(database);
    }
    std::fclose(file);
    return databases;
}

} // namespace

// Walks the string part by part, with i at the start of the current one. Keys keep their spelling
// and may repeat, so callers compare them without regard to case and decide themselves what a
// repeated key means.
std::vector<std::pair<std::string, std::string>> connectionStringParts(const std::string& cs)
{
    std::vector<std::pair<std::string, std::string>> parts;
    size_t i = 0;
    while (i < cs.size()) {
        size_t eq = cs.find('=', i);
        size_t semi = cs.find(';', i);
        if (eq == std::string::npos)
            break;
        // The next "=" belongs to a later part when a semicolon comes first. In "abc;Host=db" the
        // semicolon is at 3 and the "=" at 8, so "abc" is dropped and reading goes on at 4.
        if (semi != std::string::npos && semi < eq) {   // a part without a value
            i = semi + 1;
            continue;
        }
        const std::string key = vb::Trim(cs.substr(i, eq - i));
        size_t v = eq + 1;
        while (v < cs.size() && cs[v] == ' ')
            ++v;
        std::string value;
        if (v < cs.size() && (cs[v] == '"' || cs[v] == '\'')) {
            // Quoted: up to the closing quote; a doubled quote is one quote.
            const char quote = cs[v];
            // Inside quotes a semicolon is part of the value: 'a;b''c' in single quotes gives
            // a;b'c. Blanks inside the quotes are kept too, whereas an unquoted value is trimmed.
            size_t at = v + 1;
            for (; at < cs.size(); ++at) {
                if (cs[at] != quote) {
                    value += cs[at];
                } else if (at + 1 < cs.size() && cs[at + 1] == quote) {
                    value += quote;
                    ++at;
                } else {
                    break;
                }
            }
            // The search starts at the closing quote, so that semicolons within the value do not
            // end the part; text between that quote and the next semicolon is ignored. Without a
            // closing quote the value runs to the end of the string and is the last part.
            semi = at < cs.size() ? cs.find(';', at) : std::string::npos;
        } else {
            semi = cs.find(';', v);
            value = vb::Trim(cs.substr(v, semi == std::string::npos ? std::string::npos : semi - v));
        }
        parts.emplace_back(key, value);
        if (semi == std::string::npos)
            break;
        i = semi + 1;
    }
    return parts;
}

// Builds the common first sentence, then returns at the first cause it recognises. The causes
// named by the server's or libpq's message come before the password cases, and those go from a
// refused password through a missing file and a file open to others down to a file without a
// matching line. Causes are found by English phrases in the message; when none fits, the first
// sentence stands alone.
std::string connectFailureText(const ConnectAttempt& a)
{
    const std::string tried =
        "host " + a.host + ", port " + a.port + ", database " + a.database + ", user " + a.user;
    std::string text = "Could not connect to the database server (" + tried + "): " + a.message;
    if (!text.empty() && text.back() != '.' && text.back() != '?')
        text += '.';
    if (a.message.find("Peer authentication failed") != std::string::npos)
        // Debian's pg_hba.conf lets a local account in on the socket folder
        // only as the role of its own name.
        return text + " On its socket folder the server lets an account in only as the role of the account's own "
                      "name (peer authentication in its pg_hba.conf). Connect over TCP instead (Host=localhost), or "
                      "add to pg_hba.conf, above its line \"local all all peer\", the line \"local " + a.database +
               " " + a.user + " scram-sha-256\" and reload the server; the password then comes from the password "
                              "file, whose line names the socket folder as its host (the default folder as "
                              "localhost).";
    // The server's pg_hba.conf lets no line take the role into the database
    // from this address (over TLS, or in clear): the line it lacks, or the
    // keys that named another database or role than the one meant.
    if (const size_t at = a.message.find("no pg_hba.conf entry for host \""); at != std::string::npos) {
        // The phrase searched for is 31 characters long including its opening quote, so from is
        // the first character of the address, which runs up to the next quote. If that phrase is
        // changed, the 31 must change with it.
        const size_t from = at + 31, to = a.message.find('"', from);
        const std::string address = a.message.substr(from, to == std::string::npos ? 0 : to - from);
        const std::string keys = "; or, when " + a.database + " or " + a.user + " is not the one meant, correct the "
                                 "Database or User ID key of the connection string.";
        // The line to add names this one workstation, so the address gets a full-length prefix:
        // 128 bits for IPv6, recognised by its colon, and 32 bits for IPv4.
        if (a.message.find("SSL encryption") != std::string::npos)
            return text + " The server's pg_hba.conf has no line that lets the role " + a.user + " into the "
                          "database " + a.database + " from this workstation's address " + address + " over TLS. "
                          "On the server, add the line \"hostssl " + a.database + " " + a.user + " " + address +
                   (address.find(':') != std::string::npos ? "/128" : "/32") +
                   " scram-sha-256\" (or the workstations' network in place of the address) to pg_hba.conf and "
                   "reload the server (sudo systemctl reload postgresql)" + keys;
        return text + " The server's pg_hba.conf has no line that lets the role " + a.user + " into the database " +
               a.database + " from this workstation's address " + address + " without encryption. Ask for TLS in "
               "the connection string (SSL Mode=verify-full;SSL Root Cert=<a copy of the server's certificate>), "
               "with a hostssl line for them in the server's pg_hba.conf" + keys;
    }
    // The server's certificate failed the check: why, where the certificate
    // this workstation trusts tells.
    if (a.message.find("certificate verify failed") != std::string::npos && !a.rootCertificate.empty())
        if (const std::string why = certificateCheckFailureText(a.rootCertificate); !why.empty())
            return text + " " + why;
    // The server looks the database up once it has let the role in: a
    // password it took is no reason, the name is.
    if (a.message.find("database \"" + a.database + "\" does not exist") != std::string::npos)
        return text + " The server has no database " + a.database + ": check the Database key of the connection "
                      "string, which names the server database that holds the tracking database (psql -l on the "
                      "server lists them).";
    // From here on the text is about passwords only. A failure that had nothing to do with one,
    // such as a server that does not answer, ends with libpq's reason.
    if (!a.passwordNeeded && !a.passwordSent)
        return text;

    const std::string file = a.passwordFile.empty() ? std::string("~/.pgpass") : a.passwordFile;
    const std::string which = "the password file " + file +
                              (a.passwordFileNamedByEnvironment ? " (named by PGPASSFILE)"
                                                                : " (PGPASSFILE may name another)");
    const std::string line = a.host + ":" + a.port + ":" + a.database + ":" + a.user + ":the-password";
    // A password that was sent must have been found already, so this case comes before the checks
    // of whether the file exists and can be used.
    if (a.passwordSent)
        return text + " The server refused the password given for " + tried + ": correct the line of " + which +
               " that gives it.";

    struct stat st {};
    if (a.passwordFile.empty() || ::stat(a.passwordFile.c_str(), &st) != 0)
        return text + " The server asks for a password, and " + which + " does not exist. Write it with the line " +
               line + " and make it readable by its owner only (chmod 0600 " + file + ").";
    // libpq ignores a password file that its group or others have access to, so the mode is
    // checked before the contents: a correct line would not help while the file is open to them.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return text + " The server asks for a password, and " + which +
               " is not used because other accounts can read it: chmod 0600 " + file + ".";
    // libpq matches a socket folder by its path, the default folder as localhost.
    const std::string socketNote =
        !a.host.empty() && a.host[0] == '/' ? "; a socket folder by its path, the default one as localhost" : "";
    // The file's line may be right and the Database key misspelt.
    const std::vector<std::string> others = passwordFileDatabases(a);
    std::string databases;
    // Joins the names as a sentence does: one stands alone, two become "a and b", three become "a,
    // b and c".
    for (size_t i = 0; i < others.size(); ++i)
        databases += (i == 0 ? "" : i + 1 == others.size() ? " and " : ", ") + others[i];
    return text + " The server asks for a password, and " + which + " holds no line for " + tried +
           ". Add the line " + line + ", its host written exactly as the connection string names it "
           "(localhost and 127.0.0.1 are different hosts there; * matches any" + socketNote +
           "), its database and user too; or, when " + a.database + " is not the database meant, correct the "
           "Database key of the connection string" +
           (others.empty() ? std::string()
                           : " (the file has a line for the database " + databases + " of that host and user)") +
           ".";
}

// The first Provider key decides, even if another follows. A string without that key does not name
// a server.
bool namesServer(const std::string& cs)
{
    for (const auto& [key, value] : connectionStringParts(cs))
        if (vb::equalsNoCase(key, "Provider"))
            return vb::equalsNoCase(value, "PostgreSQL") || vb::equalsNoCase(value, "Quarnel.PostgreSQL");
    return false;
}

// Translates each part through the table below and keeps the order of the string. Several
// spellings lead to the same keyword, so "Server=a;Host=b" yields two host entries. One refused
// key throws, and the caller gets no partial list.
std::vector<std::pair<std::string, std::string>> libpqParameters(const std::string& cs)
{
    static const std::pair<const char*, const char*> keys[] = {
        {"Host", "host"},       {"Server", "host"},          {"Port", "port"},   {"Database", "dbname"},
        {"Initial Catalog", "dbname"}, {"User ID", "user"},  {"User", "user"},   {"UID", "user"},
        {"Service", "service"},
        // TLS: how the server is to be reached and checked, and the
        // certificate it is checked against.
        {"SSL Mode", "sslmode"}, {"SslMode", "sslmode"}, {"SSL Root Cert", "sslrootcert"},
        {"SslRootCert", "sslrootcert"},
    };
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& [key, value] : connectionStringParts(cs)) {
        if (vb::equalsNoCase(key, "Provider") || vb::equalsNoCase(key, "Data Source"))
            continue;
        // Tested before the table lookup so that the message can say where passwords belong. The
        // key alone is enough to refuse the string, even with an empty value, and the message does
        // not repeat the value.
        if (vb::equalsNoCase(key, "Password") || vb::equalsNoCase(key, "PWD"))
            throw ComError(dberr::BadArguments, kSource,
                           "The connection string holds a password. Passwords of the database server are kept in "
                           "the PostgreSQL password file (~/.pgpass) or service file, never in the connection "
                           "string.");
        const char* keyword = nullptr;
        for (const auto& [name, libpq] : keys)
            if (vb::equalsNoCase(key, name))
                keyword = libpq;
        // The message quotes the key but not its value.
        if (!keyword)
            throw ComError(dberr::BadArguments, kSource,
                           "The connection string key '" + key + "' is not known for a PostgreSQL database; use "
                           "Host, Port, Database, User ID, Service, SSL Mode or SSL Root Cert.");
        // libpq would take a relative file from the folder the program was
        // started in, another one for each way of starting it.
        if (std::strcmp(keyword, "sslrootcert") == 0 && !value.empty() && value[0] != '/')
            throw ComError(dberr::BadArguments, kSource,
                           "The connection string's " + key + " names the certificate file " + value +
                           " without its full path: give the full path of the copy of the server's certificate "
                           "(SSL Root Cert=/etc/quarnel/tracking-server.crt, say).");
        // A key with an empty value, as in "Port=;", must still be a known one but is then left
        // out, so it sets no option.
        if (!value.empty())
            params.emplace_back(keyword, value);
    }
    return params;
}

// Copies the statement in one pass and numbers the question marks from left to right, so the first
// argument belongs to $1. "a = ? AND b = '?'" becomes "a = $1 AND b = '?'" with a count of 1. The
// count starts again at 0 on each call, whatever the caller passed in.
std::string numberedPlaceholders(const std::string& sql, int& count)
{
    count = 0;
    std::string out;
    out.reserve(sql.size() + 16);
    for (size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            // A quoted text or name, a doubled quote standing for one.
            size_t end = i + 1;
            while (end < sql.size()) {
                if (sql[end] == c) {
                    if (end + 1 < sql.size() && sql[end + 1] == c) {
                        // A doubled quote does not end the text, so both characters are stepped
                        // over together and the search for the closing quote goes on.
                        end += 2;
                        continue;
                    }
                    break;
                }
                ++end;
            }
            // Copies the quoted part with both its quotes. If the closing quote is missing, end is
            // the length of the statement, append stops at the last character and the outer loop
            // ends.
            out.append(sql, i, end - i + 1);
            i = end;
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            const size_t end = sql.find('\n', i);
            out.append(sql, i, end == std::string::npos ? std::string::npos : end - i);
            // Stops one short of the line break, because the loop's own step then lands on it and
            // copies it as an ordinary character. Losing the break would pull the next line of the
            // statement into the comment.
            i = end == std::string::npos ? sql.size() : end - 1;
        } else if (c == '?') {
            out += '$' + std::to_string(++count);
        } else {
            out += c;
        }
    }
    return out;
}

// False means that there is no text to send, and text is then left as the caller had it. The
// caller must look at the result, because an empty string is a value of its own and returns true.
bool parameterText(const Variant& v, std::string& text)
{
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Null: return false;
    // The server reads "1" and "0" as input for boolean and for integer columns alike, which it
    // would not do with "true" and "false".
    case VarType::Boolean: text = v.toBool() ? "1" : "0"; return true;
    case VarType::Int16:
    case VarType::Int32: text = std::to_string(v.toInt32()); return true;
    case VarType::Double: {
        char buf[40];
        // Seventeen significant digits are enough for any double to be read back as the same
        // value. 0.1 is sent as 0.10000000000000001, and the longest result, with sign and
        // exponent, fits well within the 40 characters.
        std::snprintf(buf, sizeof buf, "%.17g", v.toDouble());
        text = buf;
        return true;
    }
    case VarType::Text: text = v.toText(); return true;
    }
    return false;
}

// The number conversions read until a character does not fit, so text must end with a zero byte at
// text + length, as libpq's text results do. SQL NULL has no form here and has to be handled by
// the caller.
Variant valueFromText(unsigned int oid, const char* text, int length)
{
    switch (oid) {
    case kBool: return Variant(length > 0 && text[0] == 't');
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: {
        errno = 0;
        char* end = nullptr;
        const long long v = std::strtoll(text, &end, 10);
        // The number counts only when the whole text was used and it fits 64 bits. Otherwise the
        // value is handed on as text instead of being cut short.
        if (errno == 0 && end == text + length)
            return Variant::fromInt64(v);
        break;
    }
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        char* end = nullptr;
        // A numeric with more digits than a double holds is rounded to the nearest double.
        const double d = std::strtod(text, &end);
        if (end == text + length)
            return Variant(d);
        break;
    }
    default: break;
    }
    return Variant(std::string(text, static_cast<size_t>(length)));
}

// Every byte is a valid Latin-1 character, so this cannot fail. Bytes from 0x80 up become two:
// 0xE9 gives 0xC3 (0xC0 with the top two bits) and 0xA9 (0x80 with the lower six).
std::string latin1ToUtf8(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size() + 8);
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Works on the whole text or not at all. Plain ASCII is the same in both encodings and is returned
// at once; otherwise the ASCII start is copied and conversion begins at the first byte above it.
std::string utf8ToLatin1(const std::string& utf8)
{
    size_t i = 0;
    while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80)
        ++i;
    if (i == utf8.size())
        return utf8;
    std::string out(utf8, 0, i);
    for (; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Only the two-byte forms of U+0080..U+00FF are Latin-1 characters.
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size() &&
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            // Puts the two bits of the lead byte above the six of the next: 0xC3 0xA9 gives 0xC0 +
            // 0x29 = 0xE9.
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
            continue;
        }
        // Gives back the input and drops what was converted so far, so the result is not a mixture
        // of two encodings.
        return utf8;
    }
    return out;
}

// A line break is only noted when met; the joint is chosen at the next visible character, when the
// indentation and the first letter are known. Several breaks in a row thus make one joint, and
// breaks at the start or end make none. Runs of blanks and tabs shrink to one blank.
std::string oneLine(const std::string& message)
{
    std::string line;
    bool lineStart = false, indented = false;
    for (char c : message) {
        if (c == '\n' || c == '\r') {
            lineStart = true;
            indented = false;
            continue;
        }
        const bool blank = c == '\t' || c == ' ';
        if (lineStart && blank) {
            indented = true;
            continue;
        }
        if (lineStart && !line.empty()) {
            // Removes the blank before the break so that the joint follows the last word directly.
            // The loop ends because a line never starts with a blank.
            while (line.back() == ' ')
                line.pop_back();
            const char last = line.back();
            const bool stopped = std::strchr(".?!:;,", last) != nullptr;
            const bool lower = c >= 'a' && c <= 'z';
            // After "failed", an indented "Is the server running" is joined with ". ", an indented
            // "and accepting" with a blank, and an unindented line with "; ". After a colon or
            // another stop a blank is enough in each case.
            line += stopped || (indented && lower) ? " " : indented ? ". " : "; ";
        }
        lineStart = false;
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The server folds unquoted names to lower case, so a name with capitals has to be quoted to be
// found. An empty name is quoted as well, and a quote within a name is doubled: a"b becomes
// "a""b".
std::string sqlIdentifier(const std::string& name)
{
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
    if (plain)
        return name;
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference. The text of the writes must be one of the combinations that grantStatements goes
// through, letter for letter; a new combination has to be added there too, or its table gets
// SELECT only.
const std::vector<TrackingTable>& trackingTables()
{
    // What the program writes: the counters are advanced in place; a take-in
    // registers its bundle and abstracts, which an abort removes with their
    // events, and keeps each bundle's first abstract; the held
    // store is filled, changed and emptied; the users and the administrator
    // password are maintained; the journal of the held store's moves is
    // written and emptied; reporting sources are only added; edit results
    // are appended, each batch noted and later dropped.
    static const std::vector<TrackingTable> tables = {
        {"absrefid", "UPDATE"},
        {"abstract_processing_event", "INSERT, DELETE"},
        {"abstract_registration", "INSERT, DELETE"},
        {"adminpass", "UPDATE"},
        {"bundle_firstabstract", "INSERT, DELETE", true},
        {"bundle_registration", "INSERT, DELETE"},
        {"bundleid", "UPDATE"},
        {"editresults_accumulate", "INSERT"},
        {"editresults_accumulate_batch", "INSERT, DELETE", true},
        {"process_event_description", ""},
        {"source_ref", "INSERT"},
        {"tblheldjournal", "INSERT, DELETE", true},
        {"tblprocessheld", "INSERT, UPDATE, DELETE"},
        {"userpassword", "INSERT, UPDATE, DELETE"},
    };
    return tables;
}

// SELECT is granted on the whole schema in one statement, then each group of equal writes gets its
// own. For the schema public the last one is "GRANT UPDATE ON public.absrefid, public.adminpass,
// public.bundleid TO ...". Role and schema go through sqlIdentifier first, since they come from
// outside, while table names are fixed and plain.
std::string grantStatements(const std::string& role, const std::string& schema, bool schemaUsage,
                            const std::vector<std::string>& present)
{
    const std::string r = sqlIdentifier(role), s = sqlIdentifier(schema);
    std::string text = (schemaUsage ? "GRANT USAGE ON SCHEMA " + s + " TO " + r + "; " : std::string()) +
                       "GRANT SELECT ON ALL TABLES IN SCHEMA " + s + " TO " + r + ";";
    // One statement for the tables that need the same writes, widest first.
    for (const char* writes : {"INSERT, UPDATE, DELETE", "INSERT, DELETE", "INSERT", "UPDATE"}) {
        std::string names;
        for (const TrackingTable& t : trackingTables()) {
            // An empty list means that nothing is known about the database, and all tables are
            // named. With a list, absent tables are left out, because a GRANT that names a missing
            // table fails as a whole.
            const bool here = present.empty() || std::find(present.begin(), present.end(), t.name) != present.end();
            if (here && std::strcmp(t.writes, writes) == 0)
                names += (names.empty() ? "" : ", ") + s + "." + t.name;
        }
        // A group without tables gets no statement, as "ON" with nothing after it would be a
        // syntax error.
        if (!names.empty())
            text += std::string(" GRANT ") + writes + " ON " + names + " TO " + r + ";";
    }
    return text;
}

// Tells the two cases apart by the server's English wording, "permission denied for table" or "for
// schema". The suggested statements are for the schema public, whichever schema the message names.
std::string refusedRightText(const std::string& role, const std::string& serverMessage)
{
    const std::string owner = "the tables' owner (or a superuser) gives the rights Quarnel needs, in its database, "
                              "with: ";
    if (serverMessage.find("for table") != std::string::npos)
        return "The role " + role + " lacks this right on the database server; " + owner +
               grantStatements(role, "public");
    // The program makes no table on the server (the owner's upgrade does),
    // so the right wanted is the use of the schema, never CREATE on it.
    if (serverMessage.find("for schema") != std::string::npos)
        return "The role " + role + " may not use that schema of the database server; " + owner +
               "GRANT USAGE ON SCHEMA public TO " + sqlIdentifier(role) + ";";
    return {};
}

// A null state, as libpq gives when an error did not come from the server, is not retryable. Codes
// are compared in full, so other errors of the same class do not count.
bool isRetryableState(const char* sqlState)
{
    if (!sqlState)
        return false;
    for (const char* s : {"40001", "40P01", "55P03"})
        if (std::strcmp(sqlState, s) == 0)
            return true;
    return false;
}

} // namespace quarnel::pg
