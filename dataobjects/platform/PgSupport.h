#pragma once

#include "PlatformApi.h"
#include "Variant.h"

#include <string>
#include <utility>
#include <vector>

// The pieces of the PostgreSQL provider that do not need a server: reading
// the connection string into libpq's keywords, turning '?' placeholders into
// the server's numbered ones, and the text forms of values.
namespace quarnel::pg {

// The keys of a connection string in order, with their values unquoted.
QUARNEL_PLATFORM_API std::vector<std::pair<std::string, std::string>>
connectionStringParts(const std::string& connectionString);

// Whether the connection string's provider is PostgreSQL.
QUARNEL_PLATFORM_API bool namesServer(const std::string& connectionString);

// libpq's keywords and values for a server connection string: Host (or
// Server), Port, Database (or Initial Catalog), User ID (or User, UID),
// Service, and for TLS SSL Mode (or SslMode: libpq's sslmode, verify-full
// to have the server's certificate and name checked) and SSL Root Cert (or
// SslRootCert: the certificate file it is checked against, a full path: a
// relative one, which libpq would take from the folder the program was
// started in, is refused). Provider and Data Source are skipped. A Password (or PWD) key is
// refused with ComError BadArguments: passwords come from libpq's password
// or service file only. Any other key is refused too, so that no value of
// the string reaches libpq as an option it was not meant to set.
QUARNEL_PLATFORM_API std::vector<std::pair<std::string, std::string>>
libpqParameters(const std::string& connectionString);

// The statement with each '?' outside quotes and comments replaced by $1,
// $2, ...; `count` receives the number of placeholders.
QUARNEL_PLATFORM_API std::string numberedPlaceholders(const std::string& sql, int& count);

// The text a parameter is sent as (Null and Empty: nothing).
QUARNEL_PLATFORM_API bool parameterText(const Variant& v, std::string& text);

// The Variant for a value the server returned in text form with the type
// `oid` (booleans, integers and floating types become numbers).
QUARNEL_PLATFORM_API Variant valueFromText(unsigned int oid, const char* text, int length);

// Latin-1 bytes as UTF-8.
QUARNEL_PLATFORM_API std::string latin1ToUtf8(const std::string& latin1);
// UTF-8 back to Latin-1. A text that is not valid UTF-8, or holds a
// character beyond Latin-1, is returned as it is.
QUARNEL_PLATFORM_API std::string utf8ToLatin1(const std::string& utf8);

// What a connection that failed tried, as libpq reports it.
struct ConnectAttempt {
    std::string host, port, database, user;
    // The password file libpq reads: PGPASSFILE, else ~/.pgpass.
    std::string passwordFile;
    bool passwordFileNamedByEnvironment = false;
    // The server asked for a password and libpq found none to give.
    bool passwordNeeded = false;
    // A password was sent (and, the connection having failed, refused).
    bool passwordSent = false;
    // The certificate file the server's certificate was checked against
    // (sslrootcert, from the connection string or the service file).
    std::string rootCertificate;
    // libpq's own message.
    std::string message;
};

// The message of a failed connection: what was tried (host, port,
// database, user), libpq's reason, and what to do where the reason tells:
// when the password is what failed, which password file was read and what
// line it needs; when the server's pg_hba.conf has no line for the role,
// database and address, the line it needs; when the server's certificate
// failed the check, why, as the trusted certificate file tells
// (certificateCheckFailureText). Never a password.
QUARNEL_PLATFORM_API std::string connectFailureText(const ConnectAttempt& attempt);

// libpq's message of several lines as one line for a message box: a line
// that goes on with the same sentence (indented, in small letters) is joined
// with a blank; a new sentence after an indented line break with ". "; a
// line of its own (not indented: the server's report, then libpq's) with
// "; ", unless the line before ends with a stop of its own.
QUARNEL_PLATFORM_API std::string oneLine(const std::string& message);

// A role or schema name as the server's SQL writes it: bare when it is
// lower-case letters, digits and "_" (not first a digit), else quoted.
QUARNEL_PLATFORM_API std::string sqlIdentifier(const std::string& name);

// The tables of a tracking database, as the server names them, and the
// rights the program needs on each besides SELECT, which it needs on all:
// the writes it makes there ("INSERT, DELETE"; "" for a table it only reads).
// A table a later version added starts empty: a database an earlier version
// made lacks it until its owner upgrades the database (the set-up tool's
// --upgrade-tracking-server makes it).
struct TrackingTable {
    const char* name;
    const char* writes;
    bool addedLater = false;
};
QUARNEL_PLATFORM_API const std::vector<TrackingTable>& trackingTables();

// The statements that give `role` the rights the program needs on the
// tracking tables of `schema`, and no more (and, with `schemaUsage`, the
// use of the schema), to be run in the database by the tables' owner or a
// superuser. `present`, when given, names the tracking tables the database
// has (an older one may lack one the program makes when first needed).
QUARNEL_PLATFORM_API std::string grantStatements(const std::string& role, const std::string& schema,
                                                 bool schemaUsage = false,
                                                 const std::vector<std::string>& present = {});

// Said after the server's own words when it refused a statement for want of
// a right (SQLSTATE 42501): which role lacks it, and what to grant for a
// table or a schema ("" for anything else).
QUARNEL_PLATFORM_API std::string refusedRightText(const std::string& role, const std::string& serverMessage);

// Whether an SQLSTATE is a conflict that a retry resolves (lock not
// available, deadlock, serialization failure).
QUARNEL_PLATFORM_API bool isRetryableState(const char* sqlState);

} // namespace quarnel::pg
