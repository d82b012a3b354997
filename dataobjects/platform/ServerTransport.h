#pragma once

#include "PlatformApi.h"

#include <optional>
#include <string>
#include <vector>

// How an open server connection reaches its server: whether what crosses
// it (every abstract held, pulled or registered) leaves this computer, and
// whether it is encrypted and the server checked on the way.
namespace quarnel {

class Connection;

struct ServerTransport {
    // The host as the connection names it (a host name or address, or a
    // Unix socket folder), and the address connected to (empty over a
    // socket).
    std::string host, address;
    // A Unix socket or a loopback address: nothing crosses a network.
    bool thisComputer = false;
    // TLS is in use.
    bool encrypted = false;
    // TLS is in use and the server's certificate was checked against a
    // root certificate: SSL Mode verify-ca or verify-full, or any mode that
    // asks for TLS while the root certificate file is there (libpq then
    // checks it as verify-ca does), as the TLS session itself tells.
    bool serverChecked = false;
    // The certificate file it was checked against (sslrootcert), when it was.
    std::string trustedCertificate;
};

// The transport of an open server connection; nothing for a database file
// or a closed connection.
QUARNEL_PLATFORM_API std::optional<ServerTransport> serverTransport(Connection& connection);

// What the registry is told of a server connection before it relies on
// it, one text for each: a server of another computer reached without
// encryption, or encrypted without its certificate checked, with what to
// set in `where` (the place of the connection string: "TrackingDbConnectionString
// in <ini>") and what to have the server do; a certificate file it is
// checked against that other accounts may change (changeableByOthers).
// `connectionString` tells whether a service names the server. Empty when
// there is nothing to tell.
QUARNEL_PLATFORM_API std::vector<std::string> serverConnectionWarnings(const ServerTransport& transport,
                                                                       const std::string& connectionString,
                                                                       const std::string& where);

// Whether `address`, a numeric IPv4 or IPv6 address, is a loopback address
// of this computer (127.0.0.0/8, ::1, an IPv4 loopback address written as
// IPv6). A host name or anything else is not.
QUARNEL_PLATFORM_API bool isLoopbackAddress(const std::string& address);

} // namespace quarnel
