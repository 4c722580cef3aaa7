/*
 * Turns a theme folder's four JSON files into one MachineConfig, checks the result and caches
 * machines by id. Control runs from MachineLibrary::get to loadMachineFolder, which finds and
 * reads the files, then to loadMachineTexts, which parses each one and fills the record through a
 * Reader. Reading does not stop at the first problem: issues from all four files gather in one
 * list, and a single error in it withholds the record. validateMachine is a separate pass over a
 * finished record, and loading does not run it. The library keeps a null entry for a machine that
 * failed, so each failure is logged and read from disk once.
 */
#include "game/slots/machineLoader.h"

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"
#include "engine/data/JsonReader.h"

namespace vm {

using nlohmann::json;

// ---- MachineConfig helpers ---------------------------------------------------------------------

int ReelSetConfig::cellCount() const {
    // Counts the regular columns only, so a lobby variant with other rows does not change the
    // result. Five columns of 3 rows give 15, which is also the highest position a pay line may
    // name.
    int n = 0;
    for (const auto& c : regular.columns)
        n += c.rows;
    return n;
}

bool SymbolConfig::hasTag(std::string_view tag) const {
    // The comparison is exact, including upper and lower case, so "Wild" does not count as "wild".
    for (const auto& t : tags)
        if (t == tag) return true;
    return false;
}

const TagRow* PayTableConfig::row(std::string_view tag) const {
    // The pointer leads into the tags vector: it stays valid only while the record lives and that
    // vector is not changed. Callers must test for null, the answer for a tag without a row.
    for (const auto& r : tags)
        if (r.tag == tag) return &r;
    return nullptr;
}

std::optional<double> PayTableConfig::layoutNumber(std::string_view key) const {
    // An entry with the right key but a text value is passed over and the search goes on, so a
    // text is never converted to a number. layoutText treats numbers the same way.
    for (const auto& [k, v] : config)
        if (k == key && std::holds_alternative<double>(v)) return std::get<double>(v);
    return std::nullopt;
}

std::optional<std::string> PayTableConfig::layoutText(std::string_view key) const {
    for (const auto& [k, v] : config)
        if (k == key && std::holds_alternative<std::string>(v)) return std::get<std::string>(v);
    return std::nullopt;
}

int MachineConfig::wildSymbolId() const {
    // Walks down from the last symbol so that the first hit is the highest id. With "wild" on
    // symbols 3 and 9 the result is 9. Ids start at 1, hence the i - 1 for the vector index.
    for (int i = symbolCount(); i >= 1; --i)
        if (reels[i - 1].hasTag("wild")) return i;
    return 1;
}

const std::vector<std::string>& MachineConfig::tagsOf(int id) const {
    // Static because the function returns a reference: the empty list must outlive the call. The
    // range check below also keeps id 0 from becoming index -1.
    static const std::vector<std::string> none;
    if (id < 1 || id > symbolCount()) return none;
    return reels[id - 1].tags;
}

std::optional<double> MachineConfig::tournamentValue(std::string_view key) const {
    // An absent section and a missing key both come back as nullopt, so the caller can fall back
    // to its own default in either case.
    if (!tournamentSetup) return std::nullopt;
    for (const auto& [k, v] : *tournamentSetup)
        if (k == key) return v;
    return std::nullopt;
}

std::string ConfigIssue::text() const {
    // Builds "file: field: message" and leaves out an empty field, for example
    // "configButtons.json: [2].id: must not be empty". The warning prefix is added last so that it
    // stands in front of the file name.
    std::string s = file.empty() ? std::string("machine") : file;
    if (!field.empty()) s += ": " + field;
    s += ": " + message;
    if (severity == Severity::Warning) s = "warning: " + s;
    return s;
}

std::string MachineLoad::errorText() const {
    std::string s;
    // Joins every issue in the list whatever its severity, one per line in the order found. The
    // newline goes before each later entry, so the text does not end with one.
    for (const auto& i : issues) {
        if (!s.empty()) s += '\n';
        s += i.text();
    }
    return s;
}

// ---- Reading -----------------------------------------------------------------------------------

namespace {

// These names serve twice: loadMachineFolder opens the files by them, and the issues carry them so
// that a message names the file to correct.
constexpr const char* kMachineFile = "configMachine.json";
constexpr const char* kPayoutsFile = "configPayouts.json";
constexpr const char* kButtonsFile = "configButtons.json";
constexpr const char* kTextFieldsFile = "configTextFields.json";
// The most symbols one reel set shows at once (all its columns' rows), and the longest strip a column
// may have: far beyond any real machine, and small enough that the reels and the simulations stay
// within memory.
constexpr long kMaxGridCells = 256;
constexpr long kMaxStripLength = 100'000;

// The range of a number the loader takes. Every number a machine file holds is bounded, so nothing the
// game computes from it (a win is a payout times the bet, a position goes to whole pixels) can leave
// the range where its sums are exact and its conversions defined.
struct Range {
    double min;
    double max;
};
// Any number without a narrower range of its own: times in milliseconds, speeds, layout values.
constexpr Range kAnyNumber{-1'000'000, 1'000'000};
// A position or size on the screen, in pixels: many screens wide either way.
constexpr Range kGeometry{-100'000, 100'000};
// A payout, as a multiple of the bet.
constexpr Range kPayout{0, 1'000'000};

// Reads fields of one file and records what is wrong with them, with the path of the field.
class Reader {
  public:
    // Keeps a reference to the caller's issue list, which must outlive the Reader.
    // loadMachineTexts makes one Reader per file over the same list, so the issues of all files
    // end up together.
    Reader(std::string file, std::vector<ConfigIssue>& issues) : m_file(std::move(file)), m_issues(issues) {}

