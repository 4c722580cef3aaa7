/*
 * Provides small free functions that keep no state between calls; those that need chance take the
 * random source as an argument. The value dump works in layers: a recursive helper collects lines,
 * a wrapper adds the outer braces, and a last function sends the lines to the log. The file
 * functions first pass their relative path through one shared helper, which joins it to a base
 * folder and answers an empty path to refuse it.
 */
#include "game/app/utilities.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"

namespace vm {
namespace fs = std::filesystem;

// A value that holds no list comes back unchanged and nothing is logged, unlike shuffleTable().
Value& shuffle(Value& list, eng::Random& random) {
    if (auto* items = list.items()) shuffle(*items, random);
    return list;
}

void shuffleTable(Value& list, eng::Random& random) {
    if (!list.isList()) {
        eng::Log::error("shuffleTable() expected a table, got nil");
        return;
    }
    shuffle(*list.items(), random);
}

void emptyTable(Value& table) { table.clear(); }

// Works on a copy, so the record keeps its own order; a value without entries gives an empty
// result. The sort is stable, so entries that `order` ranks equal stay in the record's order. A
// given `order` must be a strict ordering: answering true for equal keys breaks the sort.
std::vector<ValueEntry> spairs(const Value& record, const SpairsOrder& order) {
    std::vector<ValueEntry> out;
    if (const auto* e = record.entries()) out = *e;
    if (order)
        std::stable_sort(out.begin(), out.end(), [&](const ValueEntry& a, const ValueEntry& b) {
            return order(record, a.first, b.first);
        });
    else
        std::stable_sort(out.begin(), out.end(),
                         [](const ValueEntry& a, const ValueEntry& b) { return a.first < b.first; });
    return out;
}

// Strings come back without quotes here; dumpInto() adds them, so that the text "5" and the number
// 5 look different in a dump.
std::string identityText(const Value& v) {
    char buf[48];
    switch (v.type()) {
    case Value::Type::List:
    case Value::Type::Record:
        std::snprintf(buf, sizeof buf, "table: %p", v.identity());
        return buf;
    case Value::Type::Callback:
        std::snprintf(buf, sizeof buf, "function: %p", v.identity());
        return buf;
    case Value::Type::Any:
        std::snprintf(buf, sizeof buf, "userdata: %p", v.identity());
        return buf;
    case Value::Type::Node: {
        std::snprintf(buf, sizeof buf, "userdata: %p", static_cast<void*>(v.asNode().get()));
        return buf;
    }
    case Value::Type::Nil:
        return "nil";
    case Value::Type::Bool:
        return v.asBool() ? "true" : "false";
    case Value::Type::Number:
        return numberText(v.asNumber());
    case Value::Type::String:
        return v.str();
    }
    return "?";
}

namespace {
bool isTable(const Value& v) { return v.isRecord() || v.isList(); }

// `seen` is shared by the whole dump and nothing is removed from it, so a table reached by two
// separate branches is written out once and shortened to its "*" line the second time, even when
// there is no cycle.
void dumpInto(const Value& t, const std::string& indent, std::vector<const void*>& seen,
              std::vector<std::string>& out) {
    if (isTable(t) && std::find(seen.begin(), seen.end(), t.identity()) != seen.end()) {
        out.push_back(indent + "*" + identityText(t));
        return;
    }
    if (!isTable(t)) {
        out.push_back(indent + identityText(t));
        return;
    }
    // Must be recorded before the entries are visited; a table that contains itself would
    // otherwise recurse without end.
    seen.push_back(t.identity());
    auto entry = [&](const std::string& key, const Value& val) {
        if (isTable(val)) {
            out.push_back(indent + "[" + key + "] => " + identityText(val) + " {");
            // "[key] => " takes the key's length plus 6 characters, so the closing brace lines up
            // under the start of the value and the children sit two further in. For the key "bet"
            // that is 9 and 11 spaces.
            dumpInto(val, indent + std::string(key.size() + 8, ' '), seen, out);
            out.push_back(indent + std::string(key.size() + 6, ' ') + "}");
        } else if (val.isString()) {
            out.push_back(indent + "[" + key + "] => \"" + val.str() + "\"");
        } else {
            out.push_back(indent + "[" + key + "] => " + identityText(val));
        }
    };
    if (t.isList()) {
        // List entries are shown with keys counted from 1, so at(0) prints as "[1]".
        for (size_t i = 0; i < t.size(); ++i)
            entry(std::to_string(i + 1), t.at(i));
    } else {
        for (const auto& [k, val] : *t.entries())
            entry(k, val);
    }
}
} // namespace

std::vector<std::string> print_r_lines(const Value& v) {
    std::vector<std::string> out;
    std::vector<const void*> seen;
    if (isTable(v)) {
        out.push_back(identityText(v) + " {");
        dumpInto(v, "  ", seen, out);
        out.push_back("}");
    } else {
        dumpInto(v, "  ", seen, out);
    }
    return out;
}

void print_r(const Value& v) {
    for (const auto& line : print_r_lines(v))
        eng::Log::info(line);
}

// The reserve covers three output characters per byte; a line feed yields six, so a text made
// mostly of line feeds can still grow the buffer.
std::string urlencode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        // The cast matters for bytes above 127: as a negative char they would be invalid for
        // isalnum() and would index before the hex table. "&" is 0x26, so its halves 2 and 6 give
        // "%26".
        auto c = static_cast<unsigned char>(ch);
        if (c == '\n') {
            out += "%0D%0A";
        } else if (c == ' ') {
            out.push_back('+');
        } else if (std::isalnum(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Scans left to right, and neither matched text nor inserted text is looked at again. Replacing
// "a.c" by "-" in "abcaxcd" gives "--d".
std::string str_replace(std::string_view search, std::string_view replacement, std::string_view text) {
    // An empty search would match at every position without moving `pos`, and the loop would not
    // end.
    if (search.empty()) return std::string(text);
    auto matchesAt = [&](size_t pos) {
        if (pos + search.size() > text.size()) return false;
        for (size_t i = 0; i < search.size(); ++i)
            if (search[i] != '.' && search[i] != text[pos + i]) return false;
        return true;
    };
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        if (matchesAt(pos)) {
            out.append(replacement);
            pos += search.size();
        } else {
            out.push_back(text[pos++]);
        }
    }
    return out;
}

namespace {
// A path relative to its base folder that stays inside it; empty otherwise.
fs::path insideFolder(const fs::path& base, std::string_view rel) {
    if (rel.empty()) return {};
    fs::path p(rel);
    // Joining an absolute path with "/" would discard the base folder, so it has to be refused
    // first.
    if (p.is_absolute()) return {};
    // Looks only at the parts as written, without touching the disk, so "a/../b" is refused too
    // although it would end inside the folder.
    for (const auto& part : p)
        if (part == "..") return {};
    return base / p;
}
} // namespace

FileText jsonFile(const fs::path& resources, std::string_view path) {
    FileText result;
    fs::path file = insideFolder(resources, path);
    if (file.empty()) {
        result.status = FileText::Status::Unresolved;
        return result;
    }
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    // Some platforms let a stream open on a directory, hence the separate test. The early return
    // carries the default status, CannotOpen.
    if (!in || fs::is_directory(file, ec)) return result;
    // An empty file sets the fail flag of `buf` but not its text, so it still ends as Ok with an
    // empty string.
    std::ostringstream buf;
    buf << in.rdbuf();
    result.text = buf.str();
    result.status = FileText::Status::Ok;
    return result;
}

bool fileExists(std::string_view fileName, const fs::path& folder) {
    fs::path file = insideFolder(folder, fileName);
    if (file.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    return static_cast<bool>(in);
}

bool createSubFolderIfNotExists(const fs::path& documents, std::string_view name) {
    fs::path folder = insideFolder(documents, name);
    if (folder.empty()) return false;
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    // Creates missing parent folders as well. Success is judged by `ec`, because the returned bool
    // only tells whether something new was made.
    fs::create_directories(folder, ec);
    if (ec) {
        eng::Log::error("cannot make folder " + std::string(name) + ": " + ec.message());
        return false;
    }
    return true;
}

std::string firstToUpper(std::string_view text) {
    std::string out(text);
    if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
    return out;
}

// In a zone two hours ahead of UTC, t = 7200 reads 02:00 in UTC; 02:00 local is the instant 0, so
// the result is 7200. Zones behind UTC give negative numbers.
int64_t get_timezone(int64_t t) { return t - eng::Clock::utcReadAsLocal(t); }

std::string getVersionKey(std::string_view deviceId, eng::Random& random) {
    // Each call draws again, so a caller without a device id has to keep the first answer to stay
    // on one version.
    if (deviceId.empty()) return random.upTo(2) == 1 ? "A" : "B";
    char last = deviceId.back();
    if (last >= '0' && last <= '9' && (last - '0') % 2 == 0) return "A";
    return "B";
}

std::string countdownText(int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[32];
    // 3725 seconds give 62 whole minutes and 5 seconds: "62:05".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return buf;
}

// The default size 30 gives 30, 18 and 39.
CountdownFontSizes countdownFontSizes(int fontSize) {
    return {fontSize, static_cast<int>(std::floor(fontSize * 0.6)),
            static_cast<int>(std::floor(fontSize * 1.3))};
}

} // namespace vm
