// The resource manifest (assets/manifest.json) against the built resource folder and against the
// paths that the game's code and the machines' configuration records name.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/core/Log.h"
#include "engine/display/Stage.h"
#include "engine/media/Particles.h"
#include "engine/testing/Harness.h"
#include "support/readFile.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vmtest {
namespace {

// The source tree supplies the manifest and the code that names resources. The resource folder
// supplies the built files that the tests open.
const fs::path kSourceDir = VELLAMIRE_SOURCE_DIR;
const fs::path kResourceDir = VELLAMIRE_RESOURCE_DIR;

// Parsed on first use and then shared. A missing key or malformed file throws, which fails the
// test that asked.
const nlohmann::json& manifest() {
    static const nlohmann::json m = nlohmann::json::parse(readFile(kSourceDir / "assets" / "manifest.json"));
    return m;
}

bool endsWith(const std::string& s, const std::string& tail) {
    // The length test has to come first: with a tail longer than the string, the unsigned
    // subtraction would wrap around.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Width and height from a PNG's header, or nothing when the file is not a PNG.
std::optional<std::pair<int, int>> pngSize(const fs::path& p) {
    // Twenty-four bytes reach just past the two numbers needed: the signature takes 8, the first
    // chunk's length and type another 8, then width starts at 16 and height at 20.
    std::string head = readFile(p).substr(0, 24);
    if (head.size() < 24 || head.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
    // Reads four bytes, highest first: 00 00 05 00 gives 5 * 256 = 1280. The cast through uint8_t
    // matters where char is signed, because a byte such as 0x80 would otherwise extend its sign
    // over the higher bytes.
    auto be32 = [&](size_t at) {
        return (std::uint32_t(std::uint8_t(head[at])) << 24) |
               (std::uint32_t(std::uint8_t(head[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(head[at + 2])) << 8) | std::uint32_t(std::uint8_t(head[at + 3]));
    };
    return std::make_pair(int(be32(16)), int(be32(20)));
}

// Decides whether a resource name found in the code is one the manifest provides. Names come in four
// shapes: a full path ("hud/images/coin.png"), a bare file name that a folder is put in front of
// ("bonuses.png"), a tail that is appended to a built prefix ("-pushed.png", "/images/bg.png") and a
// pattern with a placeholder ("hud/images/avatars/%d.png", "{}.png").
class ManifestIndex {
  public:
    ManifestIndex(std::vector<std::string> resources, std::vector<std::string> documents)
        : m_resources(std::move(resources)), m_documents(std::move(documents)) {}

    // A name with a placeholder is turned into a regular expression; others are compared as plain
    // strings. The name must not be empty, as its first character is read. Names from
    // quotedResourceNames hold at least an extension.
    bool provides(const std::string& name) const {
        static const std::regex placeholder(R"(%[0-9.]*[dsiu]|\{[^}]*\}|<[^>]*>)");
        if (std::regex_search(name, placeholder)) {
            std::string rx;
            size_t last = 0;
            for (std::sregex_iterator it(name.begin(), name.end(), placeholder), end; it != end; ++it) {
                // Literal parts are escaped and a placeholder stands for one or more characters
                // other than a slash, so it cannot span folders. "avatars/%d.png" becomes
                // avatars/[^/]+\.png.
                rx += escape(name.substr(last, it->position() - last)) + "[^/]+";
                last = it->position() + it->length();
            }
            rx += escape(name.substr(last));
            // The pattern may begin at the start of the path or after a slash, so a name without
            // its leading folders still matches, but not from the middle of a folder's name.
            const std::regex pattern("(^|.*/)" + rx);
            for (const auto& p : m_resources)
                if (std::regex_match(p, pattern)) return true;
            return false;
        }
        // These first characters mark a piece of code-built path, which may match in the middle of
        // a file name. Other names have to start at a folder boundary.
        const bool tail =
            name.front() == '/' || name.front() == '-' || name.front() == '.' || name.front() == '_';
        for (const auto* list : {&m_resources, &m_documents}) {
            for (const auto& p : *list) {
                if (p == name) return true;
                // "-pushed.png" fits the end of "bonuses-pushed.png" directly. "ages/coin.png" is
                // tried as "/ages/coin.png", which "hud/images/coin.png" does not end with.
                if (tail ? endsWith(p, name) : endsWith(p, "/" + name)) return true;
            }
        }
        return false;
    }

  private:
    static std::string escape(const std::string& s) {
        // Without escaping, the dot in "coin.png" would match any character. In the replacement,
        // $& stands for the character found and the backslash goes in front of it.
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        return std::regex_replace(s, special, R"(\$&)");
    }

    std::vector<std::string> m_resources, m_documents;
};

// Resources are objects with a path field, while documents are plain strings, hence the two ways
// of reading them.
ManifestIndex indexOfManifest() {
    std::vector<std::string> resources, documents;
    for (const auto& e : manifest().at("resources"))
        resources.push_back(e.at("path").get<std::string>());
    for (const auto& d : manifest().at("documents"))
        documents.push_back(d.get<std::string>());
    return ManifestIndex(std::move(resources), std::move(documents));
}

// Where a name was found, kept so that a failure can point to the file and line. Lines count from
// one.
struct Reference {
    fs::path file;
    int line;
    std::string name;
};

// Every quoted string that ends in a resource extension, in the given files.
std::vector<Reference> quotedResourceNames(const std::vector<fs::path>& files) {
    // The closing quote must follow the extension, so "a.png.bak" is passed over, as is a name
    // with a space in it. A bare ".png" does count. The re delimiter is needed because the pattern
    // itself contains a parenthesis followed by a quote.
    static const std::regex quoted(R"re("([^"\s]*\.(png|jpg|json|mp3|wav|ogg|ttf))")re");
    std::vector<Reference> refs;
    for (const auto& f : files) {
        std::istringstream in(readFile(f));
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            for (std::sregex_iterator it(line.begin(), line.end(), quoted), end; it != end; ++it)
                refs.push_back({f, n, (*it)[1].str()});
    }
    return refs;
}

// Extensions are given with their dot. A missing root yields an empty list instead of the
// exception the iterator would throw, so callers that need files have to check for them.
std::vector<fs::path> filesUnder(const fs::path& root, const std::set<std::string>& extensions) {
    std::vector<fs::path> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && extensions.count(e.path().extension().string())) out.push_back(e.path());
    return out;
}

TEST(ResourceManifest, EveryPathIsBuiltAtItsSize) {
    // Problems are gathered and reported at the end, so one run names all the faulty entries.
    std::vector<std::string> problems;
    int pictures = 0;
    for (const auto& e : manifest().at("resources")) {
        const std::string path = e.at("path");
        const fs::path full = kResourceDir / path;
        if (!fs::is_regular_file(full) || fs::file_size(full) == 0) {
            problems.push_back(path + ": missing from " + kResourceDir.string());
            // The later checks read the file's content, so an absent or empty file goes no
            // further.
            continue;
        }
        if (endsWith(path, ".png")) {
            ++pictures;
            auto size = pngSize(full);
            if (!size) {
                problems.push_back(path + ": not a PNG");
            } else if (e.at("size").is_array() &&
                       (size->first != e["size"][0].get<int>() || size->second != e["size"][1].get<int>())) {
                problems.push_back(path + ": " + std::to_string(size->first) + " x " +
                                   std::to_string(size->second) + ", the manifest says " + e["size"].dump());
            }
        } else if (endsWith(path, ".mp3")) {
            const std::string head = readFile(full).substr(0, 3);
            // An MP3 may start with an ID3 tag or directly with a frame, whose first eleven bits
            // are set: 0xFF, then a byte such as 0xFB, where 0xFB & 0xE0 is 0xE0.
            const bool frame =
                head.size() >= 2 && std::uint8_t(head[0]) == 0xFF && (std::uint8_t(head[1]) & 0xE0) == 0xE0;
            if (head != "ID3" && !frame) problems.push_back(path + ": not an MP3 stream");
        } else if (endsWith(path, ".json")) {
            if (!nlohmann::json::accept(readFile(full))) problems.push_back(path + ": not valid JSON");
        }
    }
    // Keeps the test from passing when the manifest lists no pictures and the size check has had
    // nothing to do.
    EXPECT_GT(pictures, 0);
    for (const auto& p : problems)
        ADD_FAILURE() << p;
}

TEST(ResourceManifest, AvatarsAndDigitsAreComplete) {
    auto index = indexOfManifest();
    for (int n = 0; n <= 106; ++n)
        EXPECT_TRUE(index.provides("hud/images/avatars/" + std::to_string(n) + ".png")) << n;
    for (char d = '0'; d <= '9'; ++d) {
        EXPECT_TRUE(index.provides(std::string("slots/images/payLine/") + d + ".png")) << d;
        EXPECT_TRUE(index.provides(std::string("slots/images/overlay/freespins/") + d + ".png")) << d;
    }
    // Avatar pictures must differ from one another, not only exist.
    std::set<std::string> seen;
    // Starts at 1, so picture 0 may share its content with another.
    for (int n = 1; n <= 106; ++n) {
        const auto full = kResourceDir / ("hud/images/avatars/" + std::to_string(n) + ".png");
        ASSERT_TRUE(fs::exists(full)) << full;
        // The whole file content is the key, and insert reports false for one already seen. Two
        // files that look alike but differ in their bytes count as different.
        EXPECT_TRUE(seen.insert(readFile(full)).second) << "avatar " << n << " repeats another";
    }
}

TEST(ResourceManifest, ParticleDescriptionsNameTexturesBesideThem) {
    auto index = indexOfManifest();
    int descriptions = 0;
    for (const auto& e : manifest().at("resources")) {
        const std::string path = e.at("path");
        // Descriptions are recognised by their folder, as the .json extension alone would also
        // take in files such as fonts.json.
        const bool emitter =
            path.find("particles/") != std::string::npos || path.find("Wheel/images/") != std::string::npos;
        if (!endsWith(path, ".json") || !emitter) continue;
        ++descriptions;
        const auto full = kResourceDir / path;
        ASSERT_TRUE(fs::exists(full)) << path;
        const auto d = nlohmann::json::parse(readFile(full));
        for (const char* key :
             {"emitterType", "maxParticles", "particleLifespan", "speed", "startParticleSize",
              "finishParticleSize", "duration", "blendFuncSource", "blendFuncDestination"})
            EXPECT_TRUE(d.contains(key)) << path << " lacks " << key;
        // The engine reads it without complaint and finds the texture beside the description.
        std::vector<std::string> complaints;
        // The sink holds a reference to this iteration's list, so it has to be removed before the
        // list goes out of scope.
        eng::Log::setSink([&](eng::LogLevel level, std::string_view line) {
            if (level >= eng::LogLevel::Warning) complaints.emplace_back(line);
        });
        const auto parsed =
            eng::EmitterDescription::parse(readFile(full), fs::path(path).parent_path().string() + "/");
        // Comes before the assertion, because a failing ASSERT leaves the test at once and would
        // leave the sink pointing at a dead list.
        eng::Log::setSink(nullptr);
        ASSERT_TRUE(parsed) << path;
        EXPECT_TRUE(complaints.empty()) << path << ": " << (complaints.empty() ? "" : complaints.front());
        EXPECT_TRUE(index.provides(parsed->textureFileName))
            << path << " names " << parsed->textureFileName << ", which the manifest lacks";
        // The texture name carries the description's folder, passed to parse as the prefix, so it
        // is resolved from the resource root.
        EXPECT_TRUE(fs::exists(kResourceDir / parsed->textureFileName)) << parsed->textureFileName;
    }
    // A lower bound, so that descriptions which move out of the recognised folders do not silently
    // go unchecked.
    EXPECT_GE(descriptions, 11);
}

TEST(ResourceManifest, EveryParticleEffectEmitsOnceStarted) {
    for (const auto& e : manifest().at("resources")) {
        const std::string path = e.at("path");
        // The test for "copy" must precede the indexing, since reading an absent key from a const
        // JSON object is not allowed. rfind with position 0 asks whether the text starts with
        // "particles/".
        if (!endsWith(path, ".json") || !e.at("make").contains("copy") ||
            e["make"]["copy"].get<std::string>().rfind("particles/", 0) != 0)
            continue;
        eng::EngineOptions options;
        options.resources = kResourceDir;
        // A fresh engine per effect, so the particles counted belong to this emitter and no
        // earlier one.
        eng::Harness h(options);
        auto* emitter = h.engine().particles().create(h.engine().stage().root(), path);
        ASSERT_NE(emitter, nullptr) << path;
        emitter->setPosition(640, 360);
        emitter->start();
        h.advance(200);
        EXPECT_GT(emitter->liveParticles(), 0) << path << " shows nothing 200 ms after it starts";
    }
}

TEST(ResourceManifest, FontTableCoversTheGameFonts) {
    const auto fonts = nlohmann::json::parse(readFile(kResourceDir / "fonts.json"));
    for (const char* name : {"Montserrat-Regular", "Montserrat-Bold", "Oxygen Mono", "Droid Sans Mono",
                             "native.systemFont", "native.systemFontBold"}) {
        ASSERT_TRUE(fonts.contains(name)) << name;
        // The table maps a font's name to a file path relative to the resource folder.
        const auto file = kResourceDir / fonts[name].get<std::string>();
        ASSERT_TRUE(fs::exists(file)) << name << " -> " << file;
        // The length is passed explicitly because the marker begins with a zero byte, at which a
        // plain C string would end.
        EXPECT_EQ(readFile(file).substr(0, 4), std::string("\0\1\0\0", 4))
            << name << " is not a TrueType file";
    }
}

TEST(ResourceManifest, MatcherTellsKnownNamesFromUnknownOnes) {
    // A small made-up index, so the matching rules are tested apart from whatever the real
    // manifest lists.
    const ManifestIndex index({"hud/images/coin.png", "slots/images/bottomBar/bonuses-pushed.png",
                               "slots/themes/vellamire/images/reels/3.png", "fonts.json"},
                              {"gamestore.json", "<machine id>/<n>-small.png"});
    // The array size must follow the number of rows: an unfilled row would hold a null pointer,
    // which cannot be turned into the string that provides takes.
    const std::array<std::pair<const char*, bool>, 13> cases{{
        {"hud/images/coin.png", true},
        {"hud/images/coins.png", false},
        {"images/coin.png", true},    // the tail of a known path
        {"ages/coin.png", false},     // ...but only at a folder boundary
        {"bonuses-pushed.png", true}, // a bare name in some folder
        {"-pushed.png", true},        // appended to a built prefix
        {"-pressed.png", false},
        {"slots/themes/%s/images/reels/%d.png", true},
        {"slots/themes/{}/images/reels/{}.jpg", false},
        {"fonts.json", true},
        {"gamestore.json", true}, // a documents file
        {"-small.png", true},
        {"nowhere.mp3", false},
    }};
    for (const auto& [name, known] : cases)
        EXPECT_EQ(index.provides(name), known) << name;
}

TEST(ResourceManifest, EveryResourceTheSourcesNameIsListed) {
    std::vector<fs::path> files = filesUnder(kSourceDir / "game", {".cpp", ".h", ".hpp", ".json"});
    for (const auto& theme : fs::directory_iterator(kSourceDir / "assets" / "slots" / "themes")) {
        // Themes are searched in their configs folder alone, and one without that folder adds
        // nothing.
        auto configs = filesUnder(theme.path() / "configs", {".json"});
        files.insert(files.end(), configs.begin(), configs.end());
    }
    ASSERT_FALSE(files.empty());
    const auto index = indexOfManifest();
    int checked = 0;
    for (const auto& ref : quotedResourceNames(files)) {
        ++checked;
        EXPECT_TRUE(index.provides(ref.name))
            << fs::relative(ref.file, kSourceDir).string() << ":" << ref.line << " names \"" << ref.name
            << "\", which assets/manifest.json does not list";
    }
    // Guards against a quoting pattern that finds nothing, which would let the loop pass without a
    // single check.
    EXPECT_GT(checked, 0);
}

} // namespace
} // namespace vmtest
