/*
 * Checks that toSceneParams packs a script record into the engine's scene values and that
 * sceneParams hands back that same record, callbacks included. Anything not packed this way reads
 * as an empty record.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    // The callback is run from the record that came back, so a count of 1 shows that it still
    // reaches this test's own counter after the packing.
    vm::continuation(read["onComplete"])();
    EXPECT_EQ(calls, 1);

    EXPECT_TRUE(vm::sceneParams(eng::Values{}).isRecord());
    EXPECT_EQ(vm::sceneParams(eng::Values{}).size(), 0u);
    EXPECT_TRUE(vm::sceneParams(vm::toSceneParams(Value(7))).isRecord()) << "a non-record packs as empty";
}

// Only the packed record is read: entries set on the engine's record one by one, beside it or
// instead of it, are not.
TEST(SceneParams, EntriesBesideThePackedRecordAreNotRead) {
    eng::Values loose;
    loose.set("machineName", std::string("vellamire"));
    EXPECT_EQ(vm::sceneParams(loose).size(), 0u);

    eng::Values mixed = vm::toSceneParams(Value::record({{"rank", 3}}));
    mixed.set("machineName", std::string("vellamire"));
    Value read = vm::sceneParams(mixed);
    EXPECT_EQ(read.keys(), std::vector<std::string>{"rank"});

    eng::Values wrongType;
    // Right key, wrong type: a plain string stored under kSceneParamsKey must read as an empty
    // record too.
    wrongType.set(vm::kSceneParamsKey, std::string("rank"));
    EXPECT_EQ(vm::sceneParams(wrongType).size(), 0u);
}

} // namespace
} // namespace vmtest
