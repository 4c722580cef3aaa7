#pragma once
// What the game knows of the device it runs on, and the few requests it makes of the system: open an
// address in the browser, close the app, the store's pop-ups. The headless twin only records the requests
// (tests read them); the window build opens addresses with the desktop's opener.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {

// A request for one of the app store's own pop-ups.
struct StorePopup {
    enum class Kind { RateApp, AppPage };
    Kind kind = Kind::RateApp;
    std::string iosAppId;       // AppPage: the app in the iOS store
    std::string androidPackage; // AppPage: the app in the Android store
};

struct DeviceInfo {
    std::string deviceId;
    std::string platform = "android"; // "android" or "ios"
    std::string appName = "Vellamire";
    std::string appVersion = "0.1.0";
    bool simulator = false;
};

class Device {
  public:
    // recordOnly: the headless twin (nothing reaches the system). The window build passes false.
    explicit Device(DeviceInfo info, bool recordOnly = true);

    const DeviceInfo& info() const { return m_info; }
    const std::string& deviceId() const { return m_info.deviceId; }
    const std::string& platform() const { return m_info.platform; }
    bool isAndroid() const { return m_info.platform == "android"; }
    bool isSimulator() const { return m_info.simulator; }

    // Opens an http, https or mailto address. Any other scheme (or a malformed address) is refused with
    // a log line and false. The address goes to the opener as one argument, never through a shell.
    bool openUrl(const std::string& url);
    const std::vector<std::string>& openedUrls() const { return m_opened; }

    // The app asks to close (the back key on the first screen, "Exit" of a dialog). Recorded, then the
    // close handler runs (the engine installs one that ends the frame loop).
    void requestClose();
    bool closeRequested() const { return m_closeRequests > 0; }
    int closeRequests() const { return m_closeRequests; }
    void setCloseHandler(std::function<void()> fn) { m_onClose = std::move(fn); }

    // The store's rate-this-app prompt, or an app's page in the store. A desktop has no app store: the
    // request is recorded (tests read it), a line says so, and the answer is false so the caller can
    // fall back to a web page. True only where the system showed the pop-up.
    bool showStorePopup(const StorePopup& popup);
    const std::vector<StorePopup>& storePopups() const { return m_storePopups; }

    // Icon file of an installed app by package id (Android house ads). A desktop has no installed phone
    // apps, so only entries registered here (tests, scripted runs) are found; any other id answers
    // nothing, with a log line saying the app is not installed here.
    std::optional<std::string> appIconPath(const std::string& packageId) const;
    void registerInstalledApp(const std::string& packageId, std::string iconPath);

    // Whether an address is one openUrl accepts.
    static bool isOpenableUrl(const std::string& url);

  private:
    DeviceInfo m_info;
    bool m_recordOnly;
    std::vector<std::string> m_opened;
    std::vector<StorePopup> m_storePopups;
    int m_closeRequests = 0;
    std::function<void()> m_onClose;
    std::map<std::string, std::string> m_installedApps;
};

} // namespace eng
