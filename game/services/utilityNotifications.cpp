/*
 * Schedules a single reminder for the bonus that becomes ready next, and feeds reminders that fall
 * due during play back into the game. The constructor picks a notifier and hooks into the event
 * bus, the frame loop and the system events; the destructor undoes those three hooks. A create
 * event runs from the listener table through onCreate and powerUpReminder to scheduleNotification,
 * which turns the custom record into JSON text for the notifier. The way back starts in the frame
 * listener: deliverDue takes what is due, and onNotification parses that text, stores it in the
 * game's variables and may tell the machine scene.
 */
#include "game/services/utilityNotifications.h"

#include <ctime>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Events.h"
#include "engine/input/Input.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/core/listenerTable.h"
#include "game/machine/machineEvents.h"
#include "game/services/notificationEvents.h"
#include "game/store/storeTable.h"

namespace vm {
namespace {

const ListenerTable<UtilityNotifications>& table() {
    static const ListenerTable<UtilityNotifications> t{
        {notification::kCreate, notification::kLocal, &UtilityNotifications::onCreate},
        {notification::kDestroy, notification::kLocal, &UtilityNotifications::onDestroy},
    };
    return t;
}

// The fire time as a calendar date and time in UTC, as the debug print shows it.
Value calendarUtc(int64_t utcSeconds) {
    std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections: 86400 seconds gives
    // tm_year 70, tm_mon 0 and tm_mday 2, shown as 1970, 1, 2.
    return Value::record({{"year", tm.tm_year + 1900},
                          {"month", tm.tm_mon + 1},
                          {"day", tm.tm_mday},
                          {"hour", tm.tm_hour},
                          {"min", tm.tm_min},
                          {"sec", tm.tm_sec}});
}

// The command that starts this game on the same folders: what a clicked reminder runs.
std::vector<std::string> launcherCommand(const eng::Engine& engine) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable link to the running program there is no command to offer, so the list is
    // empty.
    if (ec) return {};
    // The command may be run from another working directory, where relative folders would point
    // elsewhere. If a path can't be made absolute it is passed on as it was given.
    auto absolute = [](const std::filesystem::path& p) {
        std::error_code e;
        auto a = std::filesystem::absolute(p, e);
        return (e ? p : a).string();
    };
    return {self.string(), "--documents", absolute(engine.options().documents), "--resources",
            absolute(engine.options().resources)};
}

// Measured in the frame listener's milliseconds, not in the UTC seconds used for fire times.
constexpr double kDueCheckMs = 1000;

} // namespace

// m_startUtc is fixed here, once, and is the line deliverDue draws between this run's reminders
// and those left from before.
UtilityNotifications::UtilityNotifications(Game& game) : m_game(game), m_startUtc(game.utcNow()) {
    eng::Engine& engine = m_game.engine();
    if (engine.headless())
        m_notifier = std::make_unique<eng::RecordingNotifier>(engine.files());
    else
        m_notifier = std::make_unique<eng::DesktopNotifier>(engine.files(), launcherCommand(engine));
    m_game.bus().listen(notification::kListener, [this](const Event& e) { return notificationListener(e); });
    // The frame listener runs far more often than reminders need, so it returns until a full
    // kDueCheckMs has passed. m_lastCheckMs starts at 0, so the first check comes once the frame
    // clock has reached 1000.
    m_frameListener = engine.addFrameListener([this](double nowMs) {
        if (nowMs - m_lastCheckMs < kDueCheckMs) return;
        m_lastCheckMs = nowMs;
        deliverDue();
    });
    // The flag only decides the applicationState that deliverDue reports; it does not stop
    // deliveries.
    m_systemListener = engine.input().addSystemListener([this](const eng::SystemEvent& e) {
        if (e.type == eng::kApplicationSuspend) m_suspended = true;
        if (e.type == eng::kApplicationResume) m_suspended = false;
    });
}

// All three listeners capture this, so they must be gone before the object is; one left behind
// would call into freed memory.
UtilityNotifications::~UtilityNotifications() {
    m_game.engine().removeFrameListener(m_frameListener);
    m_game.engine().input().removeSystemListener(m_systemListener);
    m_game.bus().remove(notification::kListener);
}

void UtilityNotifications::deliverDue() {
    if (m_notifier->pending().empty()) return;
    const int64_t now = m_game.utcNow();
    bool any = false;
    // Looks before taking: takeDue is called only when at least one request of this run is due, so
    // requests from before the start do not trigger it on their own.
    for (const auto& r : m_notifier->pending())
        any = any || (r.fireUtc <= now && r.fireUtc >= m_startUtc);
    if (!any) return;
    for (const auto& r : m_notifier->takeDue(now)) {
        // takeDue is given only the upper limit, so an older request can come along with a current
        // one and is dropped here. With a start of 1000 and a time of 1500, a request for 900 is
        // skipped and one for 1200 is delivered.
        if (r.fireUtc < m_startUtc) continue;
        Value note =
            Value::record({{"type", "local"}, {"applicationState", m_suspended ? "inactive" : "active"}});
        if (!r.customJson.empty()) note.set("custom", r.customJson);
        onNotification(note);
    }
}