    // Only records the problem; nothing is thrown. The read functions carry on with a default
    // value, so one load can report many mistakes at once.
    void error(const std::string& field, const std::string& message) {
        m_issues.push_back({ConfigIssue::Severity::Error, m_file, field, message});
    }

    static std::string at(const std::string& path, const std::string& key) {
        return eng::fieldPath(path, key);
    }
    static std::string at(const std::string& path, size_t index) { return eng::fieldPath(path, index); }

    const json* member(const json& obj, const std::string& path, const std::string& key,
                       bool required = true) {
        // A null result means the field is absent. It is an error only when `required` is set, so
        // callers test the pointer in both cases but need not report anything themselves.
        const json* v = Fields(obj, path).find(key);
        if (!v && required) error(at(path, key), "is missing");
        return v;
    }

    bool object(const json& v, const std::string& path) {
        // Acts as a gate: the read functions look up fields or iterate only after object() or
        // array() has returned true, and the wrong type is already recorded when it returns false.
        if (v.is_object()) return true;
        error(path, std::string("must be a record, found ") + v.type_name());
        return false;
    }
    bool array(const json& v, const std::string& path) {
        if (v.is_array()) return true;
        error(path, std::string("must be a list, found ") + v.type_name());
        return false;
    }

    double number(const json& obj, const std::string& path, const std::string& key, Range range = kAnyNumber,
                  double def = 0, bool required = true) {
        return take(Fields(obj, path).number(key, range.min, range.max), def, required);
    }
    double numberValue(const json& v, const std::string& path, Range range = kAnyNumber, double def = 0) {
        return take(Fields::numberOf(v, path, range.min, range.max), def);
    }
    int wholeValue(const json& v, const std::string& path, int min) {
        // A value that cannot be used is replaced by `min`, not by 0: a bad strip count becomes 0,
        // a bad pay-line position 1. The list being filled thus keeps its length, and later
        // entries keep their index.
        return take(Fields::wholeOf(v, path, min, kMaxWhole), min);
    }
    int whole(const json& obj, const std::string& path, const std::string& key, int min) {
        return take(Fields(obj, path).whole(key, min, kMaxWhole), min);
    }
    bool boolean(const json& obj, const std::string& path, const std::string& key, bool def, bool required) {
        return take(Fields(obj, path).boolean(key), def, required);
    }
    std::string text(const json& obj, const std::string& path, const std::string& key, bool required = true) {
        return take(Fields(obj, path).text(key), std::string(), required);
    }

  private:
    using Fields = eng::JsonReader<json>;
    // Limits a single whole number. Sums over columns and symbols can still grow large, which is
    // why loadMachineTexts checks the totals of grids and strips once everything is read.
    static constexpr int kMaxWhole = 1'000'000;

    // The field's value; else `def`, with the issue of a wrong field (or of a missing required one).
    template <class T> T take(const eng::JsonField<T>& field, T def, bool required = true) {
        // Three outcomes: a good value is returned as it is, a wrong one is always recorded, and
        // an absent one is recorded only if required. An optional field that is present but wrong
        // is therefore still an error.
        if (field.ok()) return field.value;
        if (field.wrong())
            error(field.path, field.problem);
        else if (required)
            error(field.path, "is missing");
        return def;
    }

