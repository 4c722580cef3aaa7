#pragma once
// House ads: the maker's other apps promoted in the lobby (a card of the promotion strip and a tile of
// the machine row), each shown only while the player does not have it installed.
//
// The list is the store's `promotedApps`, in order of preference. Each record:
//   {"packageIds": {"android": "<package id>", "ios": "<app id>"},
//    "thumbNail": "<file>",          the strip's card, in houseAds/images of the documents folder
//    "fullMachine": "<file>",        the machine row's tile, in slots/themes/houseAds/images there
//    "thumbNailUrl": "<http(s) address>", "fullMachineUrl": "..."}  where the pictures are fetched from
// The surveys file our server hands out is a JSON list of such records. refreshSurveys() downloads it,
// keeps a copy as surveys.json in the documents folder, fetches the pictures it names that are not here
// yet, and then makes it the store's list; without a usable answer the kept copy is used. Every record
// that comes from outside (the file, a restored store) is checked: a picture name must be a plain file
// name, so nothing it says can reach outside the two picture folders.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/core/callbacks.h"

namespace eng {
class Group;
class Image;
} // namespace eng

namespace vm {

class Game;

struct HouseAd {
    std::string androidPackage; // packageIds.android
    std::string iosAppId;       // packageIds.ios ("" when the app has none)
    std::string thumbNail;      // the strip's card, in houseAds/images ("" when none)
    std::string fullMachine;    // the machine row's tile, in houseAds/images ("" when none)
};

class UtilityHouseAd {
  public:
    static constexpr const char* kThumbNailFolder = "houseAds/images";
    static constexpr const char* kTileFolder = "slots/themes/houseAds/images";
    static constexpr const char* kSurveysFile = "surveys.json";
    // The tile's size in the machine row.
    static constexpr float kTileWidth = 389, kTileHeight = 447;
    // More than any list of apps needs; a longer surveys file is refused whole.
    static constexpr size_t kMaxSurveysBytes = 256 * 1024;
    static constexpr size_t kMaxApps = 50;

    explicit UtilityHouseAd(Game& game);
    // Picture downloads still on their way are cancelled.
    ~UtilityHouseAd();
    UtilityHouseAd(const UtilityHouseAd&) = delete;
    UtilityHouseAd& operator=(const UtilityHouseAd&) = delete;

    // The first promoted app that may be shown, or nothing. In the simulator the first app, whatever is
    // installed ("Simulator: Show House Ad"). On Android the first app whose icon the platform cannot
    // find (not installed); the desktop has none of them installed, so there every app qualifies. On iOS
    // none: the platform does not say which apps are installed.
    std::optional<HouseAd> getNextAvailableAd();

    // The machine row's tile: the ad's fullMachine picture, 389 x 447, its top-left corner at (x, y) in
    // `parent`; nothing (with "ERROR: Failed to Create House Ad Machine") when it cannot be made.
    eng::Image* createHouseAdMachine(eng::Group& parent, const HouseAd& ad, float x, float y);
    // The strip's card: the ad's thumbNail picture at that size, its top-left corner at (0, 0); nothing
    // when the ad has none or it is missing or not a picture (logged).
    eng::Image* createThumbNail(eng::Group& parent, const HouseAd& ad, float width, float height);

    // A tap on a house ad: "Go To App Store" and the store's page of the app. Where the system has no app
    // store (the desktop), the maker's store page opens in the browser instead, when one is set.
    void openInStore(const HouseAd& ad);

    // Downloads the surveys file and its pictures and makes it the promoted-app list (above). `done`
    // runs once at the end with true when a list (downloaded, or the kept copy) was applied. A refresh
    // asked for while one runs joins it.
    void refreshSurveys(std::function<void(bool applied)> done = {});
    bool refreshing() const { return m_refreshing; }
    // Applies the copy kept by the last good download; false when there is none or it is unusable.
    bool loadCachedSurveys();

    // The checked records of a surveys text (a JSON list), or nothing when the text is unusable as a
    // whole. Records that fail their check are left out, each with a log line.
    static std::optional<nlohmann::ordered_json> parseSurveys(std::string_view text);
    // One record checked; nothing (and `why` filled in) when it cannot be used.
    static std::optional<HouseAd> readAd(const nlohmann::ordered_json& record, std::string* why = nullptr);
    // A name that stays inside its picture folder: no folder part, no "..", no control characters.
    static bool isPlainFileName(std::string_view name);

  private:
    eng::Image* createPicture(eng::Group& parent, const char* folder, const std::string& file, float width,
                              float height);
    void applySurveys(const nlohmann::ordered_json& records);
    void fetchPictures(const nlohmann::ordered_json& records);
    void pictureDone(uint64_t id);
    void finish(bool applied);

    Game& m_game;
    AliveToken m_alive; // the surveys answer may come after this module is gone
    bool m_refreshing = false;
    std::vector<std::function<void(bool)>> m_waiting;
    std::vector<uint64_t> m_pictureRequests;
    std::unique_ptr<nlohmann::ordered_json> m_pending; // the records waiting for their pictures
};

} // namespace vm