// A null notifier is ignored, which keeps m_notifier usable without checks everywhere else.
// Requests pending in the replaced notifier are not carried over, and references obtained earlier
// from notifier() become invalid.
void UtilityNotifications::setNotifier(std::unique_ptr<eng::Notifier> notifier) {
    if (notifier) m_notifier = std::move(notifier);
}

// "push" and any other type answer nothing.
Value UtilityNotifications::notificationListener(const Event& e) { return table().dispatch(*this, e); }

// The setting is read when the event arrives, so turning it off later does not withdraw a reminder
// already scheduled. With the setting off or no bonus ahead the answer is empty; otherwise it is
// scheduleNotification's result.
Value UtilityNotifications::onCreate(const Event&) {
    if (!m_game.store().setting("notifications")) return {};
    auto reminder = powerUpReminder();
    if (!reminder) return {};
    Value options = Value::record({{"alert", reminder->alert}, {"custom", reminder->custom}});
    return scheduleNotification(reminder->fireUtc, options);
}

Value UtilityNotifications::onDestroy(const Event&) {
    // A failure of the platform call is of no consequence: the reminder would only be early.
    m_notifier->cancelAll();
    return {};
}

// Reads bonuses.replenish from the store, an object of bonus name to ready time in UTC seconds. If
// either level is missing or is not an object, there is no reminder.
std::optional<UtilityNotifications::Reminder> UtilityNotifications::powerUpReminder() const {
    const auto& data = m_game.store().data();
    auto bonuses = data.find("bonuses");
    if (bonuses == data.end() || !bonuses->is_object()) return std::nullopt;
    auto replenish = bonuses->find("replenish");
    if (replenish == bonuses->end() || !replenish->is_object()) return std::nullopt;
    int64_t now = m_game.utcNow();
    std::optional<int64_t> earliest;
    std::string name;
    for (auto it = replenish->begin(); it != replenish->end(); ++it) {
        if (!it.value().is_number()) continue;
        auto ready = static_cast<int64_t>(it.value().get<double>());
        // A bonus that is ready at this very second counts as past.
        if (ready <= now) continue;
        if (!earliest || ready < *earliest) { // of equal times, the first met stays
            earliest = ready;
            name = it.key();
        }
    }
    if (!earliest) return std::nullopt;
    Reminder r;
    // Keeps the reminder at least kBonusMinGraceTime away. With now at 10000, a bonus ready at
    // 10600 is announced at 13600, while one ready at 20000 keeps its own time.
    r.fireUtc = *earliest - now <= kBonusMinGraceTime ? now + kBonusMinGraceTime : *earliest;
    r.alert = "Your " + name + " bonus is ready, click here to claim!";
    // onNotification compares fromScene with "machine" to decide whether to tell the scene, so the
    // two texts must stay the same.
    r.custom = Value::record({{"bonusType", name}, {"fromScene", "machine"}});
    return r;
}

bool UtilityNotifications::scheduleNotification(std::optional<int64_t> fireUtc, const Value& options) {
    if (!fireUtc) {
        m_game.print({"ERROR: Invalid time for notification"});
        return false;
    }
    if (m_game.isDebug()) {
        m_game.print({"CREATE NOTIFICATION"});
        m_game.print({"Time set: "});
        for (const auto& line : print_r_lines(calendarUtc(*fireUtc)))
            m_game.print({line});
        m_game.print({"Options set: "});
        for (const auto& line : print_r_lines(options))
            m_game.print({line});
    }
    eng::NotificationRequest request;
    request.fireUtc = *fireUtc;
    request.alert = options["alert"].str();
    if (options["badge"].isNumber()) request.badge = static_cast<int>(options["badge"].asNumber());
    request.sound = options["sound"].str();
    // The record travels as JSON text; deliverDue hands that text back as a string and
    // onNotification parses it into a record again.
    if (options.has("custom") && !options["custom"].isNil())
        request.customJson = options["custom"].toJson().dump();
    return m_notifier->schedule(request);
}

void UtilityNotifications::onNotification(const Value& note) {
    if (note["type"].str() != "local") return;
    Value custom = note["custom"];
    if (custom.isString()) {
        // The last argument turns exceptions off: malformed text gives a discarded value, which is
        // tested next, instead of throwing into the frame loop.
        auto parsed = nlohmann::ordered_json::parse(custom.str(), nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object()) {
            eng::Log::warning(
                "notifications: a notification's custom data is not a JSON record; ignoring it");
            return;
        }
        custom = Value::fromJson(parsed);
    }
    if (!custom.isRecord()) return; // a notification without custom data asks for nothing
    // Stored before the event is sent, so a handler of the event can already read it. It is also
    // stored when the game is suspended or another scene is in front, and then no event follows.
    m_game.vars().set("localNotification", custom);
    if (custom["fromScene"].str() == "machine" && note["applicationState"].str() == "active" &&
        m_game.currentScene() == "sceneMachine")
        m_game.bus().send(machine::event(machine::kNotification));
}

} // namespace vm
