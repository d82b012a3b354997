/*
 * Starts a separate PostgreSQL server through scripts/pg-test-server, points the process
 * environment at it, and makes the certificates it can show. The constructor reads the port and
 * the socket folder that the script leaves in the state folder, and saves both environment
 * variables before overwriting them; the destructor puts them back and then stops the server. New
 * host lines or a new certificate are written into the server's data folder and followed by a
 * reload, which polls until the server reports a later load time, so that they are in force when
 * the call returns.
 */
#include "TcpTestServer.h"

#include "ServerDatabase.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace quarnel::test {

namespace {

// Keeps a path with blanks one word for the shell; `s` itself must hold no single quote, which
// would end the quoting early.
std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

void run(const std::string& command, const std::string& what)
{
    // A status other than 0 raises; with commands joined by && the first that fails decides it.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(what + " failed: " + command);
}

// A missing or empty file reads as "", on which the constructor's std::stoi throws.
std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// A certificate's other name for a host name or a numeric address.
std::string subjectAltName(const std::string& hostName)
{
    in6_addr numeric{};
    const bool address = ::inet_pton(AF_INET, hostName.c_str(), &numeric) == 1 ||
                         ::inet_pton(AF_INET6, hostName.c_str(), &numeric) == 1;
    return (address ? "IP:" : "DNS:") + hostName;
}

} // namespace

TcpTestServer::TcpTestServer(std::string address, const fs::path& certificate, const fs::path& key)
    : address_(std::move(address))
{
    const std::string script = (sourceDir() / "scripts" / "pg-test-server").string();
    std::string command = shellQuoted(script) + " start " + shellQuoted(state_.path().string()) + " --tcp " + shellQuoted(address_);
    if (!certificate.empty())
        command += " --tls " + shellQuoted(certificate.string()) + " " + shellQuoted(key.string());
    // A failed start throws here, before the environment is touched, which matters because no
    // destructor then runs to put it back.
    run(command + " >/dev/null", "starting a test server on " + address_);
    port_ = std::stoi(firstLine(state_ / "port"));
    keep(socketDir_, firstLine(state_ / "socket-dir"));
    keep(pgPort_, std::to_string(port_));
}

TcpTestServer::~TcpTestServer()
{
    // The stop needs the state folder, which is still there because members are destroyed after
    // this body. Its status is ignored, as a destructor must not throw.
    putBack(socketDir_);
    putBack(pgPort_);
    const std::string script = (sourceDir() / "scripts" / "pg-test-server").string();
    std::system((shellQuoted(script) + " stop " + shellQuoted(state_.path().string()) + " >/dev/null 2>&1").c_str());
}

fs::path TcpTestServer::dataFolder() const { return fs::path(firstLine(state_ / "socket-dir")) / "data"; }

