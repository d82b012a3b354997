/*
 * Takes a snapshot of a live libpq session's route and TLS state, and turns such a snapshot into
 * warning texts. The texts are built from the snapshot and the connection string, without asking
 * the connection again. A snapshot made here carries a certificate path only after a successful
 * check, so it gives either the warning about an unchecked server or the one about a changeable
 * certificate file, not both.
 */
#include "ServerTransport.h"

#include "Connection.h"
#include "PgSupport.h"
#include "TrustedCertificate.h"
#include "VbHelpers.h"

#include <libpq-fe.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace quarnel {

bool isLoopbackAddress(const std::string& address)
{
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1)
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6))
        return true;
    return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::optional<ServerTransport> serverTransport(Connection& connection)
{
    if (!connection.isOpen() || connection.provider() != DbProvider::PostgreSQL)
        return std::nullopt;
    PGconn* c = connection.pgHandle();
    // Building a std::string from a null pointer is undefined, so a null from libpq becomes an
    // empty text.
    const auto text = [](const char* s) { return std::string(s ? s : ""); };
    ServerTransport t;
    t.host = text(PQhost(c));
    t.address = text(PQhostaddr(c));
    // libpq takes a host that starts with a slash as a socket folder. This needs its own test
    // because isLoopbackAddress finds no address in an empty text and returns false.
    const bool socket = !t.host.empty() && t.host[0] == '/';
    t.thisComputer = socket || isLoopbackAddress(t.address);
    t.encrypted = PQsslInUse(c) != 0;
    // libpq has the server's certificate checked whenever it finds the root
    // certificate file, whatever the mode (require included): the session
    // says whether it was.
    const auto* ssl = t.encrypted ? static_cast<const SSL*>(PQsslStruct(c, "OpenSSL")) : nullptr;
    // Both tests are needed: OpenSSL also reports X509_V_OK when the peer presented no
    // certificate, so the result counts only in a session that demands verification.
    t.serverChecked = ssl && (SSL_get_verify_mode(ssl) & SSL_VERIFY_PEER) && SSL_get_verify_result(ssl) == X509_V_OK;
    if (t.serverChecked) {
        // The list ends at a null keyword and has to be freed here; the path is copied out first.
        // It stays empty when the list cannot be had or the option has no value.
        if (PQconninfoOption* options = PQconninfo(c)) {
            for (PQconninfoOption* o = options; o->keyword; ++o)
                if (std::strcmp(o->keyword, "sslrootcert") == 0 && o->val)
                    t.trustedCertificate = o->val;
            PQconninfoFree(options);
        }
    }
    return t;
}

std::vector<std::string> serverConnectionWarnings(const ServerTransport& t, const std::string& connectionString,
                                                  const std::string& where)
{
    std::vector<std::string> warnings;
    if (!t.thisComputer && !t.serverChecked) {
        // The address is added in brackets only when it tells more than the host, so a host given
        // as a number is not shown twice.
        const std::string server =
            t.host + (t.address.empty() || t.address == t.host ? std::string() : " (" + t.address + ")");
        bool service = false;
        // One key named Service, in any letter case, is enough; the advice then uses libpq's own
        // option names, which a service entry takes, instead of the connection string's.
        for (const auto& [key, value] : pg::connectionStringParts(connectionString))
            service = service || vb::equalsNoCase(key, "Service");
        const std::string how =
            " Have the server take TLS connections (hostssl in pg_hba.conf, a certificate of its own) and add " +
            std::string(service ? "sslmode=verify-full and sslrootcert=<a copy of the server's certificate> to the "
                                  "service of "
                                : "SSL Mode=verify-full;SSL Root Cert=<a copy of the server's certificate> to ") +
            where + ", as the README's section on the tracking database on a server says.";
        warnings.push_back(t.encrypted
                               ? "The tracking database on the server " + server +
                                     " is reached encrypted, but without a check that the server is the "
                                     "registry's: another computer on the way could pass for it and read every "
                                     "abstract held, pulled or registered." + how
                               : "The tracking database on the server " + server +
                                     " is reached without encryption: every abstract held, pulled or registered, "
                                     "and the users' password hashes, cross the network readable by any computer "
                                     "on the way." + how);
    }
    if (!t.trustedCertificate.empty()) {
        // This applies to a server on this computer too, since only the certificate path decides
        // it.
        const std::vector<std::string> others = changeableByOthers(t.trustedCertificate);
        std::string list;
        for (const std::string& o : others)
            list += "\n" + o;
        if (!others.empty())
            warnings.push_back("The certificate the tracking database's server is checked against, " +
                               t.trustedCertificate + " (SSL Root Cert), can be changed by accounts other than "
                               "root and yours:" + list + "\nWhoever changes it can have this workstation take "
                               "another computer for the server. Make the file and the folders on the way to it "
                               "root's, writable by root alone (" + makeRootsAloneCommands(t.trustedCertificate) +
                               "), as the README's section on the tracking database on a server installs it in "
                               "/etc/quarnel.");
    }
    return warnings;
}

} // namespace quarnel
