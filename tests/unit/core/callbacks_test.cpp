/*
 * Tests the rules for calling back into game code: a completion that runs at most once, a token
 * that silences guarded calls after its owner is gone, and a table that routes an event to a
 * member function. The first two rest on state shared between copies or with the token; the table
 * takes its owner at dispatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/core/callbacks.h"
#include "game/core/listenerTable.h"

namespace vmtest {
namespace {

using vm::Event;
using vm::Value;

TEST(Completion, RunsOnceAcrossCopiesAndIgnoresEmpty) {
    int runs = 0;
    vm::Completion c([&] { ++runs; });
    // Copies share the spent state, so running the copy also uses up the original and runs stays
    // at 1.
    vm::Completion copy = c;
    EXPECT_TRUE(copy.pending());
    copy();
    c();
    copy();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(c.pending());
    // Wrapping an empty std::function counts as having nothing to run; calling such a function
    // directly would throw.
    vm::Completion empty, fromNull(std::function<void()>{});
    empty();
    fromNull();
    EXPECT_FALSE(empty.pending() || fromNull.pending());
}

TEST(AliveToken, GuardedCallsStopWhenTheOwnerIsGone) {
    int runs = 0;
    // Declared outside the block so that they outlive the token. Inside it they add 1 and 10;
    // afterwards they must do nothing.
    std::function<void()> call;
    std::function<void(int)> add;
    {
        vm::AliveToken token;
        call = token.guard([&] { ++runs; });
        add = token.guard<int>([&](int n) { runs += n; });
        call();
        add(10);
        EXPECT_EQ(runs, 11);
    }
    call();
    add(10);
    EXPECT_EQ(runs, 11);
}

// Each handler answers a different text, so the answer reveals which row was chosen.
struct Owner {
    std::string seen;
    Value onPlain(const Event& e) { return Value("plain " + e.intent); }
    Value onScore(const Event&) { return Value("score"); }
    Value onLevelType(const Event&) { return Value("level by type"); }
    Value onAnyUpdate(const Event& e) { return Value("update " + e.field + e.type); }
};

TEST(ListenerTable, QualifiedRowsWinOverTheCatchAllAndUnknownIntentsAnswerNil) {
    // A row's third entry matches the event's field or its type, and wins although the catch-all
    // is listed first.
    const vm::ListenerTable<Owner> table{{"show", &Owner::onPlain},
                                         {"update", &Owner::onAnyUpdate},
                                         {"update", "score", &Owner::onScore},
                                         {"update", "level", &Owner::onLevelType}};
    Owner o;
    struct Case {
        Event e;
        Value want;
    } cases[] = {
        {{"hudListener", "show"}, Value("plain show")},
        {{"hudListener", "update", "score"}, Value("score")},
        {{"hudListener", "update", "", "level"}, Value("level by type")},
        {{"hudListener", "update", "profile"}, Value("update profile")},
        {{"hudListener", "update"}, Value("update ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(table.dispatch(o, c.e), c.want) << c.e.intent << "/" << c.e.field << c.e.type;
    Event unknown{"hudListener", "explode"};
    EXPECT_TRUE(table.dispatch(o, unknown).isNil());
    EXPECT_FALSE(table.handles(unknown));
}

} // namespace
} // namespace vmtest