void TcpTestServer::reload() const
{
    // A session started after the server read its files again reports the
    // new time of that reading.
    const auto loadedAt = [] {
        auto c = Connection::create();
        c->open(ServerDatabase::connectionStringFor("postgres"), "", "");
        return c->scalar("SELECT pg_conf_load_time()::text").toText();
    };
    // Read before the request: pg_reload_conf only signals the server and returns, and a time read
    // afterwards might already be the new one.
    const std::string before = loadedAt();
    asServerAdministrator("postgres", "SELECT pg_reload_conf()");
    for (int tries = 0; loadedAt() == before; ++tries) {
        // 500 waits of 10 ms, at least 5 seconds in all.
        if (tries == 500)
            throw std::runtime_error("the test server did not read its configuration again");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TcpTestServer::setHostLines(const std::vector<std::string>& lines) const
{
    const fs::path file = dataFolder() / "pg_hba.conf";
    std::ifstream in(file);
    std::string kept, line;
    // The prefix "host" also matches hostssl, while "local" lines and comments starting with "#"
    // stay. The new lines follow in the order given, which counts, as PostgreSQL applies the first
    // line that matches.
    while (std::getline(in, line))
        if (line.rfind("host", 0) != 0)
            kept += line + "\n";
    in.close();
    for (const std::string& l : lines)
        kept += l + "\n";
    // The unnamed stream is closed at the end of this statement, so the whole text is in the file
    // before the reload.
    std::ofstream(file, std::ios::trunc) << kept;   // the server's own file, its owner and mode kept
    reload();
}

void TcpTestServer::showCertificate(const fs::path& certificate, const fs::path& key) const
{
    // Both files are replaced before the single reload, so the server does not load a certificate
    // with the other one's key. Writing into the existing files keeps their modes; PostgreSQL
    // refuses a key that others may read.
    for (const auto& [from, to] : {std::pair{certificate, dataFolder() / "server.crt"},
                                   std::pair{key, dataFolder() / "server.key"}}) {
        std::ifstream in(from, std::ios::binary);
        std::ofstream(to, std::ios::binary | std::ios::trunc) << in.rdbuf();
    }
    reload();
}

void TcpTestServer::keep(SavedVariable& v, const std::string& now)
{
    // The value is copied before setenv, which may invalidate the pointer. A variable set to ""
    // still counts as had, so putBack tells it from an unset one.
    if (const char* before = std::getenv(v.name)) {
        v.had = true;
        v.value = before;
    }
    ::setenv(v.name, now.c_str(), 1);
}

void TcpTestServer::putBack(const SavedVariable& v)
{
    if (v.had)
        ::setenv(v.name, v.value.c_str(), 1);
    else
        ::unsetenv(v.name);
}

void makeServerCertificate(const fs::path& folder, const std::string& name, const std::string& hostName)
{
    const fs::path crt = folder / (name + ".crt"), key = folder / (name + ".key");
    const std::string altName = subjectAltName(hostName);
    // -nodes leaves the key without a passphrase, so that a server can load it unattended.
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj " +
            shellQuoted("/CN=" + hostName) + " -addext " + shellQuoted("subjectAltName=" + altName) + " -keyout " +
            shellQuoted(key.string()) + " -out " + shellQuoted(crt.string()) + " 2>/dev/null",
        "making a certificate for " + hostName);
}

void makeEndedServerCertificate(const fs::path& folder, const std::string& name, const std::string& hostName)
{
    // openssl ca is the command that gives a certificate dates of the past.
    const fs::path ca = folder / (name + ".ca");
    fs::create_directories(ca);
    // copy_extensions carries the subjectAltName from the request into the certificate, which
    // would otherwise lack it.
    std::ofstream(ca / "ca.cnf") << "[ca]\ndefault_ca = own\n[own]\ndatabase = " << (ca / "index.txt").string()
                                  << "\nnew_certs_dir = " << ca.string() << "\nserial = " << (ca / "serial").string()
                                  << "\ndefault_md = sha256\npolicy = any\ncopy_extensions = copy\n[any]\n"
                                     "commonName = supplied\n";
    // openssl ca keeps a record of what it signs, and wants this index, empty at first, and a
    // serial number to start from.
    std::ofstream(ca / "index.txt");
    std::ofstream(ca / "serial") << "01\n";
    const std::string altName = subjectAltName(hostName);
    const fs::path crt = folder / (name + ".crt"), key = folder / (name + ".key"), request = ca / "request.csr";
    // The request is signed with its own key (-selfsign), so the result is its own issuer, as with
    // makeServerCertificate.
    run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj " +
            shellQuoted("/CN=" + hostName) + " -addext " + shellQuoted("subjectAltName=" + altName) + " -keyout " +
            shellQuoted(key.string()) + " -out " + shellQuoted(request.string()) + " 2>/dev/null && openssl ca -batch "
            "-config " + shellQuoted((ca / "ca.cnf").string()) + " -selfsign -keyfile " + shellQuoted(key.string()) +
            " -in " + shellQuoted(request.string()) + " -startdate 20240101000000Z -enddate 20240102000000Z -out " +
            shellQuoted(crt.string()) + " >/dev/null 2>&1",
        "making an ended certificate for " + hostName);
}

std::string nonLoopbackAddress()
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return {};
    std::string found;
    for (const ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        char text[INET_ADDRSTRLEN];
        if (::inet_ntop(AF_INET, &address, text, sizeof text))
            found = text;
    }
    ::freeifaddrs(all);
    return found;
}

} // namespace quarnel::test