    std::string m_file;
    std::vector<ConfigIssue>& m_issues;
};

// Returns nullopt after recording exactly one issue, so the caller skips only this file and goes
// on with the others. parse_error must be caught before json::exception, its base class, or the
// position would never be worked out.
std::optional<json> parse(std::string_view text, const std::string& file, std::vector<ConfigIssue>& issues) {
    try {
        return json::parse(text.begin(), text.end());
    } catch (const json::parse_error& e) {
        // Turn the byte offset into a line and column the designer can find.
        size_t pos = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        size_t line = 1, colStart = 0;
        for (size_t i = 0; i < pos; ++i)
            if (text[i] == '\n') ++line, colStart = i + 1;
        std::string msg = e.what();
        // The library's message starts with its own exception tag and position. Cutting to "syntax
        // error" avoids giving the position twice; if the phrase is absent the whole message is
        // kept.
        auto p = msg.find("syntax error");
        if (p != std::string::npos) msg = msg.substr(p);
        issues.push_back({ConfigIssue::Severity::Error, file, "",
                          "malformed JSON at line " + std::to_string(line) + ", column " +
                              std::to_string(pos - colStart + 1) + ": " + msg});
    } catch (const json::exception& e) {
        // Well-formed text the reader still cannot hold, such as a number past the largest double.
        std::string msg = e.what();
        // Drops the bracketed exception tag the library puts in front. The + 2 skips the closing
        // bracket and the space after it.
        auto p = msg.find("] ");
        issues.push_back({ConfigIssue::Severity::Error, file, "",
                          "unreadable JSON: " + (p == std::string::npos ? msg : msg.substr(p + 2))});
    }
    return std::nullopt;
}

ReelVariant readVariant(Reader& r, const json& v, const std::string& path) {
    ReelVariant out;
    // A variant that is not a record comes back with its defaults. The caller stores it all the
    // same, because the recorded error already keeps the machine from being handed out.
    if (!r.object(v, path)) return out;
    out.speed = r.number(v, path, "speed");
    out.bounceTime = r.number(v, path, "bounceTime");
    out.bounceDistance = r.number(v, path, "bounceDistance", kGeometry);
    const json* cols = r.member(v, path, "columns");
    std::string cpath = Reader::at(path, "columns");
    if (cols && r.array(*cols, cpath)) {
        if (cols->empty()) r.error(cpath, "must hold at least one column");
        for (size_t i = 0; i < cols->size(); ++i) {
            const json& c = (*cols)[i];
            std::string p = Reader::at(cpath, i);
            // Skips the column, so those after it move down one index in `columns`. The paths in
            // messages use i, the index in the file, and stay correct.
            if (!r.object(c, p)) continue;
            ReelColumn col;
            col.x = r.number(c, p, "x", kGeometry);
            col.y = r.number(c, p, "y", kGeometry);
            col.width = r.number(c, p, "width", kGeometry);
            col.height = r.number(c, p, "height", kGeometry);
            // At least one row is demanded, and a bad value reads as 1, so every column in the
            // record has a positive row count for the sums and checks that follow.
            col.rows = r.whole(c, p, "rows", 1);
            // kGeometry admits zero and negative numbers because positions may need them, so a
            // size gets its own lower bound here.
            if (col.width <= 0) r.error(Reader::at(p, "width"), "must be above 0");
            if (col.height <= 0) r.error(Reader::at(p, "height"), "must be above 0");
            out.columns.push_back(col);
        }
    }
    return out;
}

void readMachine(Reader& r, const json& root, MachineConfig& m) {
    // The sections below are read independently: one that is missing or of the wrong type is
    // recorded and the next is still tried. Only a root that is not a record ends the reading at
    // once.
    if (!r.object(root, "")) return;
    if (const json* c = r.member(root, "", "configs"); c && r.object(*c, "configs"))
        m.winningPaylineTime = r.number(*c, "configs", "winningPaylineTime");
    // Optional, so its absence is no error and leaves tournamentSetup without a value. A section
    // that is present but empty gives an empty list instead, which tournamentValue answers with
    // nullopt for any key.
    if (const json* t = r.member(root, "", "tournamentSetup", false); t && r.object(*t, "tournamentSetup")) {
        std::vector<std::pair<std::string, double>> entries;
        for (auto it = t->begin(); it != t->end(); ++it)
            entries.emplace_back(it.key(),
                                 r.numberValue(it.value(), Reader::at("tournamentSetup", it.key())));
        m.tournamentSetup = std::move(entries);
    }
    if (const json* sets = r.member(root, "", "machineSetup"); sets && r.array(*sets, "machineSetup")) {
        if (sets->empty()) r.error("machineSetup", "must hold at least one reel set");
        for (size_t i = 0; i < sets->size(); ++i) {
            const json& s = (*sets)[i];
            std::string p = Reader::at("machineSetup", i);
            if (!r.object(s, p)) continue;
            ReelSetConfig rs;
            rs.showBGcolor = r.boolean(s, p, "showBGcolor", false, false);
            rs.spinLength = r.number(s, p, "spinLength");
            rs.machineStartDelay = r.number(s, p, "machineStartDelay");
            rs.reelStartDelay = r.number(s, p, "reelStartDelay");
            rs.reelStopDelay = r.number(s, p, "reelStopDelay");
            // Both variants are required. A missing one leaves its column list empty, and the reel
            // set is still added so that the sets after it keep their place.
            if (const json* v = r.member(s, p, "regular"))
                rs.regular = readVariant(r, *v, Reader::at(p, "regular"));
            if (const json* v = r.member(s, p, "lobby"))
                rs.lobby = readVariant(r, *v, Reader::at(p, "lobby"));
            m.machineSetup.push_back(std::move(rs));
        }
    }
    if (const json* reels = r.member(root, "", "reels"); reels && r.array(*reels, "reels")) {
        if (reels->empty()) r.error("reels", "must hold at least one symbol");
        // Being over the limit is recorded but does not stop the loop, so mistakes inside the
        // symbols are reported in the same load.
        if (reels->size() > 250) r.error("reels", "holds more than 250 symbols");
        for (size_t i = 0; i < reels->size(); ++i) {
            const json& s = (*reels)[i];
            std::string p = Reader::at("reels", i);
            SymbolConfig sym;
            if (r.object(s, p)) {
                // The index in reelStrips is the column number, shared by all reel sets. A count
                // of 0 is allowed and means the symbol does not stand on that column's strip.
                if (const json* st = r.member(s, p, "reelStrips");
                    st && r.array(*st, Reader::at(p, "reelStrips")))
                    for (size_t c = 0; c < st->size(); ++c)
                        sym.reelStrips.push_back(
                            r.wholeValue((*st)[c], Reader::at(Reader::at(p, "reelStrips"), c), 0));
                if (const json* tg = r.member(s, p, "tags"); tg && r.array(*tg, Reader::at(p, "tags")))
                    for (size_t t = 0; t < tg->size(); ++t) {
                        if ((*tg)[t].is_string())
                            sym.tags.push_back((*tg)[t].get<std::string>());
                        else
                            r.error(Reader::at(Reader::at(p, "tags"), t), "must be a text");
                    }
            }
            // Added even when the entry was not a record: a symbol's id is its position, so
            // leaving one out would renumber all symbols after it.
            m.reels.push_back(std::move(sym));
        }
    }
}

void readPayouts(Reader& r, const json& root, PayTableConfig& p) {
    if (!r.object(root, "")) return;
    if (const json* tags = r.member(root, "", "tags"); tags && r.array(*tags, "tags")) {
        for (size_t i = 0; i < tags->size(); ++i) {
            const json& row = (*tags)[i];
            std::string path = Reader::at("tags", i);
            if (!r.array(row, path)) continue;
            if (row.empty()) {
                r.error(path, "must start with the tag name");
                continue;
            }
            // A row is a mixed list, with the tag first and the payouts after it. ["A", 0, 0, 5]
            // gives tag "A" and payouts 0, 0, 5, so element k of the file lands at payouts[k - 1]
            // and three in a row pays 5.
            TagRow out;
            const json& head = row[0];
            if (head.is_string()) {
                out.tag = head.get<std::string>();
            } else if (head.is_array() && head.size() == 2 && head[0].is_string() && head[1].is_string()) {
                out.tag = head[0].get<std::string>();
                out.description = head[1].get<std::string>();
            } else {
                r.error(Reader::at(path, size_t(0)),
                        "must be the tag name or a pair [tag name, description]");
                // Without a tag the row has nothing to be looked up by, so it is dropped and its
                // payouts are not read.
                continue;
            }
            for (size_t k = 1; k < row.size(); ++k)
                out.payouts.push_back(r.numberValue(row[k], Reader::at(path, k), kPayout));
            p.tags.push_back(std::move(out));
        }
    }
    if (const json* lines = r.member(root, "", "paylines"); lines && r.array(*lines, "paylines")) {
        for (size_t i = 0; i < lines->size(); ++i) {
            const json& line = (*lines)[i];
            std::string path = Reader::at("paylines", i);
            // Stays empty if the entry is not a list and is still added below, so that line
            // numbers in later messages match the file.
            std::vector<int> out;
            if (r.array(line, path)) {
                if (line.empty()) r.error(path, "must hold at least one position");
                for (size_t k = 0; k < line.size(); ++k)
                    out.push_back(r.wholeValue(line[k], Reader::at(path, k), 1));
            }
            p.paylines.push_back(std::move(out));
        }
    }
    if (const json* cfg = r.member(root, "", "config", false); cfg && r.object(*cfg, "config")) {
        for (auto it = cfg->begin(); it != cfg->end(); ++it) {
            // A text is stored as a text; anything else must be a number. A boolean or a list is
            // therefore recorded as an error, with 0 stored in its place.
            if (it->is_string())
                p.config.emplace_back(it.key(), it->get<std::string>());
            else
                p.config.emplace_back(it.key(), r.numberValue(*it, Reader::at("config", it.key())));
        }
    }
}

void readButtons(Reader& r, const json& root, std::vector<ButtonConfig>& out) {
    // Here the root itself is the list, so field paths start with the index instead of a name.
    if (!r.array(root, "")) return;
    for (size_t i = 0; i < root.size(); ++i) {
        const json& b = root[i];
        std::string p = Reader::at("", i);
        if (!r.object(b, p)) continue;
        ButtonConfig btn;
        btn.id = r.text(b, p, "id");
        btn.x = r.number(b, p, "x", kGeometry);
        btn.y = r.number(b, p, "y", kGeometry);
        btn.defaultImage = r.text(b, p, "defaultImage");
        btn.overImage = r.text(b, p, "overImage");
        // Optional: without it the image name stays empty, which stands for a button that has
        // none. An absent `enabled` likewise leaves the button enabled.
        btn.autoSpinImage = r.text(b, p, "autoSpinImage", false);
        btn.enabled = r.boolean(b, p, "enabled", true, false);
        out.push_back(std::move(btn));
    }
}

void readTextFields(Reader& r, const json& root, std::vector<TextFieldConfig>& out) {
    if (!r.object(root, "")) return;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const json& f = it.value();
        // The key is both the field's name in the record and the start of its path in messages;
        // there is no separate name entry to read.
        const std::string& p = it.key();
        if (!r.object(f, p)) continue;
        TextFieldConfig tf;
        tf.name = it.key();
        tf.x = r.number(f, p, "x", kGeometry);
        tf.y = r.number(f, p, "y", kGeometry);
        tf.size = r.number(f, p, "size", kGeometry);
        tf.defaultText = r.text(f, p, "default", false);
        // Without a color entry the list stays empty, so whoever draws the field must be ready for
        // no components at all.
        if (const json* c = r.member(f, p, "color", false); c && r.array(*c, Reader::at(p, "color")))
            for (size_t k = 0; k < c->size(); ++k)
                tf.color.push_back(r.numberValue((*c)[k], Reader::at(Reader::at(p, "color"), k)));
        tf.align = r.text(f, p, "align", false);
        tf.font = r.text(f, p, "font", false);
        tf.enabled = r.boolean(f, p, "enabled", true, false);
        out.push_back(std::move(tf));
    }
}

// How many symbols the strip of a column holds: the sum of every symbol's count for it.
long stripLength(const MachineConfig& m, size_t column) {
    // A symbol that lists fewer counts than there are columns adds nothing for the missing ones.
    // Counts of 3, 5 and 2 for a column give a strip of 10.
    long len = 0;
    for (const auto& sym : m.reels)
        if (column < sym.reelStrips.size()) len += sym.reelStrips[column];
    return len;
}

// Only a regular file of at most the settings cap: a pipe or a device in a file's place is refused
// instead of waited on or read without end.
std::optional<std::string> readFile(const std::filesystem::path& path) {
    eng::FileRead read = eng::readRegularFile(path, eng::kMaxConfigFileBytes);
    if (!read) {
        // A missing file is not logged here, because loadMachineFolder reports it as an issue.
        // Other failures are logged since the bare nullopt cannot carry the reason to the caller.
        if (read.status != eng::ReadStatus::Missing) eng::Log::warning("machine files: " + read.error);
        return std::nullopt;
    }
    return std::move(read.text);
}

} // namespace

