#pragma once
// The command line: serving options, and the operator's admin commands.
#include <optional>
#include <string>
#include <vector>

namespace vm::server {

struct Options {
    std::string host = "127.0.0.1";
    int port = 8765;
    std::string db; // "" until defaulted
    std::vector<std::string> apps{"vellamire"};
    bool rateLimits = true;
    int rankRefreshMs = 1000;
    bool help = false;
    // "admin" and what follows it, options taken out.
    std::vector<std::string> admin;
};

// Nothing, with the reason in `why`, on a bad command line.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& why);
// sqlite: in $XDG_DATA_HOME (or ~/.local/share), folder vellamire-server.
std::string defaultDatabase();
extern const char* const kUsage;

} // namespace vm::server
