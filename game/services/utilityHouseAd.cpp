/*
 * Keeps the store's list of promoted apps up to date and turns its records into pictures and store
 * pages. A refresh runs in steps: the surveys text is checked, a copy is written, missing pictures
 * are requested, and once the last request has ended the list enters the store and the waiting
 * callers are told. m_refreshing, m_waiting, m_pictureRequests and m_pending carry that run from
 * one asynchronous answer to the next. Both parsing a list and picking an ad pass records through
 * readAd(), so a list restored with the store meets the same checks as a downloaded one.
 */
#include "game/services/utilityHouseAd.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/JsonRead.h"
#include "engine/display/Assets.h"
#include "engine/display/Group.h"
#include "engine/display/Image.h"
#include "engine/services/Device.h"
#include "engine/services/Files.h"
#include "engine/services/Http.h"
#include "game/app/game.h"
#include "game/configs/deploymentSettings.h"
#include "game/services/utilityNetworkCalls.h"
#include "game/store/storeTable.h"

namespace vm {
namespace {

using json = nlohmann::ordered_json;

// Counted in bytes; bounds package ids and picture file names alike.
constexpr size_t kMaxNameLength = 200;
// Each picture of a record: the fields of its file name and of the address it is fetched from, where it
// goes in a HouseAd, and the folder it is kept in.
struct PictureField {
    const char* name;
    const char* url;
    std::string HouseAd::*member;
    const char* folder;
};
// readAd() and fetchPictures() both loop over this table, so the checks and the downloads cover
// the same pictures and folders.
constexpr PictureField kPictureFields[] = {
    {"thumbNail", "thumbNailUrl", &HouseAd::thumbNail, UtilityHouseAd::kThumbNailFolder},
    {"fullMachine", "fullMachineUrl", &HouseAd::fullMachine, UtilityHouseAd::kTileFolder}};

// Outside text in a log line: one line, not too long.
std::string shown(std::string_view text) {
    std::string s(text.substr(0, 80));
    // A line break becomes '?', which keeps the entry on one line; bytes from 0x80 up pass
    // unchanged.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text.size() > 80 ? s + "..." : s;
}

// Store identifiers: letters, digits, dots, underscores and hyphens (Android packages, iOS ids).
bool isPackageId(std::string_view id) {
    if (id.empty() || id.size() > kMaxNameLength) return false;
    // The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte can
    // be.
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

// Compares only the leading signature and decodes nothing. It keeps an error page sent with a
// success status from being stored under a picture's name.
bool looksLikePicture(const std::string& bytes) {
    static const std::string png("\x89PNG\r\n\x1a\n", 8);
    return bytes.starts_with(png) || bytes.starts_with("\xff\xd8\xff");
}

// Relative to the documents folder. Downloading and drawing both build the path here, so they
// agree on where a picture lies.
std::string picturePath(const char* folder, const std::string& file) {
    return std::string(folder) + "/" + file;
}

} // namespace

UtilityHouseAd::UtilityHouseAd(Game& game) : m_game(game) {}

// The picture callbacks hold a bare `this`, so they must not run after destruction. The surveys
// answer is covered by m_alive instead.
UtilityHouseAd::~UtilityHouseAd() {
    for (uint64_t id : m_pictureRequests)
        m_game.engine().http().cancel(id);
}

bool UtilityHouseAd::isPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..") return false;
    // Refuses two dots in a row anywhere, so "a..b.png" fails as well although it names no parent
    // folder.
    if (name.find("..") != std::string_view::npos) return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        unsigned char u = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f;
    });
}