MachineLoad loadMachineTexts(std::string id, std::string_view machineJson, std::string_view payoutsJson,
                             std::string_view buttonsJson, std::string_view textFieldsJson) {
    MachineLoad load;
    auto m = std::make_shared<MachineConfig>();
    m->id = std::move(id);
    auto& issues = load.issues;
    // Each file is read only if it parsed, and a failure in one does not keep the others from
    // being read. The buttons of a machine with a broken payouts file are still checked.
    if (auto j = parse(machineJson, kMachineFile, issues)) {
        Reader r(kMachineFile, issues);
        readMachine(r, *j, *m);
    }
    if (auto j = parse(payoutsJson, kPayoutsFile, issues)) {
        Reader r(kPayoutsFile, issues);
        readPayouts(r, *j, m->payouts);
    }
    if (auto j = parse(buttonsJson, kButtonsFile, issues)) {
        Reader r(kButtonsFile, issues);
        readButtons(r, *j, m->buttons);
    }
    if (auto j = parse(textFieldsJson, kTextFieldsFile, issues)) {
        Reader r(kTextFieldsFile, issues);
        readTextFields(r, *j, m->textFields);
    }
    // A column whose strip cannot fill it cannot be laid out, and grids or strips past the limits
    // below would only exhaust memory; every other inconsistency is left to validateMachine (the game
    // plays on with it, as the checks of the payout module only warn).
    for (size_t s = 0; s < m->machineSetup.size(); ++s) {
        for (const char* variant : {"regular", "lobby"}) {
            const auto& v = variant[0] == 'r' ? m->machineSetup[s].regular : m->machineSetup[s].lobby;
            // Summed for the regular and the lobby variant separately, since each is a grid of its
            // own under the limit.
            long cells = 0;
            for (const auto& c : v.columns)
                cells += c.rows;
            if (cells > kMaxGridCells)
                issues.push_back({ConfigIssue::Severity::Error, kMachineFile,
                                  "machineSetup[" + std::to_string(s) + "]." + variant + ".columns",
                                  "shows " + std::to_string(cells) + " symbols, at most " +
                                      std::to_string(kMaxGridCells) + " fit a reel set"});
        }
        const auto& cols = m->machineSetup[s].regular.columns;
        for (size_t c = 0; c < cols.size(); ++c) {
            // The strip depends only on the column index, not on the reel set: column 0 of every
            // set draws on the same counts. Two sets can therefore report the same strip, each
            // against its own row count.
            const long len = stripLength(*m, c);
            if (len > kMaxStripLength)
                issues.push_back({ConfigIssue::Severity::Error, kMachineFile,
                                  "reels[*].reelStrips[" + std::to_string(c) + "]",
                                  "column " + std::to_string(c + 1) + " has a strip of " +
                                      std::to_string(len) + " symbols, at most " +
                                      std::to_string(kMaxStripLength) + " are allowed"});
            // One symbol beyond the visible rows is the least a strip can do with. A column of 3
            // rows is refused with 3 symbols and accepted with 4; validateMachine warns about the
            // next two lengths.
            if (len < cols[c].rows + 1)
                issues.push_back({ConfigIssue::Severity::Error, kMachineFile,
                                  "reels[*].reelStrips[" + std::to_string(c) + "]",
                                  "column " + std::to_string(c + 1) + " has a strip of " +
                                      std::to_string(len) + " symbols, it needs at least " +
                                      std::to_string(cols[c].rows + 1) + " (rows + 1)"});
        }
    }
    // Must come after all checks. Only errors block the machine; on failure load.machine stays
    // null and the issues say why.
    bool ok = true;
    for (const auto& i : issues)
        ok = ok && !i.isError();
    if (ok) load.machine = std::move(m);
    return load;
}

