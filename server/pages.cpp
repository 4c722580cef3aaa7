/*
 * Builds each page as one string, from values the caller has already fetched. Both pages start
 * with head(), which leaves the body element open, then append their content in reading order and
 * close the document themselves. Text from players passes through htmlEscape, and values placed in
 * a path are percent-encoded first and HTML-escaped afterwards, since the path ends up inside an
 * attribute. Ranks in the table are derived here from the order of the rows, while the player's
 * own rank is taken as given.
 */
#include "server/pages.h"

#include "server/text.h"

namespace vm::server {

namespace {

const char* kStyle = R"(<style>
body{margin:0;padding:16px;background:#1b1030;color:#f4ecff;font:16px/1.4 sans-serif}
h1{margin:0 0 8px;font-size:26px;color:#ffd34d}
a{color:#ffd34d}
.close{position:fixed;top:12px;right:16px;font-size:18px;text-decoration:none}
.tabs a{display:inline-block;margin:0 6px 10px 0;padding:4px 12px;border-radius:12px;background:#35205a;text-decoration:none}
.tabs a.on{background:#ffd34d;color:#1b1030}
table{width:100%;border-collapse:collapse}
th,td{padding:6px 8px;text-align:left;border-bottom:1px solid #35205a}
td.n,th.n{text-align:right}
th.rank{width:4em}
tr.me td{background:#4a2d7a;font-weight:bold}
.you{margin:0 0 10px;font-size:18px}
textarea,input{width:100%;box-sizing:border-box;margin:4px 0 10px;padding:8px;border-radius:6px;border:0;font:inherit}
textarea{height:180px}
button{padding:8px 24px;border:0;border-radius:16px;background:#ffd34d;color:#1b1030;font:bold 16px sans-serif}
.note{padding:8px;background:#35205a;border-radius:6px}
</style>)";

// The caller must append the closing body and html tags. The title is escaped here, so it is
// passed as plain text.
std::string head(const std::string& title) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           htmlEscape(title) + "</title>" + kStyle +
           "</head><body>\n<a class=\"close\" href=\"tallow:close\">Close</a>\n";
}

} // namespace

// Works from the last digit, putting each in front and a comma before every further group of
// three: 1234567 grows as 567, then 4,567, up to 1,234,567. The sign is added at the end, so -123
// gives "-123" and not "-,123".
std::string groupedNumber(int64_t n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    int count = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (count && count % 3 == 0) out.insert(out.begin(), ',');
        out.insert(out.begin(), *it);
        ++count;
    }
    return n < 0 ? "-" + out : out;
}

std::string leaderboardHtml(const LeaderboardView& v) {
    std::string html = head("Leaderboard");
    html += "<h1>Leaderboard</h1>\n<div class=\"tabs\">";
    const std::pair<const char*, const char*> periods[] = {
        {"alltime", "All time"}, {"week", "This week"}, {"day", "Today"}};
    for (auto [key, label] : periods) {
        // Each segment is encoded on its own, which leaves the slashes between them as separators.
        // Score and id travel along in every tab, so switching period keeps them.
        std::string href = "/get/" + percentEncode(v.app) + "/webviewleaderboard/" + key + "/" +
                           std::to_string(v.score) + "/" + percentEncode(v.id);
        html += "<a href=\"" + htmlEscape(href) + "\"" + (v.period == key ? " class=\"on\"" : "") + ">" +
                label + "</a>";
    }
    // This rank stands apart from the rows, so it is shown even when the player is not among them.
    html += "</div>\n<p class=\"you\">Your rank: #" + groupedNumber(v.rank) + " with " +
            groupedNumber(v.score) + " coins</p>\n";
    if (v.rows.empty()) {
        html += "<p>No scores yet.</p>\n";
    } else {
        html += "<table><tr><th class=\"n rank\">Rank</th><th>Player</th><th class=\"n\">Coins</th></tr>\n";
        // Equal coins share a rank; the next rank counts everyone above it.
        int64_t rank = 0;
        for (size_t i = 0; i < v.rows.size(); ++i) {
            const BoardRow& r = v.rows[i];
            // Rows must arrive sorted by coins, with equal ones adjacent: 50, 40, 40, 30 get ranks
            // 1, 2, 2, 4. Testing i == 0 first keeps the look back at i - 1 within the vector.
            if (i == 0 || r.coins != v.rows[i - 1].coins) rank = static_cast<int64_t>(i) + 1;
            std::string name = r.username.empty() ? "Player" : r.username;
            // The player's own row is found by id, because several players may have the same
            // username.
            html += std::string("<tr") + (r.id == v.id ? " class=\"me\"" : "") + "><td class=\"n\">" +
                    groupedNumber(rank) + "</td><td>" + htmlEscape(name) + "</td><td class=\"n\">" +
                    groupedNumber(r.coins) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "</body></html>\n";
    return html;
}

std::string supportHtml(const std::string& app, const std::string& id, const std::string& note) {
    std::string html = head("Support");
    html += "<h1>Support</h1>\n";
    if (!note.empty()) html += "<p class=\"note\">" + htmlEscape(note) + "</p>\n";
    std::string action = "/post/" + percentEncode(app) + "/webviewsupport/" + percentEncode(id) + "/";
    // The length limits and `required` are applied by the browser, not by this code.
    html +=
        "<form method=\"post\" action=\"" + htmlEscape(action) +
        "\">\n<label>Your e-mail address (optional)<input name=\"contact\" type=\"email\" "
        "maxlength=\"254\"></label>\n"
        "<label>How can we help?<textarea name=\"message\" maxlength=\"4000\" required></textarea></label>\n"
        "<button type=\"submit\">Send</button>\n</form>\n</body></html>\n";
    return html;
}

} // namespace vm::server
