#pragma once
// The game's shared helpers: number formatting (game/core/numberFormat.h), list shuffles, sorted visits,
// dumps for the console, form encoding, small file checks, time-zone offset, the device's A/B version key and
// the text of the countdown badge. They keep the game's own names (comma_value, number_format, ...), since
// every module calls them by those names.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Random.h"
#include "game/core/numberFormat.h"
#include "game/core/value.h"

namespace vm {

// Shuffles in place (for i from the length down to 2, swap entry i with a random entry 1..i) and
// returns the list.
template <class T> std::vector<T>& shuffle(std::vector<T>& list, eng::Random& random) {
    for (size_t i = list.size(); i >= 2; --i) {
        auto j = static_cast<size_t>(random.upTo(static_cast<int64_t>(i)));
        std::swap(list[i - 1], list[j - 1]);
    }
    return list;
}
Value& shuffle(Value& list, eng::Random& random);
// The same shuffle, answering nothing; anything but a list logs
// "shuffleTable() expected a table, got nil" and is left alone.
void shuffleTable(Value& list, eng::Random& random);

// Removes every entry of a list or record.
void emptyTable(Value& table);
inline void destroyTable(Value& table) { emptyTable(table); }

// The entries of a record in key order: ascending, or by `order(record, a, b)` when given.
using SpairsOrder = std::function<bool(const Value& record, const std::string& a, const std::string& b)>;
std::vector<ValueEntry> spairs(const Value& record, const SpairsOrder& order = {});

// A readable dump of any value, one line per entry; a record met again prints as "*" and its
// identity, so cycles end. print_r writes the lines to the log.
std::vector<std::string> print_r_lines(const Value& v);
void print_r(const Value& v);
// The identity text of a list or record ("table: 0x..."), or the value's text.
std::string identityText(const Value& v);

// Form encoding: line feeds become CR LF, every byte other than a letter, digit or space becomes
// "%" and two upper-case hex digits, then spaces become "+". "a b&c" gives "a+b%26c".
std::string urlencode(std::string_view text);

// Every match of `search` replaced; in `search` a "." stands for any character.
std::string str_replace(std::string_view search, std::string_view replacement, std::string_view text);

// The whole text of a file of the resources. Unresolved: the path is absolute or leaves the folder.
struct FileText {
    enum class Status { Ok, CannotOpen, Unresolved };
    Status status = Status::CannotOpen;
    std::string text;
    explicit operator bool() const { return status == Status::Ok; }
};
FileText jsonFile(const std::filesystem::path& resources, std::string_view path);

// True when the file (relative to `folder`) can be opened for reading.
bool fileExists(std::string_view fileName, const std::filesystem::path& folder);
// Makes the folder `name` in the documents folder when there is none; false when it cannot.
bool createSubFolderIfNotExists(const std::filesystem::path& documents, std::string_view name);

// The text with its first character upper-cased when that is a lower-case letter.
std::string firstToUpper(std::string_view text);

// The local time zone's offset from UTC at `t`, in seconds: t minus its UTC calendar time read as local.
int64_t get_timezone(int64_t t);

// "A" for a device id ending in an even digit, "B" for an odd digit or any other character; an empty
// id draws one of the two at random.
std::string getVersionKey(std::string_view deviceId, eng::Random& random);

// The countdown badge's time: whole minutes and remaining seconds, each at least two digits ("01:01";
// minutes may pass 99). Negative times show "00:00".
std::string countdownText(int64_t seconds);
struct CountdownFontSizes {
    int title;
    int subtitle; // 0.6 x the size, rounded down
    int time;     // 1.3 x the size, rounded down (bold)
};
CountdownFontSizes countdownFontSizes(int fontSize = 30);

} // namespace vm