MachineLoad loadMachineFolder(const std::filesystem::path& folder, std::string id) {
    std::filesystem::path dir = folder;
    // The files may lie in the folder itself or in its "configs" subfolder. The machine file alone
    // decides which, and all four are then read from that one place.
    if (!std::filesystem::exists(dir / kMachineFile)) dir = folder / "configs";
    if (id.empty()) {
        // A path with a trailing slash has an empty filename, so "themes/zoo/" is first cut to
        // "themes/zoo" and gives "zoo". For "themes/zoo/configs" the name found is "configs", and
        // the parent supplies "zoo" instead.
        auto base = folder.filename().empty() ? folder.parent_path() : folder;
        id = base.filename().string();
        if (id == "configs") id = base.parent_path().filename().string();
    }
    if (!std::filesystem::is_directory(dir)) {
        MachineLoad none;
        none.issues.push_back(
            {ConfigIssue::Severity::Error, "", "", "no theme folder at " + folder.string()});
        return none;
    }
    std::string texts[4];
    // The order must match the text parameters of loadMachineTexts, because the texts are passed
    // on by index.
    const char* names[4] = {kMachineFile, kPayoutsFile, kButtonsFile, kTextFieldsFile};
    MachineLoad missing;
    // Tries all four before giving up, so one load names every file that cannot be read. Nothing
    // is parsed unless all of them were.
    for (int i = 0; i < 4; ++i) {
        auto t = readFile(dir / names[i]);
        if (!t) {
            missing.issues.push_back({ConfigIssue::Severity::Error, names[i], "",
                                      "cannot be read from " + (dir / names[i]).string()});
        } else {
            texts[i] = std::move(*t);
        }
    }
    if (!missing.issues.empty()) return missing;
    return loadMachineTexts(std::move(id), texts[0], texts[1], texts[2], texts[3]);
}

