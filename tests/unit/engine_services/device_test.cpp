#include <gtest/gtest.h>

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

} // namespace
} // namespace vmtest
