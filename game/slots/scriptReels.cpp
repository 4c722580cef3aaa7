/*
 * Runs slot reel sets addressed by handle: it deals shuffled strips into columns, spins and stops
 * them on timers, and simulates what they pay. setupReels() comes first; spin() then queues a
 * start timer, and repeated update() calls fire due timers, move the symbols and end the bounces,
 * in that order. Once the last spinning column has bounced, complete() reports the spin. Callbacks
 * may destroy a set in the middle of this, so destroyed sets wait in a graveyard until m_depth is
 * back at zero.
 */
#include "game/slots/scriptReels.h"

#include "game/core/numberFormat.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>

#include "engine/core/Log.h"
#include "game/slots/scriptPayouts.h"

namespace vm {

namespace {
// Speeds are given per frame of a nominal 60 frames a second.
constexpr double kNominalFrameMs = 16.6;
// Lobby miniatures always pause this long between the request and the start of a spin.
constexpr double kLobbyStartDelay = 1000;

// Fourteen significant digits without trailing zeros, as Lua prints numbers by default: 2.50 gives
// 2.5.
std::string luaNumber(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14g", v);
    return buf;
}
} // namespace

// The bounce has two halves of bounceTime each, so it lasts twice that value, the same span
// finishBounces() waits for. With a time of 200 and a distance of 30, the offset is about 21 at
// 100 ms, 30 at 200 ms, about 21 at 300 ms and 0 from 400 ms on.
double ReelColumnModel::bounceOffset(double nowMs, double bounceTime, double bounceDistance) const {
    if (!bouncing || bounceTime <= 0) return 0;
    double t = nowMs - bounceStart;
    if (t <= 0) return 0;
    if (t < bounceTime) return bounceDistance * std::sin(t / bounceTime * std::numbers::pi / 2); // out, sine
    t -= bounceTime;
    if (t < bounceTime)
        return bounceDistance * std::cos(t / bounceTime * std::numbers::pi / 2); // back up, in sine
    return 0;
}

// Each column holds one slot more than it has rows; the loop stops at rows to leave that spare
// out. The order, column by column and top to bottom, is the one the payout evaluator reads.
std::vector<int> ReelSetModel::visibleIds() const {
    std::vector<int> ids;
    for (const auto& col : reelIcons)
        for (int r = 0; r < col.geometry.rows; ++r)
            ids.push_back(col.slots[r].id);
    return ids;
}

ScriptReels::ScriptReels(eng::Random& random, ScriptPayouts& payouts, NowFn nowMs)
    : m_random(random), m_payouts(payouts), m_now(std::move(nowMs)) {}

ScriptReels::~ScriptReels() = default;

// Handles count from 1. A destroyed set is treated like an unknown handle, so the public methods
// need just the null test.
ReelSetModel* ScriptReels::find(int handle) {
    if (handle < 1 || handle > static_cast<int>(m_sets.size())) return nullptr;
    ReelSetModel* s = m_sets[handle - 1].get();
    return s && !s->destroyed ? s : nullptr;
}

const ReelSetModel* ScriptReels::find(int handle) const {
    return const_cast<ScriptReels*>(this)->find(handle);
}

std::vector<int> ScriptReels::handles() const {
    std::vector<int> out;
    for (size_t i = 0; i < m_sets.size(); ++i)
        if (m_sets[i]) out.push_back(static_cast<int>(i) + 1);
    return out;
}

int ScriptReels::setupReels(ReelSetOptions options) {
    const MachinePtr& machine = options.machine;
    if (!machine || options.machineIndex < 1 ||
        options.machineIndex > static_cast<int>(machine->machineSetup.size())) {
        eng::Log::error("Reels: no reel set " + std::to_string(options.machineIndex) + " in machine '" +
                        (machine ? machine->id : std::string("?")) + "'");
        return 0;
    }
    auto set = std::make_unique<ReelSetModel>();
    set->machine = machine;
    // These pointers refer into the machine's own data and copy nothing, so they hold only as long
    // as the machine object does.
    set->cfgMachine = &machine->machineSetup[options.machineIndex - 1];
    set->cfgReels = &machine->reels;
    set->machineName = options.machineName.empty() ? machine->id : options.machineName;
    set->machineIndex = options.machineIndex;
    set->isLobby = options.isLobby;
    set->isDLC = options.isDLC;
    set->scene = options.isLobby ? "lobby" : "regular";
    set->onComplete = std::move(options.onComplete);
    set->onColumnComplete = std::move(options.onColumnComplete);
    set->isOnScreen = std::move(options.isOnScreen);
    const ReelVariant& variant = set->variant();
    set->cols = static_cast<int>(variant.columns.size());

    // Every set shuffles its own strips, so two sets of one machine run different orders.
    set->reelStrips = buildShuffledStrips(machine->reels, set->cols, m_random);
    // Each entry is the strip position the column draws next, not the one it shows.
    set->reelStripIndex.assign(set->cols, 0);
    for (int c = 0; c < set->cols; ++c) {
        const Strip& strip = set->reelStrips[c];
        if (strip.empty()) {
            eng::Log::error("Reels: column " + std::to_string(c + 1) + " of '" + machine->id +
                            "' has an empty strip");
            return 0;
        }
        ReelColumnModel col;
        col.geometry = variant.columns[c];
        col.bottomOfReels = col.geometry.height;
        col.spaceBetweenReelIcons = col.geometry.height / std::max(col.geometry.rows, 1);
        // One slot more than the rows is dealt, so that a symbol can enter while another leaves.
        // With 3 rows and a height of 300 the slots start at 0, 100, 200 and 300, and a longer
        // strip is left at position 4.
        for (int r = 0; r <= col.geometry.rows; ++r) {
            col.yPos.push_back(r * col.spaceBetweenReelIcons);
            int& pos = set->reelStripIndex[c];
            col.slots.push_back({strip[pos], col.yPos.back(), false});
            pos = (pos + 1) % static_cast<int>(strip.size());
        }
        set->reelIcons.push_back(std::move(col));
    }

    // The first place after the last occupied one.
    size_t last = m_sets.size();
    // Only empty places at the end are reused. With sets 1 to 3, destroying 2 and 3 makes the next
    // handle 2, while destroying 2 alone makes it 4, so an old handle can come to mean a new set.
    while (last > 0 && !m_sets[last - 1])
        --last;
    m_sets.resize(last);
    set->handle = static_cast<int>(last) + 1;
    m_sets.push_back(std::move(set));
    return static_cast<int>(last) + 1;
}

// The running number orders timers that share a due time: the one scheduled first fires first.
void ScriptReels::schedule(ReelSetModel& set, double at, ReelSetModel::TimerKind kind, int column) {
    set.timers.push_back({at, m_timerSeq++, kind, column});
}

bool ScriptReels::spin(int handle) {
    ReelSetModel* set = find(handle);
    if (!set) return false;
    if (set->spinInProgress) {
        eng::Log::warning("Reels: set " + std::to_string(handle) + " is still spinning");
        return false;
    }
    const ReelSetConfig& cfg = *set->cfgMachine;
    const ReelVariant& v = set->variant();
    set->spinLength = cfg.spinLength;
    set->machineStartDelay = set->isLobby ? kLobbyStartDelay : cfg.machineStartDelay;
    set->timeToStartEachReel = cfg.reelStartDelay;
    set->lengthBetweenReelsStop = cfg.reelStopDelay;
    set->speed = v.speed;
    set->bounceTime = v.bounceTime;
    set->bounceDistance = v.bounceDistance;
    set->columnsSpinning = 0;
    set->spinInProgress = true;
    double now = m_now();
    // A start delay of zero or less is already due when fireTimers() runs below, so the columns
    // can start within this call.
    schedule(*set, now + std::max(set->machineStartDelay, 0.0), ReelSetModel::TimerKind::MachineStart, 0);
    // If every column is held, the completion callback runs from here and may destroy the set. The
    // raised depth keeps its memory alive until fireTimers() has returned, and set must not be
    // touched after collect().
    ++m_depth;
    fireTimers(*set, now);
    --m_depth;
    collect();
    return true;
}

void ScriptReels::startColumns(ReelSetModel& set, double now) {
    for (int c = 0; c < set.cols; ++c) {
        ReelColumnModel& col = set.reelIcons[c];
        int sticky = 0;
        for (int r = 0; r < col.geometry.rows; ++r)
            sticky += col.slots[r].stickyReel ? 1 : 0;
        // A column whose visible rows are all sticky sits the spin out. It takes no number k, so
        // the columns after it start and stop without a gap.
        col.heldThisSpin = sticky == col.geometry.rows;
        if (col.heldThisSpin) continue;
        int k = ++set.columnsSpinning;
        schedule(set, now + set.timeToStartEachReel * k, ReelSetModel::TimerKind::ColumnStart, c);
        // The stop time includes the column's own start delay. With a spin length of 2000, a stop
        // delay of 300 and a start delay of 100, column 1 starts at 100 and is asked to stop at
        // 2400, column 2 at 200 and 2800.
        schedule(set, now + set.spinLength + set.lengthBetweenReelsStop * k + set.timeToStartEachReel * k,
                 ReelSetModel::TimerKind::StopRequest, c);
    }
    // Despite its name this holds the time of the last movement step; move() derives the elapsed
    // time from it.
    set.deltaTime = now;
    set.reelsSpinning = true;
    set.everSpun = true;
}

// Fires due timers one by one, earliest first, and searches afresh each round because a fired
// timer may add others. After a long frame a column's start and stop can both be due; the order
// matters, since the start clears the stop request. Returns false once the set has been destroyed.
bool ScriptReels::fireTimers(ReelSetModel& set, double now) {
    while (!set.destroyed) {
        auto due = set.timers.end();
        for (auto it = set.timers.begin(); it != set.timers.end(); ++it)
            if (it->at <= now &&
                (due == set.timers.end() || it->at < due->at || (it->at == due->at && it->seq < due->seq)))
                due = it;
        if (due == set.timers.end()) break;
        // Copied and erased before acting, because startColumns() appends to the same vector and
        // would invalidate the iterator.
        ReelSetModel::Timer t = *due;
        set.timers.erase(due);
        switch (t.kind) {
        case ReelSetModel::TimerKind::MachineStart:
            startColumns(set, now);
            // A spin in which every column is held has nothing to wait for.
            if (set.columnsSpinning == 0 && !complete(set)) return false;
            break;
        case ReelSetModel::TimerKind::ColumnStart:
            set.reelIcons[t.column].stopRequest = false;
            set.reelIcons[t.column].isStopped = false;
            break;
        case ReelSetModel::TimerKind::StopRequest:
            set.reelIcons[t.column].stopRequest = true;
            break;
        }
    }
    return !set.destroyed;
}

void ScriptReels::move(ReelSetModel& set, double now) {
    // Distance follows elapsed time rather than frame count: at speed 20, a step of 33.2 ms moves
    // the symbols by 40.
    double d = set.speed * (now - set.deltaTime) / kNominalFrameMs;
    // Updated even when the set is off screen, so a returning miniature does not jump by all the
    // time it was hidden.
    set.deltaTime = now;
    // Off-screen miniatures neither move nor stop; their stop requests wait for the tile to return.
    if (set.isLobby && set.isOnScreen && !set.isOnScreen()) return;
    for (int c = 0; c < set.cols; ++c) {
        ReelColumnModel& col = set.reelIcons[c];
        if (col.isStopped || col.heldThisSpin) continue;
        const int n = static_cast<int>(col.slots.size());
        for (int r = 0; r < n; ++r) {
            ReelSlot& slot = col.slots[r];
            if (!slot.stickyReel) slot.y += d;
            if (slot.y > col.bottomOfReels && !slot.stickyReel) {
                const Strip& strip = set.reelStrips[c];
                int& pos = set.reelStripIndex[c];
                slot.id = strip[pos];
                pos = (pos + 1) % static_cast<int>(strip.size());
                // Join one spacing above the next moving slot (slot 1 after the last), where that slot
                // stands once this frame has moved it, so the symbols stay evenly spaced.
                double top = -col.spaceBetweenReelIcons;
                for (int k = 1; k < n; ++k) {
                    int j = (r + k) % n;
                    if (col.slots[j].stickyReel) continue;
                    // Slots after r have not moved yet this frame, hence the added d. With a
                    // spacing of 100, a bottom of 300 and d = 10, slots at 95, 195, 295 and -5
                    // move on: the third reaches 305 and is put at -5 + 10 - 100 = -95, and the
                    // fourth then moves to 5, exactly one spacing below.
                    top = col.slots[j].y + (j > r ? d : 0) - col.spaceBetweenReelIcons;
                    break;
                }
                slot.y = top;
            }
            // Leaving the loop with the other slots unmoved does no harm, since stopColumn() has
            // just placed the whole column.
            if (col.stopRequest) {
                stopColumn(set, c, now);
                break;
            }
        }
    }
}

// Slot order decides the final rows: slot r snaps to row r + 1 wherever it was in the window. The
// column is still counted in columnsSpinning until its bounce is over.
void ScriptReels::stopColumn(ReelSetModel& set, int column, double now) {
    ReelColumnModel& col = set.reelIcons[column];
    col.isStopped = true;
    for (size_t r = 0; r < col.slots.size(); ++r)
        col.slots[r].y = col.yPos[r];
    // The spare slot rests one spacing above the first row instead of below the last, ready to
    // roll in from the top on the next spin.
    col.slots.back().y = -col.spaceBetweenReelIcons;
    col.bouncing = true;
    col.bounceStart = now;
}

bool ScriptReels::finishBounces(ReelSetModel& set, double now) {
    for (int c = 0; c < set.cols; ++c) {
        ReelColumnModel& col = set.reelIcons[c];
        if (!col.bouncing || now < col.bounceStart + 2 * set.bounceTime) continue;
        col.bouncing = false;
        --set.columnsSpinning;
        if (set.onColumnComplete) {
            auto cb = set.onColumnComplete; // the callback may destroy the set
            cb(ColumnCompleteEvent{set.handle, c + 1, col.slots});
            // The set's memory is still valid here because update() holds m_depth above zero, but
            // a destroyed set must not go on to complete().
            if (set.destroyed) return false;
        }
        if (set.columnsSpinning == 0 && !complete(set)) return false;
    }
    return true;
}

// The spin state is cleared before the callback, so the callback may call spin() on the same set
// without being refused. Callers must hold m_depth above zero, since destroyed is read after the
// callback, and must leave the set alone when the answer is false.
bool ScriptReels::complete(ReelSetModel& set) {
    set.reelsSpinning = false;
    set.spinInProgress = false;
    set.columnsSpinning = 0;
    if (set.onComplete) {
        auto cb = set.onComplete;
        cb(SpinCompleteEvent{set.handle, set.machineIndex,
                             set.machineName + "_" + std::to_string(set.machineIndex), set.reelIcons});
    }
    return !set.destroyed;
}

void ScriptReels::update() {
    double now = m_now();
    ++m_depth;
    // Indexing with a fresh size check is needed because callbacks may add or destroy sets, which
    // would invalidate iterators. The raw pointer survives both, as each set is a separate
    // allocation kept by the graveyard while m_depth is raised.
    for (size_t i = 0; i < m_sets.size(); ++i) {
        ReelSetModel* set = m_sets[i].get();
        if (!set || set->destroyed) continue;
        if (!fireTimers(*set, now)) continue;
        if (set->reelsSpinning) move(*set, now);
        finishBounces(*set, now);
    }
    --m_depth;
    collect();
}

void ScriptReels::destroy(int handle) {
    ReelSetModel* set = find(handle);
    if (!set) return;
    // Loops further up the call stack test this flag to learn that they must stop.
    set->destroyed = true;
    set->timers.clear();
    set->reelsSpinning = false;
    for (auto& col : set->reelIcons)
        col.bouncing = false;
    // Callbacks of this set may be on the stack; the record is freed once they have returned.
    m_graveyard.push_back(std::move(m_sets[handle - 1]));
    collect();
}

void ScriptReels::collect() {
    // At a depth above zero some caller may still be using a destroyed set, so freeing waits for
    // the outermost call.
    if (m_depth == 0) m_graveyard.clear();
}

// Only movement halts. Timers and bounces keep running, so a stop request that falls due during
// the pause takes effect at the first movement after resume().
void ScriptReels::pause(int handle) {
    if (ReelSetModel* set = find(handle)) set->reelsSpinning = false;
}

void ScriptReels::resume(int handle) {
    ReelSetModel* set = find(handle);
    if (!set) return;
    set->reelsSpinning = false;
    // A set that has not started yet stays still. After a finished spin this is harmless, as
    // move() skips stopped and held columns.
    if (set->everSpun) {
        set->reelsSpinning = true;
        // Movement picks up from now, not from the moment of the pause.
        set->deltaTime = m_now();
    }
}

const ReelSetModel* ScriptReels::returnReelTable(int handle) const { return find(handle); }

const std::vector<Strip>* ScriptReels::getReelStrips(int handle) const {
    const ReelSetModel* set = find(handle);
    return set ? &set->reelStrips : nullptr;
}

// Column and row count from 1, and the spare slot cannot be reached. The pointer is valid only
// while the set exists.
ReelSlot* ScriptReels::slotAt(int handle, int column, int row) {
    ReelSetModel* set = find(handle);
    if (!set || column < 1 || column > set->cols) return nullptr;
    ReelColumnModel& col = set->reelIcons[column - 1];
    if (row < 1 || row > col.geometry.rows) return nullptr;
    return &col.slots[row - 1];
}

const ReelSlot* ScriptReels::replaceIconWithWild(int handle, int column, int row) {
    ReelSlot* slot = slotAt(handle, column, row);
    if (!slot) return nullptr;
    // Only the slot changes, not the strip, so the wild is gone once the slot passes the bottom
    // and draws its next symbol.
    slot->id = find(handle)->machine->wildSymbolId();
    return slot;
}

bool ScriptReels::addStickyReel(int handle, int column, int row) {
    ReelSlot* slot = slotAt(handle, column, row);
    if (!slot) return false;
    // move() neither shifts nor redraws a sticky slot. Whether the entire column is held is
    // decided when a spin's columns start, so a change during the spin does not affect that.
    slot->stickyReel = true;
    return true;
}

bool ScriptReels::removeStickyReel(int handle, int column, int row) {
    ReelSlot* slot = slotAt(handle, column, row);
    if (!slot) return false;
    slot->stickyReel = false;
    return true;
}

// Simulates spins for each set, paid by the table currently bound in the payouts, which need not
// be that of the set's machine. Unknown handles are skipped, so the result can be shorter than the
// handle list. With nothing bound, a record of zeros is still added.
std::vector<RtpRecord> ScriptReels::getRTP(const std::vector<int>& handles, int spins) {
    std::vector<RtpRecord> out;
    for (int h : handles) {
        ReelSetModel* set = find(h);
        if (!set) {
            eng::Log::warning("Reels: getRTP skips unknown set " + std::to_string(h));
            continue;
        }
        // The walk reads the regular grid's rows; lobby columns have the same rows.
        auto evaluator = m_payouts.evaluatorFor(*set->cfgReels, set->cfgMachine->cellCount());
        RtpRecord rec;
        rec.machineName = set->machineName;
        if (evaluator) {
            SimReelSet sim(*set->cfgMachine, set->reelStrips, evaluator);
            std::vector<std::vector<int>> positions{set->reelStripIndex};
            SimTotals t = simulateWalk({&sim}, positions, static_cast<uint64_t>(std::max(spins, 0)));
            // The walk starts from the live strip positions and its end is written back, so a
            // second call continues where this one stopped, and the reels draw their next symbols
            // from there.
            set->reelStripIndex = positions.front();
            rec.totalSpins = t.spins;
            rec.winningSpins = t.winningSpins;
            rec.totalPayouts = t.totalPayout;
            rec.rtp = number_format(t.rtp(), 2);
        } else {
            rec.rtp = number_format(0, 2);
        }
        out.push_back(std::move(rec));
    }
    return out;
}

std::string ScriptReels::debug(const std::vector<int>& handles, int debugLoops) {
    // The loops are shared out by whole division: 1000 loops over 3 handles give 333 spins each,
    // 999 in all.
    int spins = handles.empty() ? 0 : debugLoops / static_cast<int>(handles.size());
    std::vector<RtpRecord> results = getRTP(handles, spins);
    std::vector<std::string> lines{"", "", "Starting Payout Calculations...", "", ""};

    // The result list, dumped as the debug print of records shows it.
    char id[32];
    std::snprintf(id, sizeof id, "table: %p", static_cast<const void*>(&results));
    lines.push_back(std::string(id) + " {");
    for (size_t i = 0; i < results.size(); ++i) {
        const RtpRecord& r = results[i];
        std::string key = std::to_string(i + 1);
        std::snprintf(id, sizeof id, "table: %p", static_cast<const void*>(&r));
        lines.push_back("  [" + key + "] => " + id + " {");
        // The padding follows the width of the index, so fields stay two columns inside the
        // closing brace when the list reaches 10 entries.
        std::string in = "  " + std::string(key.size() + 8, ' ');
        lines.push_back(in + "[totalSpins] => " + std::to_string(r.totalSpins));
        lines.push_back(in + "[winningSpins] => " + std::to_string(r.winningSpins));
        lines.push_back(in + "[totalPayouts] => " + luaNumber(r.totalPayouts));
        lines.push_back(in + "[rtp] => \"" + r.rtp + "\"");
        lines.push_back(in + "[machineName] => \"" + r.machineName + "\"");
        lines.push_back("  " + std::string(key.size() + 6, ' ') + "}");
    }
    lines.push_back("}");

    const std::string dashes(50, '-');
    for (const RtpRecord& r : results) {
        // As a double, so the ratios below keep their fractions: 1000 spins with 300 wins give one
        // win in 3.33. Zero spins and zero wins are caught before each division.
        double n = static_cast<double>(r.totalSpins);
        lines.push_back(dashes);
        lines.push_back("-- " + r.machineName + " OVERALL RTP");
        lines.push_back(dashes);
        lines.push_back("Total Spins: " + std::to_string(r.totalSpins));
        lines.push_back("Total Winning Spins: " + std::to_string(r.winningSpins) +
                        (r.winningSpins
                             ? "(1 out of every " + number_format(n / r.winningSpins, 2) + " spins)"
                             : std::string("(no winning spins)")));
        lines.push_back("Average Win Amount: " + luaNumber(n > 0 ? r.totalPayouts / n : 0));
        lines.push_back("Total Payout: " + number_format(r.totalPayouts, 0));
        // Payouts are multiples of the bet, so 940 paid over 1000 spins is 94 percent.
        lines.push_back("Total RTP: " + number_format(n > 0 ? 100.0 * r.totalPayouts / n : 0, 2) + "%");
        lines.push_back("");
    }
    std::string text;
    for (const auto& l : lines) {
        eng::Log::info(l);
        text += l + '\n';
    }
    return text;
}

} // namespace vm