// ---- Consistency checks ------------------------------------------------------------------------

std::vector<ConfigIssue> validateMachine(const MachineConfig& m) {
    std::vector<ConfigIssue> out;
    auto err = [&](const char* file, std::string field, std::string msg) {
        out.push_back({ConfigIssue::Severity::Error, file, std::move(field), std::move(msg)});
    };
    auto warn = [&](const char* file, std::string field, std::string msg) {
        out.push_back({ConfigIssue::Severity::Warning, file, std::move(field), std::move(msg)});
    };

    // Strips: every symbol names a count for each column of every reel set, and every column's strip
    // is long enough to fill the column and the symbol waiting outside it.
    size_t maxCols = 0;
    for (size_t s = 0; s < m.machineSetup.size(); ++s) {
        const auto& rs = m.machineSetup[s];
        // All reel sets share one list of counts per symbol, so the widest set decides how many
        // are needed. With sets of 5 and 3 columns, every symbol must have 5.
        maxCols = std::max(maxCols, rs.regular.columns.size());
        if (rs.lobby.columns.size() != rs.regular.columns.size())
            err(kMachineFile, "machineSetup[" + std::to_string(s) + "].lobby.columns",
                "has " + std::to_string(rs.lobby.columns.size()) + " columns, the regular reels have " +
                    std::to_string(rs.regular.columns.size()));
        // Compares only the columns both variants have; a difference in their number was reported
        // just above, and the double bound keeps the index inside both lists.
        for (size_t c = 0; c < rs.lobby.columns.size() && c < rs.regular.columns.size(); ++c)
            if (rs.lobby.columns[c].rows != rs.regular.columns[c].rows)
                err(kMachineFile,
                    "machineSetup[" + std::to_string(s) + "].lobby.columns[" + std::to_string(c) + "].rows",
                    "differs from the regular column's rows");
    }
    for (size_t i = 0; i < m.reels.size(); ++i)
        if (m.reels[i].reelStrips.size() < maxCols)
            err(kMachineFile, "reels[" + std::to_string(i) + "].reelStrips",
                "has " + std::to_string(m.reels[i].reelStrips.size()) + " counts, the machine has " +
                    std::to_string(maxCols) + " columns");
        else if (m.reels[i].reelStrips.size() > maxCols)
            warn(kMachineFile, "reels[" + std::to_string(i) + "].reelStrips",
                 "has " + std::to_string(m.reels[i].reelStrips.size()) + " counts, the machine has only " +
                     std::to_string(maxCols) + " columns");
    for (size_t s = 0; s < m.machineSetup.size(); ++s) {
        const auto& cols = m.machineSetup[s].regular.columns;
        for (size_t c = 0; c < cols.size(); ++c) {
            const long len = stripLength(m, c);
            // For 3 rows this warns at 4 and 5 symbols and is silent from 6 on. Anything shorter
            // is left out because loadMachineTexts already refuses it as an error.
            if (len >= cols[c].rows + 1 && len < cols[c].rows + 3)
                warn(kMachineFile, "reels[*].reelStrips[" + std::to_string(c) + "]",
                     "column " + std::to_string(c + 1) + " has a strip of " + std::to_string(len) +
                         " symbols; simulated tournament spins need at least rows + 3");
        }
    }

    // Tags: every symbol's tag should have a pay-table row; rows appear once.
    std::set<std::string> seenRows;
    for (size_t i = 0; i < m.payouts.tags.size(); ++i) {
        const auto& row = m.payouts.tags[i];
        std::string field = "tags[" + std::to_string(i) + "]";
        // insert reports false for a tag seen before. A second row matters because
        // PayTableConfig::row stops at the first, so the payouts of the later one would not be
        // found.
        if (!seenRows.insert(row.tag).second)
            err(kPayoutsFile, field, "tag '" + row.tag + "' has a second row");
        for (size_t k = 0; k < row.payouts.size(); ++k)
            if (row.payouts[k] < 0) err(kPayoutsFile, field, "tag '" + row.tag + "' has a negative payout");
        // Measured against the first reel set only. A row without payouts is left to the symbol
        // check below, which reports it as an error if a symbol carries the tag.
        if (!m.machineSetup.empty() && !row.payouts.empty() &&
            row.payouts.size() != m.machineSetup.front().regular.columns.size())
            warn(kPayoutsFile, field,
                 "tag '" + row.tag + "' has " + std::to_string(row.payouts.size()) +
                     " payouts, the machine has " +
                     std::to_string(m.machineSetup.front().regular.columns.size()) + " columns");
    }
    std::set<std::string> reported;
    for (size_t i = 0; i < m.reels.size(); ++i)
        for (const auto& tag : m.reels[i].tags) {
            const TagRow* row = m.payouts.row(tag);
            // The order of the conditions matters: a tag enters `reported` only when its values
            // are missing. Each such tag then gives one issue, naming the first symbol that has
            // it, however many symbols share it.
            if ((!row || row->payouts.empty()) && reported.insert(tag).second)
                err(kPayoutsFile, "tags",
                    "tag '" + tag + "' of symbol " + std::to_string(i + 1) + " has no values set");
        }

    // Pay lines: inside every reel set's grid, one position per column, left to right.
    for (size_t s = 0; s < m.machineSetup.size(); ++s) {
        const auto& cols = m.machineSetup[s].regular.columns;
        std::vector<int> first; // first 1-based position of each column
        int cells = 0;
        // Stores the start before adding the rows. Five columns of 3 rows give 1, 4, 7, 10, 13 and
        // 15 cells in all.
        for (const auto& c : cols)
            first.push_back(cells + 1), cells += c.rows;
        for (size_t l = 0; l < m.payouts.paylines.size(); ++l) {
            const auto& line = m.payouts.paylines[l];
            std::string field = "paylines[" + std::to_string(l) + "]";
            std::string where = m.machineSetup.size() > 1 ? " of reel set " + std::to_string(s + 1) : "";
            // Skipping an overlong line also protects the loop below, which uses k to index
            // `first` and `cols`. A line shorter than the grid is accepted, and only the columns
            // it covers are checked.
            if (line.size() > cols.size()) {
                err(kPayoutsFile, field,
                    "line " + std::to_string(l + 1) + " has " + std::to_string(line.size()) +
                        " positions, the machine" + where + " has " + std::to_string(cols.size()) +
                        " columns");
                continue;
            }
            for (size_t k = 0; k < line.size(); ++k) {
                int p = line[k];
                // The whole grid is tested first so that the message fits the mistake. With five
                // columns of 3 rows, 16 lies outside the grid, while 4 as the first entry is
                // inside it but belongs to column 2, not to column 1 with positions 1-3.
                if (p < 1 || p > cells) {
                    err(kPayoutsFile, field + "[" + std::to_string(k) + "]",
                        "position " + std::to_string(p) + " of line " + std::to_string(l + 1) +
                            " lies outside the grid" + where + " (positions 1-" + std::to_string(cells) +
                            ")");
                } else if (p < first[k] || p >= first[k] + cols[k].rows) {
                    err(kPayoutsFile, field + "[" + std::to_string(k) + "]",
                        "position " + std::to_string(p) + " of line " + std::to_string(l + 1) +
                            " is not in column " + std::to_string(k + 1) + " (positions " +
                            std::to_string(first[k]) + "-" + std::to_string(first[k] + cols[k].rows - 1) +
                            ")");
                }
            }
        }
    }
    // Stands outside the loop over the reel sets so that it is reported once, and also when there
    // are no sets.
    if (m.payouts.paylines.empty()) err(kPayoutsFile, "paylines", "the machine has no pay lines");

    std::set<std::string> ids;
    for (size_t i = 0; i < m.buttons.size(); ++i) {
        const auto& b = m.buttons[i];
        if (b.id.empty())
            err(kButtonsFile, "[" + std::to_string(i) + "].id", "must not be empty");
        else if (!ids.insert(b.id).second)
            err(kButtonsFile, "[" + std::to_string(i) + "].id", "'" + b.id + "' is used twice");
    }
    return out;
}

