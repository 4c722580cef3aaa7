/*
 * Calls a Device built from plain DeviceInfo values and checks both the returned result and what
 * the device remembers afterwards, such as opened addresses, store popups and a close request. A
 * refused address must return false and stay out of the remembered list. A refused popup is still
 * remembered, and is also reported through the log, which the last test captures with its own
 * sink.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/services/Device.h"

namespace vmtest {
namespace {

using namespace eng;

TEST(Device, OpensOnlyWebAndMailAddresses) {
    Device device(DeviceInfo{"dev-1", "ios", "Vellamire", "1.2", true});
    EXPECT_EQ(device.platform(), "ios");
    EXPECT_TRUE(device.isSimulator());

    struct Case {
        const char* url;
        bool opens;
    };
    const Case cases[] = {
        {"https://example.org/page?x=1", true},
        {"http://example.org", true},
        {"HTTPS://example.org", true},
        {"mailto:help@example.org", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"market://details?id=x", false},
        {"http://", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n--x", false},
        {"-h", false},
        {"", false},
    };
    // Filled from the accepted cases in table order, so the final comparison also catches a
    // refused address that was recorded or a changed order.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(device.openUrl(c.url), c.opens) << c.url;
        if (c.opens) expected.push_back(c.url);
    }
    EXPECT_EQ(device.openedUrls(), expected);
}

TEST(Device, CloseRequestIsRecordedAndHandled) {
    Device device(DeviceInfo{});
    int handled = 0;
    device.setCloseHandler([&] { ++handled; });
    EXPECT_FALSE(device.closeRequested());
    device.requestClose();
    EXPECT_TRUE(device.closeRequested());
    EXPECT_EQ(handled, 1);
}

TEST(Device, TheDesktopHasNoAppStoreAndNoPhoneAppsAndSaysSo) {
    std::vector<std::string> lines;
    Log::setSink([&](LogLevel, std::string_view l) { lines.emplace_back(l); });
    Device device(DeviceInfo{});
    EXPECT_FALSE(device.showStorePopup(StorePopup{}));
    EXPECT_FALSE(device.showStorePopup(StorePopup{StorePopup::Kind::AppPage, "42", "com.example.pixie"}));
    ASSERT_EQ(device.storePopups().size(), 2u);
    EXPECT_EQ(device.storePopups()[1].androidPackage, "com.example.pixie");
    EXPECT_TRUE(device.openedUrls().empty()) << "the caller chooses what opens instead";

    device.registerInstalledApp("com.example.fairy", "/icons/fairy.png");
    EXPECT_EQ(device.appIconPath("com.example.fairy"), "/icons/fairy.png");
    EXPECT_EQ(device.appIconPath("com.example.pixie"), std::nullopt);
    Log::setSink({});
    // One line for each of the two popups and one for the failed icon lookup; registering an app
    // and finding it log nothing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("rate prompt"), std::string::npos);
    EXPECT_NE(lines[1].find("com.example.pixie"), std::string::npos);
    EXPECT_EQ(lines[2], "device: \"com.example.pixie\" is not installed on this system");
}

} // namespace
} // namespace vmtest
