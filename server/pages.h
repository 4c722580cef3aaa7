#pragma once
// The two pages the game shows in its web window. Every text that comes from a player is escaped; the
// pages need nothing from outside (styles inline, no scripts). A link to "tallow:close" closes the
// game's window.
#include <cstdint>
#include <string>
#include <vector>

#include "server/storage.h"

namespace vm::server {

struct LeaderboardView {
    std::string app;
    std::string period; // "alltime", "week" or "day"
    int64_t score = 0;
    std::string id;
    int64_t rank = 0;
    std::vector<BoardRow> rows;
};

std::string leaderboardHtml(const LeaderboardView& view);
// `note` is shown above the form ("" for none).
std::string supportHtml(const std::string& app, const std::string& id, const std::string& note);
// 1234567 as "1,234,567".
std::string groupedNumber(int64_t n);

} // namespace vm::server