// Stops at the first fault and writes `why` only then. A picture field may be absent, but one that
// is present and malformed rejects the whole record.
std::optional<HouseAd> UtilityHouseAd::readAd(const json& record, std::string* why) {
    auto fail = [&](std::string reason) -> std::optional<HouseAd> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (!record.is_object()) return fail("it is not a record");
    auto ids = record.find("packageIds");
    if (ids == record.end() || !ids->is_object()) return fail("it has no packageIds record");
    HouseAd ad;
    // The Android id is required, because getNextAvailableAd() looks for an installed app by it.
    auto android = ids->find("android");
    if (android == ids->end() || !android->is_string() || !isPackageId(android->get<std::string>()))
        return fail("its packageIds.android is not a package id");
    ad.androidPackage = android->get<std::string>();
    // The iOS id may be left out, or given as text or as a whole number: 12345 becomes "12345". A
    // negative number, a fraction or another type becomes an empty string, which isPackageId()
    // refuses.
    if (auto ios = ids->find("ios"); ios != ids->end()) {
        std::string id = ios->is_string()            ? ios->get<std::string>()
                         : ios->is_number_unsigned() ? std::to_string(ios->get<uint64_t>())
                                                     : std::string();
        if (!isPackageId(id)) return fail("its packageIds.ios is not an app id");
        ad.iosAppId = id;
    }
    for (const PictureField& picture : kPictureFields) {
        const char* field = picture.name;
        auto it = record.find(field);
        if (it == record.end()) continue;
        // An empty name is refused too; a record without a picture has to leave the field out.
        if (!it->is_string() || !isPlainFileName(it->get<std::string>()))
            return fail(std::string("its ") + field + " \"" +
                        shown(it->is_string() ? it->get<std::string>() : it->dump()) +
                        "\" is not a plain file name inside " + picture.folder);
        ad.*picture.member = it->get<std::string>();
    }
    return ad;
}

std::optional<HouseAd> UtilityHouseAd::getNextAvailableAd() {
    const json& data = m_game.store().data();
    auto list = data.find("promotedApps");
    if (list == data.end() || !list->is_array()) {
        // A missing list is normal and passes silently; only a value of the wrong type is logged.
        if (list != data.end()) eng::Log::warning("house ads: promotedApps is not a list; no house ad");
        return std::nullopt;
    }
    eng::Device& device = m_game.engine().device();
    for (const json& record : *list) {
        std::string why;
        auto ad = readAd(record, &why);
        if (!ad) {
            eng::Log::warning("house ads: a promoted app is left out: " + why);
            continue;
        }
        // Tested before the platform, so a simulator gets an ad even where the next check would
        // give none.
        if (device.isSimulator()) {
            m_game.print({"Simulator: Show House Ad"});
            return ad;
        }
        if (!device.isAndroid()) return std::nullopt;
        // Installed when the platform has its icon; a listed icon that is not there is no icon.
        auto icon = device.appIconPath(ad->androidPackage);
        // With an error code the check does not throw; a path that cannot be examined counts as
        // not installed.
        std::error_code ec;
        if (!icon || !std::filesystem::is_regular_file(*icon, ec)) return ad;
    }
    // Reached when the list is empty, no record is usable, or every usable app is already
    // installed.
    return std::nullopt;
}

eng::Image* UtilityHouseAd::createPicture(eng::Group& parent, const char* folder, const std::string& file,
                                          float width, float height) {
    // Checked again because HouseAd is a plain struct that a caller can fill without readAd().
    if (!isPlainFileName(file)) {
        eng::Log::warning("house ads: the picture name \"" + shown(file) +
                          "\" is not a plain file name inside " + folder);
        return nullptr;
    }
    std::string path = picturePath(folder, file);
    // The picture is loaded before anything joins `parent`, so a missing or unreadable file leaves
    // the group unchanged.
    auto tex = m_game.engine().assets().image(path, eng::BaseDir::Documents, width, height);
    if (!tex || tex->isPlaceholder()) return nullptr; // the assets said which file and why
    auto& image = parent.add<eng::Image>(path, width, height, eng::BaseDir::Documents);
    image.setAnchor(0, 0);
    return &image;
}

eng::Image* UtilityHouseAd::createHouseAdMachine(eng::Group& parent, const HouseAd& ad, float x, float y) {
    // An empty name is caught here, so createPicture() does not log it as a malformed one.
    eng::Image* tile = ad.fullMachine.empty()
                           ? nullptr
                           : createPicture(parent, kTileFolder, ad.fullMachine, kTileWidth, kTileHeight);
    if (!tile) {
        m_game.print({"ERROR: Failed to Create House Ad Machine"});
        return nullptr;
    }
    tile->setPosition(x, y);
    return tile;
}

