#include "TcpTestServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace quarnel::test {

namespace {

std::string shellQuoted(const std::string& s) { return "'" + s + "'"; }

void run(const std::string& command, const std::string& what)
{
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error(what + " failed: " + command);
}

std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

TcpTestServer::TcpTestServer(std::string address, const fs::path& certificate, const fs::path& key)
    : address_(std::move(address))
{
    const std::string script = (sourceDir() / "scripts" / "pg-test-server").string();
    std::string command = shellQuoted(script) + " start " + shellQuoted(state_.path().string()) + " --tcp " + shellQuoted(address_);
    if (!certificate.empty())
        command += " --tls " + shellQuoted(certificate.string()) + " " + shellQuoted(key.string());
    run(command + " >/dev/null", "starting a test server on " + address_);
    port_ = std::stoi(firstLine(state_ / "port"));
    keep(socketDir_, firstLine(state_ / "socket-dir"));
    keep(pgPort_, std::to_string(port_));
}

TcpTestServer::~TcpTestServer()
{
    putBack(socketDir_);
    putBack(pgPort_);
    const std::string script = (sourceDir() / "scripts" / "pg-test-server").string();
    std::system((shellQuoted(script) + " stop " + shellQuoted(state_.path().string()) + " >/dev/null 2>&1").c_str());
}

void TcpTestServer::keep(SavedVariable& v, const std::string& now)
{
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
    in6_addr numeric{};
    const bool address = ::inet_pton(AF_INET, hostName.c_str(), &numeric) == 1 ||
                         ::inet_pton(AF_INET6, hostName.c_str(), &numeric) == 1;
    const std::string altName = (address ? "IP:" : "DNS:") + hostName;
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj " +
            shellQuoted("/CN=" + hostName) + " -addext " + shellQuoted("subjectAltName=" + altName) + " -keyout " +
            shellQuoted(key.string()) + " -out " + shellQuoted(crt.string()) + " 2>/dev/null",
        "making a certificate for " + hostName);
}

std::string nonLoopbackAddress()
{
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0)
        return {};
    std::string found;
    for (const ifaddrs* a = all; a && found.empty(); a = a->ifa_next) {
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
