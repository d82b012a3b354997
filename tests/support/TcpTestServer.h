#pragma once

#include "TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel::test {

// A throw-away PostgreSQL server of the test's own, reached over TCP at
// `address` (a numeric address of this computer) as workstations reach a
// server on another computer, and through its socket folder as the test
// run's server is (scripts/pg-test-server --tcp). With a certificate and its
// key it takes TCP connections over TLS only, showing that certificate;
// without, in clear. Over TCP only the roles of quarnel_password log in
// (PasswordRole), with their password.
//
// While it lives the test's server helpers (ServerDatabase, PasswordRole,
// asServerAdministrator, ShellInstallation on the server) work on it:
// QUARNEL_PG_SOCKET_DIR and PGPORT name it. Declare it before them, so that
// it goes after them.
class TcpTestServer {
public:
    explicit TcpTestServer(std::string address, const std::filesystem::path& certificate = {},
                           const std::filesystem::path& key = {});
    ~TcpTestServer();
    TcpTestServer(const TcpTestServer&) = delete;
    TcpTestServer& operator=(const TcpTestServer&) = delete;

    const std::string& address() const { return address_; }
    int port() const { return port_; }

    // The lines of the server's pg_hba.conf for TCP connections (host,
    // hostssl) replaced by `lines`, its socket's lines kept, and the file
    // read again by the server before this returns.
    void setHostLines(const std::vector<std::string>& lines) const;
    // The server shows `certificate` (its key `key`) to the connections made
    // after this returns, as after a reload of its configuration.
    void showCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key) const;

private:
    std::filesystem::path dataFolder() const;
    // Has the server read its configuration files again, and waits until it has.
    void reload() const;

    struct SavedVariable {
        const char* name;
        bool had = false;
        std::string value;
    };
    void keep(SavedVariable& v, const std::string& now);
    static void putBack(const SavedVariable& v);

    std::string address_;
    TempDir state_;
    int port_ = 0;
    SavedVariable socketDir_{"QUARNEL_PG_SOCKET_DIR", false, {}}, pgPort_{"PGPORT", false, {}};
};

// A certificate made by openssl for a server named `hostName`, a host name
// or a numeric address (its subjectAltName), signed by its own key, which clients check the server
// against: `folder`/`name`.crt, and its key `folder`/`name`.key.
void makeServerCertificate(const std::filesystem::path& folder, const std::string& name, const std::string& hostName);
// The same, but valid only from 2024-01-01 to 2024-01-02 (UTC): a
// certificate that has ended.
void makeEndedServerCertificate(const std::filesystem::path& folder, const std::string& name,
                                const std::string& hostName);

// A numeric IPv4 address of this computer that is not a loopback address
// (one another computer would reach it by); empty when it has none.
std::string nonLoopbackAddress();

} // namespace quarnel::test
