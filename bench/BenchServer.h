#pragma once

// The PostgreSQL server of the benchmarks that use one: the server whose
// socket folder $QUARNEL_PG_SOCKET_DIR names, else a throw-away server the
// benchmark starts (scripts/pg-test-server) for its run and stops at its end.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace bench {

class Server {
public:
    Server()
    {
        if (const char* dir = std::getenv("QUARNEL_PG_SOCKET_DIR"); dir && *dir) {
            socket_ = dir;
            return;
        }
        state_ = std::filesystem::temp_directory_path() / ("quarnel-bench-pg-" + std::to_string(::getpid()));
        if (std::system((script() + " start \"" + state_.string() + "\"").c_str()) != 0) {
            std::fprintf(stderr, "the PostgreSQL server could not be started\n");
            std::abort();
        }
        std::ifstream in(state_ / "socket-dir");
        std::getline(in, socket_);
    }
    ~Server()
    {
        if (!state_.empty())
            std::system((script() + " stop \"" + state_.string() + "\"").c_str());
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The connection string of database `db` for the program's connections.
    std::string connectionString(const std::string& db) const
    {
        return "Provider=PostgreSQL;Host=\"" + socket_ + "\";Database=" + db + ";User ID=quarnel_test";
    }
    // The same for libpq.
    std::string conninfo(const std::string& db) const
    {
        return "host='" + socket_ + "' dbname=" + db + " user=quarnel_test";
    }

private:
    static std::string script()
    {
        return "\"" + (std::filesystem::path(QUARNEL_SOURCE_DIR) / "scripts/pg-test-server").string() + "\"";
    }

    std::filesystem::path state_;
    std::string socket_;
};

// The one server of the benchmark's run, started on first use.
inline Server& server()
{
    static Server s;
    return s;
}

} // namespace bench
