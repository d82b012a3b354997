#include "ServerTransport.h"

#include "Connection.h"

#include <libpq-fe.h>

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
    const auto text = [](const char* s) { return std::string(s ? s : ""); };
    ServerTransport t;
    t.host = text(PQhost(c));
    t.address = text(PQhostaddr(c));
    const bool socket = !t.host.empty() && t.host[0] == '/';
    t.thisComputer = socket || isLoopbackAddress(t.address);
    t.encrypted = PQsslInUse(c) != 0;
    if (t.encrypted) {
        if (PQconninfoOption* options = PQconninfo(c)) {
            for (PQconninfoOption* o = options; o->keyword; ++o)
                if (std::strcmp(o->keyword, "sslmode") == 0 && o->val)
                    t.serverChecked = std::strcmp(o->val, "verify-ca") == 0 || std::strcmp(o->val, "verify-full") == 0;
            PQconninfoFree(options);
        }
    }
    return t;
}

} // namespace quarnel
