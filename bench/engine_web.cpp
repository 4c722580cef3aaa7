// A leaderboard page of 100 rows in the 950 x 600 web view: parsing and layout, then layout with the
// first draw into the view's picture (text rendered and cached), then a redraw after a scroll (texts
// cached), on the headless software renderer.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/Clock.h"
#include "engine/display/Assets.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Input.h"
#include "engine/platform/Backend.h"
#include "engine/services/Http.h"
#include "engine/web/WebView.h"

namespace {

using namespace eng;

// Builds the page in memory. Names come from i * 7919 % 100000, so row 13 is "Player 2947", and
// scores fall by 12345 a row: with 100 rows from 1234500 down to 12345. The products are plain
// ints, which limits rows to about 170,000.
std::string leaderboardPage(int rows) {
    std::string html = R"(<html><head><style>
body { margin: 0; background-color: #1d1436; color: #ffffff; }
h1 { text-align: center; color: #ffd24a; }
table { width: 880px; margin-left: 35px; border-spacing: 0; }
th { background-color: #3b2a6e; color: #ffd24a; padding: 6px; text-align: left; }
td { padding: 6px; border-bottom: 1px solid #3b2a6e; }
td.score { text-align: right; }
tr.me td { background-color: #ffd24a; color: #1d1436; font-weight: bold; }
</style></head><body><h1>All-Time Leaders</h1><table>
<tr><th>Rank</th><th>Player</th><th>Coins</th></tr>)";
    for (int i = 1; i <= rows; ++i) {
        // Row 37 alone gets the highlighted, bold style; a page with fewer rows has none.
        html += i == 37 ? "<tr class=\"me\">" : "<tr>";
        html += "<td>" + std::to_string(i) + "</td><td>Player " + std::to_string(i * 7919 % 100000) +
                "</td><td class=\"score\">" + std::to_string((rows + 1 - i) * 12345) + "</td></tr>";
    }
    return html + "</table><p><a href=\"tallow:close\">Close</a></p></body></html>";
}

// One web view on a headless stage. The stage's tree holds the view and `view` merely points to
// it, so the pointer has to be replaced whenever the view is removed, as make does.
struct Page {
    std::unique_ptr<Backend> backend = makeHeadlessBackend({});
    // The page names no picture files, so these folders need not exist.
    Assets assets{"/nonexistent", "/nonexistent", backend->renderDevice()};
    Stage stage{1280, 720};
    Clock clock{Clock::Mode::Virtual};
    Input input{stage, clock};
    Http http;
    WebView* view = nullptr;
    std::string html = leaderboardPage(100);

    Page() {
        stage.setAssets(&assets);
        make();
    }
    // Replaces the view by a new one. The old view is removed and the graveyard collected before
    // the new one is added, so the views do not pile up over the iterations. On the constructor's
    // call there is no old view yet.
    void make() {
        if (view) view->removeSelf();
        stage.context().collectGraveyard();
        view = &stage.sceneLayer().add<WebView>(input, http, 950, 600);
        view->setPosition(640, 325);
    }
};

void BM_LeaderboardLayout(benchmark::State& state) {
    Page p;
    for (auto _ : state) {
        // The same view takes the page again in each iteration, unlike in the first-draw benchmark
        // below.
        p.view->setHtml(p.html, "http://127.0.0.1/board");
        benchmark::DoNotOptimize(p.view->pageHeight());
    }
    state.counters["pageHeight"] = p.view->pageHeight();
}
BENCHMARK(BM_LeaderboardLayout)->Unit(benchmark::kMillisecond);

// A fresh view each time: no measured words and no rendered texts to reuse.
void BM_LeaderboardLayoutAndFirstDraw(benchmark::State& state) {
    Page p;
    for (auto _ : state) {
        state.PauseTiming();
        p.make();
        state.ResumeTiming();
        p.view->setHtml(p.html, "http://127.0.0.1/board");
        p.backend->drawFrame(p.stage);
        // Flushed inside the timed part, so that drawing the device may still hold counts towards
        // this iteration.
        p.backend->renderDevice().flush();
    }
    state.counters["texts"] = double(p.view->drawnTexts().size());
}
BENCHMARK(BM_LeaderboardLayoutAndFirstDraw)->Unit(benchmark::kMillisecond);

void BM_LeaderboardScrollRedraw(benchmark::State& state) {
    Page p;
    p.view->setHtml(p.html, "http://127.0.0.1/board");
    // Renders the texts of the top of the page before timing starts.
    p.backend->drawFrame(p.stage);
    float y = 0;
    for (auto _ : state) {
        // Moves on each iteration, so no frame repeats the last position: 40, 80 and so on to
        // 2040, then back to 0, a cycle of 52 positions.
        y = y > 2000 ? 0 : y + 40;
        p.view->scrollTo(y);
        p.backend->drawFrame(p.stage);
        p.backend->renderDevice().flush();
    }
}
BENCHMARK(BM_LeaderboardScrollRedraw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
