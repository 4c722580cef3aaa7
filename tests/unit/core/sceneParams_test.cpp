#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/scene/Values.h"
#include "game/core/eventBus.h"
#include "game/core/sceneParams.h"

namespace vmtest {
namespace {

using vm::Value;

TEST(SceneParams, ThePackedRecordComesBackAsItWasPut) {
    int calls = 0;
    Value record = Value::record({{"rank", 3}, {"onComplete", vm::continuationValue([&] { ++calls; })}});
    eng::Values packed = vm::toSceneParams(record);
    Value read = vm::sceneParams(packed);
    EXPECT_TRUE(read.sameAs(record)) << "the record itself, not a copy";
    vm::continuation(read["onComplete"])();
    EXPECT_EQ(calls, 1);

    EXPECT_TRUE(vm::sceneParams(eng::Values{}).isRecord());
    EXPECT_EQ(vm::sceneParams(eng::Values{}).size(), 0u);
    EXPECT_TRUE(vm::sceneParams(vm::toSceneParams(Value(7))).isRecord()) << "a non-record packs as empty";
}

// Values a sender set one by one on the engine's record read as the same entries, and every kind of
// continuation reads as one Value callback.
TEST(SceneParams, EntriesSetOneByOneReadAsARecord) {
    int plain = 0, bus = 0;
    eng::Values p;
    p.set("flag", true);
    p.set("count", 10);
    p.set("bet", 2.5);
    p.set("name", "vellamire");
    p.set("launchArgs", Value::record({{"notification", "x"}}));
    p.set("plain", std::function<void()>([&] { ++plain; }));
    p.set("bus", vm::Callback([&](const Value&) {
              ++bus;
              return Value();
          }));
    p.set("empty", std::function<void()>());

    Value r = vm::sceneParams(p);
    EXPECT_EQ(r["flag"], Value(true));
    EXPECT_EQ(r["count"], Value(10));
    EXPECT_EQ(r["bet"], Value(2.5));
    EXPECT_EQ(r["name"].str(), "vellamire");
    EXPECT_EQ(r["launchArgs"]["notification"].str(), "x");
    ASSERT_TRUE(r["plain"].isCallback());
    ASSERT_TRUE(r["bus"].isCallback());
    r["plain"].call();
    r["bus"].call();
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(bus, 1);
    EXPECT_FALSE(vm::continuation(r["empty"])) << "an empty function is no continuation";
}

} // namespace
} // namespace vmtest