eng::Image* UtilityHouseAd::createThumbNail(eng::Group& parent, const HouseAd& ad, float width,
                                            float height) {
    // Having no card is an ordinary case and returns without a log line.
    if (ad.thumbNail.empty()) return nullptr;
    return createPicture(parent, kThumbNailFolder, ad.thumbNail, width, height);
}

void UtilityHouseAd::openInStore(const HouseAd& ad) {
    m_game.print({"Go To App Store"});
    eng::StorePopup popup;
    popup.kind = eng::StorePopup::Kind::AppPage;
    popup.iosAppId = ad.iosAppId;
    popup.androidPackage = ad.androidPackage;
    eng::Device& device = m_game.engine().device();
    // A true result ends the tap here; otherwise the page from the settings is tried, and with
    // none set nothing more happens.
    if (device.showStorePopup(popup)) return;
    const std::string& page = m_game.settings().storePageUrl();
    if (!page.empty()) device.openUrl(page);
}

// Returns the records as JSON, not as HouseAd, so the picture addresses survive for
// fetchPictures(). A list that is empty, or whose records all fail, still gives an empty array,
// not nothing, and a refresh then applies that empty list.
std::optional<json> UtilityHouseAd::parseSurveys(std::string_view text) {
    // Measured before parsing, so an oversized text costs no parsing work.
    if (text.size() > kMaxSurveysBytes) {
        eng::Log::warning("surveys: the file is " + std::to_string(text.size()) + " bytes, more than the " +
                          std::to_string(kMaxSurveysBytes) + " a list of apps needs; it is ignored");
        return std::nullopt;
    }
    json doc = eng::parseBoundedJson(text);
    if (doc.is_discarded()) {
        eng::Log::warning("surveys: the file is not JSON (or nested too deeply): \"" + shown(text) +
                          "\"; it is ignored");
        return std::nullopt;
    }
    if (!doc.is_array()) {
        eng::Log::warning("surveys: the file is not a list of apps; it is ignored");
        return std::nullopt;
    }
    json records = json::array();
    for (size_t i = 0; i < doc.size(); ++i) {
        // The limit counts kept records, not those read: if the first 5 of 60 fail, records 6 to
        // 55 are kept and the loop stops at the 56th.
        if (records.size() == kMaxApps) {
            eng::Log::warning("surveys: only the first " + std::to_string(kMaxApps) + " apps are kept");
            break;
        }
        std::string why;
        if (!readAd(doc[i], &why)) {
            eng::Log::warning("surveys: app " + std::to_string(i + 1) + " is left out: " + why);
            continue;
        }
        records.push_back(doc[i]);
    }
    return records;
}

void UtilityHouseAd::refreshSurveys(std::function<void(bool)> done) {
    // Queued before the running check, so a caller that joins a refresh is told of its end too.
    if (done) m_waiting.push_back(std::move(done));
    if (m_refreshing) return;
    m_refreshing = true;
    m_game.network().fetchSurveys(
        m_alive.guard<std::optional<std::string>>([this](std::optional<std::string> text) {
            std::optional<json> records = text ? parseSurveys(*text) : std::nullopt;
            if (!records) {
                // Without a usable download the kept copy is tried; if that fails as well, the
                // store keeps its list and the callers get false.
                bool applied = loadCachedSurveys();
                finish(applied);
                return;
            }
            // The copy is written before the pictures are fetched, so it is there even if the game
            // closes during the downloads. It holds the checked records, not the raw answer, and a
            // failed write does not stop the refresh.
            eng::Files& files = m_game.engine().files();
            if (!files.writeAtomic(kSurveysFile, records->dump()))
                eng::Log::warning(std::string("surveys: could not keep a copy in ") + kSurveysFile);
            fetchPictures(*records);
        }));
}

