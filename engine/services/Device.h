#pragma once
// What the game knows of the device it runs on, and the few requests it makes of the system: open an
// address in the browser, close the app. The headless twin only records the requests (tests read them);
// the window build opens addresses with the desktop's opener.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace eng {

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

    // Icon file of an installed app by package id (Android house ads). A desktop has no installed phone
    // apps, so only entries registered here (tests, scripted runs) are found.
    std::optional<std::string> appIconPath(const std::string& packageId) const;
    void registerInstalledApp(const std::string& packageId, std::string iconPath);

    // Whether an address is one openUrl accepts.
    static bool isOpenableUrl(const std::string& url);

  private:
    DeviceInfo m_info;
    bool m_recordOnly;
    std::vector<std::string> m_opened;
    int m_closeRequests = 0;
    std::function<void()> m_onClose;
    std::map<std::string, std::string> m_installedApps;
};

} // namespace eng
