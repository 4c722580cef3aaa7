/*
 * Checks, records and carries out the game's requests to the system. An address goes from openUrl
 * through isOpenableUrl into the list of opened addresses and, unless the device only records, on
 * to launchOpener, which starts a separate process. Close requests are counted and passed to the
 * installed handler, and store pop-ups are recorded and answered false. App icons come from a map
 * that registerInstalledApp fills.
 */
#include "engine/services/Device.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "engine/core/Log.h"

extern char** environ;

namespace eng {
namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Hands the address to the desktop's opener as a single argument (no shell) and reaps the child on a
// detached thread, so nothing waits on the browser.
bool launchOpener(const std::string& url) {
    std::string program = "xdg-open";
    // The argument array must end with a null pointer, and its strings must stay alive until
    // posix_spawnp returns.
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself; 0 means the process was started, not that the
    // address was opened.
    int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::warning("device: could not start xdg-open to open an address");
        return false;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return true;
}

} // namespace

Device::Device(DeviceInfo info, bool recordOnly) : m_info(std::move(info)), m_recordOnly(recordOnly) {
    if (m_info.platform != "android" && m_info.platform != "ios") {
        Log::warning("device: unknown platform \"" + m_info.platform + "\", reporting android");
        m_info.platform = "android";
    }
}

bool Device::isOpenableUrl(const std::string& url) {
    if (url.empty() || url.size() > 8192) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f)
            return false; // spaces and control characters are never part of an address
    auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = lower(url.substr(0, colon));
    std::string rest = url.substr(colon + 1);
    if (scheme == "mailto") return !rest.empty();
    if (scheme != "http" && scheme != "https") return false;
    if (!rest.starts_with("//")) return false;
    // With no slash, question mark or hash after the host, find_first_of gives npos and the length
    // stays huge, so substr runs to the end. For a rest of "//ab/c" the slash is found at 4 and 2
    // characters give "ab"; "///c" finds it at 2 and gives an empty host.
    std::string host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    return !host.empty();
}

bool Device::openUrl(const std::string& url) {
    if (!isOpenableUrl(url)) {
        std::string shown = url.substr(0, 200);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?'; // keeps the log line one line
        Log::warning("device: refused to open \"" + shown + "\" (only http, https and mailto addresses)");
        return false;
    }
    // Recorded before the launch, so an address stays in openedUrls even when the opener could not
    // be started.
    m_opened.push_back(url);
    if (m_recordOnly) return true;
    return launchOpener(url);
}

void Device::requestClose() {
    // Counted first, so closeRequested is already true inside the handler.
    ++m_closeRequests;
    if (m_onClose) m_onClose();
}

bool Device::showStorePopup(const StorePopup& popup) {
    m_storePopups.push_back(popup);
    Log::info(popup.kind == StorePopup::Kind::RateApp
                  ? "device: no app store on this system to show the rate prompt"
                  : "device: no app store on this system to show the page of \"" +
                        popup.androidPackage.substr(0, 200) + "\"");
    return false;
}

std::optional<std::string> Device::appIconPath(const std::string& packageId) const {
    auto it = m_installedApps.find(packageId);
    if (it == m_installedApps.end()) {
        Log::info("device: \"" + packageId.substr(0, 200) + "\" is not installed on this system");
        return std::nullopt;
    }
    return it->second;
}

void Device::registerInstalledApp(const std::string& packageId, std::string iconPath) {
    m_installedApps[packageId] = std::move(iconPath);
}

} // namespace eng