// The file goes through parseSurveys() again, as it may have changed on disk. No pictures are
// requested on this path.
bool UtilityHouseAd::loadCachedSurveys() {
    auto text = m_game.engine().files().readText(kSurveysFile);
    if (!text) return false;
    auto records = parseSurveys(*text);
    if (!records) return false;
    eng::Log::info("surveys: using the copy kept from an earlier download");
    applySurveys(*records);
    return true;
}

// Expects records from parseSurveys(): the picture names are read below as text without another
// check.
void UtilityHouseAd::fetchPictures(const json& records) {
    // Set before any request, because pictureDone() applies what it finds here.
    m_pending = std::make_unique<json>(records);
    eng::Files& files = m_game.engine().files();
    for (const PictureField& picture : kPictureFields)
        if (!files.makeFolder(picture.folder))
            eng::Log::warning(std::string("surveys: could not make the folder ") + picture.folder);
    // Paths requested in this run. When two records name the same file, it is fetched once, from
    // the first address.
    std::vector<std::string> asked;
    for (const json& record : records) {
        for (const PictureField& picture : kPictureFields) {
            auto name = record.find(picture.name);
            auto url = record.find(picture.url);
            if (name == record.end() || url == record.end() || !url->is_string()) continue;
            std::string file = name->get<std::string>();
            std::string path = picturePath(picture.folder, file);
            // A file already present is not fetched again, so a changed picture reaches the player
            // only under a new file name.
            if (files.exists(path) || std::find(asked.begin(), asked.end(), path) != asked.end()) continue;
            asked.push_back(path);
            eng::HttpRequest req;
            req.url = url->get<std::string>();
            req.timeoutMs = m_game.options().serverTimeoutMs;
            // The answer never comes inside request(), so the id is known by the time it does.
            auto id = std::make_shared<uint64_t>(0);
            *id = m_game.engine().http().request(std::move(req), [this, id, file,
                                                                  path](const eng::HttpResponse& r) {
                if (r.failed() || r.status >= 400) {
                    eng::Log::warning(
                        "surveys: the picture " + shown(file) + " did not come (" +
                        (r.failed() ? shown(r.error) : "the server answered " + std::to_string(r.status)) +
                        ")");
                } else if (!looksLikePicture(r.body)) {
                    eng::Log::warning("surveys: the picture " + shown(file) +
                                      " is not a PNG or JPEG; it is not kept");
                } else if (!m_game.engine().files().writeAtomic(path, r.body, false)) {
                    eng::Log::warning("surveys: could not write " + path);
                } else {
                    // The path had no file when this download was requested, so anything the
                    // assets remember about it is out of date.
                    m_game.engine().assets().forget(path, eng::BaseDir::Documents);
                }
                // Runs after a failure as well: a lost picture must not hold up the list, and
                // createPicture() returns null for it later.
                pictureDone(*id);
            });
            m_pictureRequests.push_back(*id);
        }
    }
    // With nothing to fetch no callback will come, so the run is completed here; 0 is just an id
    // with no request to remove.
    if (m_pictureRequests.empty()) pictureDone(0);
}

// Counts the run down: with three requests the first two calls return early and the third applies
// the list.
void UtilityHouseAd::pictureDone(uint64_t id) {
    std::erase(m_pictureRequests, id);
    if (!m_pictureRequests.empty() || !m_pending) return;
    // Moved out first, so m_pending is already empty if a callback run by finish() starts another
    // refresh.
    auto records = std::move(m_pending);
    applySurveys(*records);
    finish(true);
}

void UtilityHouseAd::applySurveys(const json& records) {
    StoreTable& store = m_game.store();
    // Replaces the whole list that getNextAvailableAd() reads; nothing is merged with the earlier
    // one.
    store.store().set({"promotedApps"}, records);
    store.save();
}

void UtilityHouseAd::finish(bool applied) {
    // Cleared before the callbacks run, so one that calls refreshSurveys() starts a new run
    // instead of joining this finished one.
    m_refreshing = false;
    // The callbacks run from a local list, since one of them may add to m_waiting during the loop.
    // The clear() is there because a moved-from vector has no guaranteed content.
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto& fn : waiting)
        fn(applied);
}

} // namespace vm
