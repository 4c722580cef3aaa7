/*
 * Tests named event delivery and the dynamic value that events carry. The bus calls the listener
 * registered under the event's name at once and hands its answer back to the sender, with nil when
 * there is none. Values hold the parameters, including callbacks, so a listener can answer by
 * calling a continuation it was sent.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vmtest {
namespace {

using namespace vm;

TEST(EventBus, UnregisteredNameDoesNothingAndAnswersNil) {
    EventBus bus;
    int calls = 0;
    bus.listen("hudListener", [&](const Event&) {
        ++calls;
        return Value("hud");
    });
    Value answer = bus.send(Event{"machineListener", "startTimers", "", "", {}, {}});
    EXPECT_TRUE(answer.isNil());
    EXPECT_EQ(calls, 0);
}

TEST(EventBus, ListenerRunsAtOnceAndItsAnswerComesBack) {
    EventBus bus;
    bus.listen("adListener", [](const Event& e) {
        if (e.intent == "status" && e.params["adType"].str() == "system") return Value("android");
        return Value();
    });
    EXPECT_EQ(bus.send("adListener", "status", Value::record({{"adType", "system"}})).str(), "android");
    EXPECT_TRUE(bus.send("adListener", "show", Value::record({{"adType", "video"}})).isNil());
}

TEST(EventBus, ListenerMayRemoveItselfAndCallTheContinuation) {
    EventBus bus;
    std::string order;
    bus.listen("machineListener", [&](const Event& e) {
        // The listener keeps using the event and its captures after removing itself, so the bus
        // must keep the running function alive until it returns.
        bus.remove("machineListener");
        order += "listener;";
        // The 10 is doubled to 20 for the continuation, whose true travels back through the
        // listener as the answer of send.
        return e.params["onComplete"].call(Value(e.value.asNumber() * 2));
    });
    Event e{"machineListener", "freeSpins", "", "", Value(10), Value::record()};
    e.params.set("onComplete", Callback([&](const Value& v) {
                     order += "done " + std::to_string(v.asInt()) + ";";
                     return Value(true);
                 }));
    EXPECT_TRUE(bus.send(e).asBool());
    EXPECT_EQ(order, "listener;done 20;");
    EXPECT_FALSE(bus.has("machineListener"));
    EXPECT_TRUE(bus.send(e).isNil());
}

// A getter on the wrong type does not throw or convert: it answers the given default, or nil for
// lookups. Note that 0 is truthy while false is not, and that asInt cuts 2.9 down to 2.
TEST(Value, TypedGettersAnswerTheDefaultOnAnotherType) {
    Value n(42), s("text"), rec = Value::record({{"a", 1}});
    EXPECT_EQ(n.asString("none"), "none");
    EXPECT_EQ(s.asNumber(-1), -1);
    EXPECT_FALSE(rec.asBool());
    EXPECT_TRUE(rec.get("missing").isNil());
    EXPECT_TRUE(n.get("a").isNil());
    EXPECT_TRUE(s.at(3).isNil());
    EXPECT_TRUE(Value().call().isNil());
    EXPECT_EQ(Value(2.9).asInt(), 2);
    EXPECT_FALSE(Value(false).truthy());
    EXPECT_TRUE(Value(0).truthy());
}

// Assigning a Value shares the record, so a change through alias shows in params; a clone can
// change on its own. Equality compares contents, not identity.
TEST(Value, ListsAndRecordsAreSharedUntilCloned) {
    Value params = Value::record({{"list", Value::list({1, 2})}});
    Value alias = params;
    alias.set("added", "yes");
    EXPECT_EQ(params["added"].str(), "yes");
    Value copy = params.clone();
    copy.set("added", "no");
    EXPECT_EQ(params["added"].str(), "yes");
    EXPECT_TRUE(copy == Value::record({{"list", Value::list({1, 2})}, {"added", "no"}}));
}

TEST(Value, JsonRoundTripKeepsKeyOrderAndLeavesOutCallbacks) {
    auto j = nlohmann::ordered_json::parse(R"({"z":1,"a":[true,"x",2.5,null],"m":{"k":{}}})");
    Value v = Value::fromJson(j);
    EXPECT_EQ(v.keys(), (std::vector<std::string>{"z", "a", "m"}));
    v.set("onComplete", Callback([](const Value&) { return Value(); }));
    // Compared with the JSON from before the callback was added, so the callback must leave no
    // trace, not even a null.
    EXPECT_EQ(v.toJson().dump(), j.dump());
}

TEST(Value, CyclicRecordConvertsToJsonWithoutRecursingForever) {
    Value a = Value::record({{"name", "a"}});
    // The record now contains itself. Conversion writes null where it meets a record it is already
    // inside.
    a.set("self", a);
    EXPECT_EQ(a.toJson().dump(), R"({"name":"a","self":null})");
    a.erase("self"); // break the cycle so the record can be freed
}

} // namespace
} // namespace vmtest