// ---- Library -----------------------------------------------------------------------------------

MachineLibrary::MachineLibrary(std::filesystem::path themesRoot, std::filesystem::path documentsRoot)
    : m_themesRoot(std::move(themesRoot)), m_documentsRoot(std::move(documentsRoot)) {}

MachinePtr MachineLibrary::get(std::string_view id, bool downloaded) {
    // Built-in and downloaded machines have separate caches, so the same id can stand for a
    // different machine in each.
    auto& cache = downloaded ? m_downloaded : m_builtIn;
    if (auto it = cache.find(id); it != cache.end()) return it->second;
    // The id becomes a single folder name below the root. An empty id, a separator or a dot name
    // would point somewhere else, so these are refused before any path is built.
    if (id.empty() || id.find('/') != std::string_view::npos || id.find('\\') != std::string_view::npos ||
        id == "." || id == "..") {
        eng::Log::error("Machine: '" + std::string(id) + "' is not a machine id");
        // Stores null under the rejected id, so asking again returns from the cache without a
        // second log line. Callers must expect null from get.
        return cache.emplace(std::string(id), nullptr).first->second;
    }
    const auto& root = downloaded ? m_documentsRoot : m_themesRoot;
    // Joining an id to an empty root would give a relative path, looked up in the working
    // directory.
    if (root.empty()) {
        eng::Log::error("Machine " + std::string(id) + ": no folder to load " +
                        (downloaded ? "downloaded machines" : "themes") + " from");
        return cache.emplace(std::string(id), nullptr).first->second;
    }
    // The id is passed along so that the record carries the name it was asked for and
    // loadMachineFolder does not derive one from the path.
    MachineLoad load = loadMachineFolder(root / std::string(id), std::string(id));
    for (const auto& issue : load.issues) {
        std::string line = "Machine " + std::string(id) + ": " + issue.text();
        if (issue.isError())
            eng::Log::error(line);
        else
            eng::Log::warning(line);
    }
    // Caches the outcome either way. After a failed load the entry is null, so files corrected on
    // disk are not noticed until add() replaces it.
    return cache.emplace(std::string(id), load.machine).first->second;
}

void MachineLibrary::add(MachinePtr machine, bool downloaded) {
    if (!machine) return;
    auto& cache = downloaded ? m_downloaded : m_builtIn;
    // Replaces whatever is cached under that id, including the null of a failed load. Holders of
    // the earlier pointer keep their record alive through the shared ownership. std::move is only
    // a cast here, so machine->id is still readable when the key is looked up.
    cache[machine->id] = std::move(machine);
}

} // namespace vm
