/*
 * Builds a bar of pictures, texts, buttons and a level bar from the configHud records, and keeps
 * it up to date from bus events. Events arrive at hudListener, whose table picks a small handler
 * that unpacks the parameters and calls the method doing the work. create files each object it
 * builds in m_elements under its record's key; later calls find objects by that key through node
 * references, which may have gone empty. The bar starts out invisible, so create has to come
 * before show. Taps all pass through onTap, where one flag can turn them off.
 */
#include "game/hud/coreHud.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/Engine.h"
#include "engine/core/Log.h"
#include "engine/data/JsonReader.h"
#include "engine/display/Objects.h"
#include "engine/display/Stage.h"
#include "engine/input/Events.h"
#include "engine/ui/Button.h"
#include "game/app/game.h"
#include "game/app/utilities.h"
#include "game/configs/configFonts.h"
#include "game/configs/configHud.h"
#include "game/configs/configMain.h"
#include "game/hud/scenes/overlayMenu.h"
#include "game/hud/scenes/sceneProfile.h"
#include "game/hud/scripts/levelEvents.h"
#include "game/hud/scripts/scriptCoinAnimate.h"
#include "game/hud/scripts/scriptDiamondAnimate.h"
#include "game/store/storeTable.h"
#include "game/toolkit/utilityFitText.h"
#include "game/toolkit/utilityProgressView.h"
#include "game/toolkit/utilityStrokeText.h"
#include "game/tournaments/tournamentEvents.h"

namespace vm {

using json = nlohmann::ordered_json;

namespace {

// The cover is filed in m_elements beside the configured objects and added last, so a record using
// this key would lose its entry to it.
constexpr const char* kBgDisable = "bgDisable";
constexpr const char* kButtonFolder = "hud/images/buttons/";
// The symbols sit above the plates and the level bar.
constexpr const char* kRaisedSymbols[] = {"imgLevelSymbol", "imgAvatarSymbol", "imgScoreSymbol"};
// Time for one direction of the icon spin; there and back takes twice this, 1000 ms.
constexpr double kSpinMs = 500;

// The configHud records are read as they always were: any number counts, wrong values fall back.
using Fields = eng::JsonReader<json>;
constexpr eng::JsonRules kRules{.finiteOnly = false};

double num(const json& rec, const char* key, double def) {
    return Fields(rec, {}, kRules).number(key).valueOr(def);
}
std::string str(const json& rec, const char* key, const std::string& def = {}) {
    return Fields(rec, {}, kRules).text(key).valueOr(def);
}
bool flag(const json& rec, const char* key) { return Fields(rec, {}, kRules).truthy(key); }
// A colour written as [r, g, b] or [r, g, b, a] in 0..1.
std::optional<eng::Color> color(const json& rec, const char* key) {
    // The 3 is the least count accepted, which the unguarded reads of v[0] to v[2] rely on; a
    // fourth number, when present, becomes the alpha.
    auto rgba = Fields(rec, {}, kRules).numbers(key, 3);
    if (!rgba.ok()) return std::nullopt;
    const std::vector<double>& v = rgba.value;
    eng::Color c{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]), 1};
    if (v.size() > 3) c.a = static_cast<float>(v[3]);
    return c;
}
// An unknown or empty word falls back to left.
eng::TextAlign align(const std::string& a) {
    if (a == "center") return eng::TextAlign::Center;
    if (a == "right") return eng::TextAlign::Right;
    return eng::TextAlign::Left;
}
eng::BaseDir baseDir(const json& rec) {
    std::string b = str(rec, "baseDir");
    // Three spellings select the documents folder; a missing or different value means the resource
    // folder.
    bool docs = b == "documents" || b == "DocumentsDirectory" || b == "system.DocumentsDirectory";
    return docs ? eng::BaseDir::Documents : eng::BaseDir::Resource;
}

// The number a text reads as, as the game's number conversion takes it: optional blanks around a
// decimal (sign, fraction, exponent) or hexadecimal number. Names like "inf" are not numbers.
std::optional<double> readsAsNumber(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    // Without this test a blank text would read as 0, because strtod stops at once on an empty
    // string and the end check below would hold.
    if (b == e) return std::nullopt;
    std::string t = s.substr(b, e - b);
    // strtod also accepts "inf", "infinity" and "nan". Each of these contains an n or an i, which
    // no decimal or hexadecimal number does, so the test drops the names and loses no real number.
    for (char c : t)
        if (c == 'n' || c == 'N' || c == 'i' || c == 'I') return std::nullopt;
    char* end = nullptr;
    double v = std::strtod(t.c_str(), &end);
    // Anything left after the number rejects the text, and so does overflow: "12abc" stops at the
    // a and "1e999" becomes infinity, while "0x1F" is read to its end as 31.
    if (end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

} // namespace

// Puts a plain pointer to this object in the shared variables; the destructor has to take it out
// again.
CoreHud::CoreHud(Game& game, ScriptCoinAnimate& coins, ScriptDiamondAnimate& diamonds)
    : m_game(game), m_coins(coins), m_diamonds(diamonds) {
    m_game.vars().set("hud", this);
}

CoreHud::~CoreHud() {
    destroy();
    m_game.bus().remove(kListener);
    // Another CoreHud may have stored itself under the same name since, so the entry is erased
    // only while it still points here.
    if (auto* mine = m_game.vars().find<CoreHud*>("hud"); mine && *mine == this) m_game.vars().erase("hud");
}

// The order of building is the order of drawing: pictures, level bar, raised symbols, texts,
// buttons, then the cover on top. A second call first tears down the old bar, so that two never
// stand on the stage together.
eng::Group& CoreHud::create() {
    if (m_bar) {
        eng::Log::warning("coreHud: the bar was built already; building it afresh");
        destroy();
    }
    ConfigHud& cfg = m_game.configHud();
    const json& main = cfg.get("main");
    // Has to be read before any object is built, because records without a y are centred on half
    // of it: 31 with the default of 62.
    m_height = static_cast<float>(num(main, "height", 62));
    m_y = static_cast<float>(num(main, "y", 0));
    m_glowMs = num(main, "glowDuration", 500);

    eng::Stage& stage = m_game.engine().stage();
    auto& bar = stage.root().add<eng::Group>();
    bar.setName("hud");
    bar.setPosition(static_cast<float>(num(main, "x", 0)), m_y);
    m_bar = bar.ref();

    const json& imgs = cfg.get("img");
    if (imgs.is_object())
        for (auto it = imgs.begin(); it != imgs.end(); ++it)
            buildImage(it.key(), it.value());
    buildProgress(cfg.get("progressLevel"));
    // Done after the pictures and the level bar exist but before the texts are added, so the
    // symbols rise above the former and stay below the latter.
    for (const char* key : kRaisedSymbols)
        if (auto* obj = element(key)) obj->toFront();
    const json& txts = cfg.get("txt");
    if (txts.is_object())
        for (auto it = txts.begin(); it != txts.end(); ++it)
            buildText(it.key(), it.value());
    const json& btns = cfg.get("btn");
    if (btns.is_object())
        for (auto it = btns.begin(); it != btns.end(); ++it)
            buildButton(it.key(), it.value());

    // Covers the bar while it is hidden or sliding out; swallows what it covers.
    float cw = stage.contentWidth();
    auto& cover = bar.add<eng::Rect>(cw, m_height);
    cover.setName(kBgDisable);
    cover.setFillColor({0, 0, 0, 1});
    cover.setAlpha(0.7f);
    cover.setPosition(cw / 2, m_height / 2);
    cover.addTapListener([](eng::TapEvent&) { return true; });
    cover.addTouchListener([](eng::TouchEvent&) { return true; });
    m_elements[kBgDisable] = Element{Element::Kind::Rect, cover.ref()};

    // Clears a disable left over from an earlier bar, since destroy does not reset the flag.
    m_disableMenu = false;
    bar.setVisible(false);
    return bar;
}

// Besides create, setAvatar calls this with the old picture's index and another file, so the new
// picture takes over the same layer. The map entry is replaced as a whole, so no state of an
// earlier picture under that key survives.
void CoreHud::buildImage(const std::string& key, const json& rec, int index,
                         std::optional<std::string> file) {
    auto* bar = m_bar.as<eng::Group>();
    if (!bar || !rec.is_object()) return;
    std::string path = file ? *file : str(rec, "fileName");
    double w = num(rec, "width", 0), h = num(rec, "height", 0);
    std::unique_ptr<eng::Image> img;
    // The size is passed on only when both sides are positive; with one of them missing the image
    // is made without a size.
    if (w > 0 && h > 0)
        img = std::make_unique<eng::Image>(path, static_cast<float>(w), static_cast<float>(h), baseDir(rec));
    else
        img = std::make_unique<eng::Image>(path, baseDir(rec));
    img->setName(key);
    img->setAnchor(static_cast<float>(num(rec, "anchorX", 0.5)),
                   static_cast<float>(num(rec, "anchorY", 0.5)));
    img->setPosition(static_cast<float>(num(rec, "x", 0)), static_cast<float>(num(rec, "y", m_height / 2)));
    eng::DisplayObject& obj = bar->insert(std::move(img), index);
    Element e{Element::Kind::Image, obj.ref()};
    e.isIcon = flag(rec, "isIcon");
    e.action = str(rec, "action");
    m_elements[key] = e;
    // A picture with neither an action nor a spin gets no tap listener.
    if (e.isIcon || !e.action.empty()) addTapHandler(key, obj);
}

// Makes either a stroked or a plain text and files both as Kind::Text; the stroked flag tells
// changeText which type the node has.
void CoreHud::buildText(const std::string& key, const json& rec) {
    auto* bar = m_bar.as<eng::Group>();
    if (!bar || !rec.is_object()) return;
    std::string text = str(rec, "text", "LOADING...");
    std::string font = m_game.configFonts().get("hud", 1);
    auto size = static_cast<float>(num(rec, "fontSize", 35));
    auto width = static_cast<float>(num(rec, "width", 0));
    auto height = static_cast<float>(num(rec, "height", 0));
    float x = static_cast<float>(num(rec, "x", 0)), y = static_cast<float>(num(rec, "y", m_height / 2));
    float ax = static_cast<float>(num(rec, "anchorX", 0)), ay = static_cast<float>(num(rec, "anchorY", 0.5));
    Element e{Element::Kind::Text};
    e.action = str(rec, "action");
    eng::DisplayObject* obj = nullptr;
    if (flag(rec, "strokeText")) {
        StrokeTextOptions o;
        o.text = text;
        o.font = font;
        o.fontSize = size;
        o.width = width;
        o.height = height;
        o.align = align(str(rec, "align", "left"));
        o.x = x;
        o.y = y;
        o.color = color(rec, "color").value_or(eng::Color{1, 1, 1, 1});
        o.strokeColor = color(rec, "strokeColor").value_or(eng::Color{0, 0, 0, 1});
        o.strokeWidth = static_cast<int>(num(rec, "strokeWidth", 2));
        if (auto fill = color(rec, "fillColor")) o.fillColor = eng::Paint::solid(*fill);
        obj = &UtilityStrokeText::newText(*bar, o);
        e.stroked = true;
    } else {
        // A box one line high holds one line: a long player name is drawn smaller instead of wrapping
        // below its plate or running past it.
        bool oneLine = width > 0 && height > 0 && height <= size * 1.2f;
        // The one-line limit is 1.2 times the font size: at size 35 it is 42, so a box 40 high
        // gets no wrap width and is fitted below, while one 50 high wraps at its width.
        auto& t = bar->add<eng::Text>(
            text, eng::TextStyle{font, size, align(str(rec, "align", "left")), oneLine ? 0.f : width});
        t.setFillColor(color(rec, "color").value_or(eng::Color{1, 1, 1, 1}));
        if (oneLine) {
            // The configured size is remembered, not the fitted one, so that changeText can fit
            // each new text from the same starting size.
            e.fitWidth = width;
            e.fontSize = size;
            fitText(t, e);
        }
        obj = &t;
    }
    obj->setName(key);
    obj->setAnchor(ax, ay);
    obj->setPosition(x, y);
    // The entry is filed only now, once either branch has produced the node it refers to.
    e.node = obj->ref();
    m_elements[key] = e;
    if (!e.action.empty()) addTapHandler(key, *obj);
}

void CoreHud::buildButton(const std::string& key, const json& rec) {
    auto* bar = m_bar.as<eng::Group>();
    if (!bar || !rec.is_object()) return;
    eng::ButtonOptions o;
    // Only the button's id carries the prefix; the node name and the map use the bare record key,
    // which is what element() looks up.
    o.id = "btn" + key;
    o.defaultFile = kButtonFolder + str(rec, "defaultFile");
    o.overFile = kButtonFolder + str(rec, "overFile");
    o.width = static_cast<float>(num(rec, "width", 10));
    o.height = static_cast<float>(num(rec, "height", 10));
    // Release goes through onTap like the taps on pictures and texts, so the disable flag holds
    // for buttons too.
    o.onRelease = [this, key](eng::Button&, const eng::TouchEvent&) { onTap(key); };
    auto& b = bar->add<eng::Button>(o);
    b.setName(key);
    // Left end and vertical middle at (x, y): the button's pictures are centred on its origin.
    b.setPosition(static_cast<float>(num(rec, "x", 0)) + o.width / 2,
                  static_cast<float>(num(rec, "y", m_height / 2)));
    Element e{Element::Kind::Button, b.ref()};
    e.action = str(rec, "action");
    m_elements[key] = e;
}

void CoreHud::buildProgress(const json& rec) {
    auto* bar = m_bar.as<eng::Group>();
    if (!bar || !rec.is_object()) return;
    ProgressViewOptions o;
    o.x = static_cast<float>(num(rec, "x", 0));
    o.y = static_cast<float>(num(rec, "y", m_height / 2));
    o.width = static_cast<float>(num(rec, "width", 0));
    o.height = static_cast<float>(num(rec, "height", 0));
    o.id = str(rec, "id", "progressLevel");
    o.fileName = str(rec, "fileName");
    o.color1 = color(rec, "color1");
    o.color2 = color(rec, "color2");
    ProgressView* view = UtilityProgressView(m_game.engine().tweens()).newBar(*bar, o);
    if (!view) return; // the toolkit has said why
    // Name and map key are fixed whatever id the record gives, because progressBar() looks up
    // exactly this key.
    view->setName("progressLevel");
    m_elements["progressLevel"] = Element{Element::Kind::Progress, view->ref()};
}

void CoreHud::addTapHandler(const std::string& key, eng::DisplayObject& obj) {
    // Captures the key and not the entry, so the tap works on whatever the map holds at that
    // moment.
    obj.addTapListener([this, key](eng::TapEvent&) { return onTap(key); });
}

bool CoreHud::onTap(const std::string& key) {
    // Disabled: the tap is consumed so it reaches nothing beneath the bar.
    if (m_disableMenu) return true;
    auto it = m_elements.find(key);
    if (it == m_elements.end()) return true;
    // Copied before the action runs: an action can change scenes and with that the map, which
    // would leave the iterator dangling. spinIcon looks the key up afresh for the same reason.
    std::string action = it->second.action;
    bool icon = it->second.isIcon;
    if (!action.empty()) runAction(action);
    if (icon) spinIcon(key);
    return true;
}

// An action word not listed here does nothing.
void CoreHud::runAction(const std::string& action) {
    if (action == "profile") {
        OverlayWrapOptions o;
        o.isModal = true;
        o.fadeBackground = true;
        o.disableHud = true;
        o.effect = eng::Effect::SlideDown;
        o.timeMs = 200;
        m_game.showOverlay(SceneProfile::kName, std::move(o));
    } else if (action == "home") {
        // The tournament is told to shut down before the scene change is asked for.
        tournament::destroy(m_game.bus());
        m_game.gotoScene("sceneLobby");
    } else if (action == "menu") {
        OverlayWrapOptions o;
        o.isModal = true;
        o.disableHud = true;
        o.effect = eng::Effect::SlideLeft;
        o.timeMs = 100;
        m_game.showOverlay(OverlayMenu::kName, std::move(o));
    }
}

// Turns the icon a full circle and back with two tweens started together, the second delayed until
// the first has ended. The spinning flag makes taps during that second start no further pair.
void CoreHud::spinIcon(const std::string& key) {
    auto it = m_elements.find(key);
    if (it == m_elements.end() || it->second.spinning) return;
    auto* obj = it->second.node.get();
    if (!obj) return;
    it->second.spinning = true;
    eng::Tweens& tweens = m_game.engine().tweens();
    eng::NodeRef ref = it->second.node;
    auto done = [this, key, ref] {
        // The avatar picture can be replaced in mid-spin under the same key. Comparing the nodes
        // keeps the end of the old picture's spin from clearing the new picture's flag.
        auto e = m_elements.find(key);
        if (e != m_elements.end() && e->second.node == ref) e->second.spinning = false;
    };
    tweens.to(*obj, {{"rotation", 360}}, {.timeMs = kSpinMs});
    // Cancelling also calls done; otherwise an interrupted spin would leave the flag set and the
    // icon would never spin again.
    tweens.to(*obj, {{"rotation", 0}},
              {.timeMs = kSpinMs, .delayMs = kSpinMs, .onComplete = done, .onCancel = done});
}

bool CoreHud::isIconSpinning(std::string_view key) const {
    auto it = m_elements.find(key);
    return it != m_elements.end() && it->second.spinning;
}

// The flag is stored the other way round from the parameter, and onStatus reports the stored form:
// true means disabled.
void CoreHud::toggle(bool enabled) { m_disableMenu = !enabled; }

void CoreHud::show(std::optional<double> slideMs) {
    auto* bar = m_bar.get();
    if (!bar) return;
    eng::Tweens& tweens = m_game.engine().tweens();
    if (m_slideOut && tweens.isActive(m_slideOut)) {
        tweens.cancel(m_slideOut);
        // Cancelling the slide-out runs its callback, which hides the bar, so making it visible
        // has to come after the cancel.
        bar->setVisible(true);
    }
    m_slideOut = {};
    toggleHomeButton();
    if (!slideMs) {
        bar->setVisible(true);
    } else {
        // The slide starts one bar height above the resting place: with y 0 and height 62 it runs
        // from -62 to 0.
        bar->setY(m_y - m_height);
        bar->setVisible(true);
        eng::NodeRef ref = bar->ref();
        float restY = m_y;
        // Used on completion and on cancel, so a slide cut short still leaves the bar at its
        // resting y. It holds a node reference because the bar may be gone by then.
        auto settle = [ref, restY] {
            if (auto* b = ref.get()) b->setY(restY);
        };
        m_slideIn =
            tweens.to(*bar, {{"y", restY}}, {.timeMs = *slideMs, .onComplete = settle, .onCancel = settle});
    }
    if (auto* cover = element(kBgDisable)) {
        cover->toFront();
        cover->setVisible(false);
    }
}

void CoreHud::hide(std::optional<double> slideMs) {
    auto* bar = m_bar.get();
    if (!bar) return;
    eng::Tweens& tweens = m_game.engine().tweens();
    if (m_slideIn && tweens.isActive(m_slideIn)) {
        tweens.cancel(m_slideIn);
        // Has to follow the cancel, whose callback moves the bar to its full resting position.
        bar->setVisible(false);
    }
    m_slideIn = {};
    if (!slideMs) {
        bar->setVisible(false);
    } else {
        bar->setY(m_y);
        eng::NodeRef ref = bar->ref();
        auto gone = [ref] {
            if (auto* b = ref.get()) b->setVisible(false);
        };
        m_slideOut = tweens.to(*bar, {{"y", m_y - m_height}},
                               {.timeMs = *slideMs, .onComplete = gone, .onCancel = gone});
    }
    // Shown at once and not when the slide ends, so the bar takes no taps on its way out.
    if (auto* cover = element(kBgDisable)) cover->setVisible(true);
}

// Can be called twice or before create: the empty reference skips the removal and the rest only
// clears. The overlay's dimming is left alone, as it sits in the overlay's group and not in the
// bar.
void CoreHud::destroy() {
    if (auto* bar = m_bar.get()) bar->removeSelf();
    m_bar = {};
    m_elements.clear();
    m_slideIn = m_slideOut = {};
}

// Nil values, unknown keys and objects that are not texts are ignored. Numbers, and strings that
// read as numbers, are shown through number_format without decimals; other strings appear as they
// are.
void CoreHud::changeText(const std::string& key, const Value& value, bool glow) {
    if (key.empty() || value.isNil()) return;
    auto it = m_elements.find(key);
    if (it == m_elements.end() || it->second.kind != Element::Kind::Text) return;
    std::string text;
    if (value.isNumber()) {
        text = number_format(value.asNumber(), 0);
    } else if (value.isString()) {
        auto n = readsAsNumber(value.str());
        text = n ? number_format(*n, 0) : value.str();
    } else {
        text = value.asString();
    }
    // Stroked texts redraw themselves through update and return here, so they neither glow nor get
    // fitted to a width.
    if (it->second.stroked) {
        if (auto* t = it->second.node.as<StrokeText>()) t->update(text);
        return;
    }
    if (glow) glowField(key);
    if (auto* t = it->second.node.as<eng::Text>()) {
        t->setText(text);
        fitText(*t, it->second);
    }
}

void CoreHud::fitText(eng::Text& t, const Element& e) { fitTextWidth(t, e.fontSize, e.fitWidth); }

// Works from the scene and mode of the moment and is called by show, so a change of either appears
// the next time the bar is shown.
void CoreHud::toggleHomeButton() {
    auto* home = element("btnHome");
    if (!home) return;
    bool hidden = m_game.currentScene() == "sceneLobby" || m_game.configMain().mode() == "single";
    home->setVisible(!hidden);
}

// Grows the object and shrinks it back, each in half the glow time: 250 ms and 250 ms with the
// default of 500. The second tween is delayed by the first one's length so they do not pull
// against each other.
void CoreHud::glowField(const std::string& key) {
    auto* obj = element(key);
    if (!obj) return;
    double half = m_glowMs / 2;
    eng::Tweens& tweens = m_game.engine().tweens();
    // Raised so that the enlarged object is not drawn beneath its neighbours.
    obj->toFront();
    tweens.to(*obj, {{"xScale", 1.5}, {"yScale", 1.5}}, {.timeMs = half});
    tweens.to(*obj, {{"xScale", 1}, {"yScale", 1}}, {.timeMs = half, .delayMs = half});
    if (key == "txtScore")
        if (auto* coin = element("imgScoreSymbol")) {
            tweens.to(*coin, {{"xScale", 1.2}, {"yScale", 1.2}, {"rotation", -25}}, {.timeMs = half});
            tweens.to(*coin, {{"xScale", 1}, {"yScale", 1}, {"rotation", 0}},
                      {.timeMs = half, .delayMs = half});
        }
}

void CoreHud::toggleOverlayBG(eng::NodeRef parent, bool on) {
    // Turning off uses the remembered node and ignores the parent, so it works even when the
    // overlay's group has gone.
    if (!on) {
        if (auto* dim = m_overlayBG.get()) dim->removeSelf();
        m_overlayBG = {};
        return;
    }
    auto* group = parent.as<eng::Group>();
    if (!group) {
        eng::Log::warning("coreHud: showOverlay without an overlay view to dim");
        return;
    }
    eng::Stage& stage = m_game.engine().stage();
    float w = stage.contentWidth(), h = stage.contentHeight();
    auto dim = std::make_unique<eng::Rect>(w, h);
    dim->setName("overlayBG");
    dim->setFillColor({0, 0, 0, 1});
    dim->setAlpha(0.6f);
    dim->setPosition(w / 2, h / 2);
    // Index 0 places the dimming behind everything the overlay already holds.
    m_overlayBG = group->insert(std::move(dim), 0).ref();
}

void CoreHud::setAvatar(const std::string& path) {
    auto* bar = m_bar.as<eng::Group>();
    auto* old = element("imgAvatarSymbol");
    if (!bar || !old) return;
    // Read before the removal, because the old picture's layer cannot be asked for afterwards.
    int index = bar->indexOf(*old);
    const json& imgs = m_game.configHud().get("img");
    auto rec = imgs.find("imgAvatarSymbol");
    if (rec == imgs.end()) return;
    // Comes only after the record was found, so a missing record leaves the old picture standing.
    // The pointer must not be used past this line.
    old->removeSelf();
    buildImage("imgAvatarSymbol", *rec, index, path);
}

// The "number" parameter has two meanings: with "animate" it is the count of coins to fly, without
// it the score to show. With neither, the score is read from the store.
void CoreHud::updateScore(const Value& p) {
    bool glow = p["glow"].truthy();
    if (p["animate"].truthy()) {
        CoinFlight f;
        f.xOrigin = static_cast<float>(p["xOrigin"].asNumber(0));
        f.yOrigin = static_cast<float>(p["yOrigin"].asNumber(0));
        f.count = static_cast<int>(p["number"].asInt(0));
        f.timeMs = p["time"].asNumber(1000);
        Value per = p["perNumber"];
        if (per.isCallback())
            f.perNumber = [per](double running) {
                Value next = per.call(Value(running));
                return next.isNumber() ? next.asNumber() : running;
            };
        // Reads the store when it runs, not when the flight starts, so it shows the score as it
        // stands after the landing.
        std::function<void()> redraw =
            m_alive.guard([this, glow] { changeText("txtScore", Value(m_game.store().score()), glow); });
        // The caller's continuation goes first, so a score it changes is already in the store when
        // the text is redrawn. It stays outside the guard, which covers only the step that uses
        // this object.
        f.onComplete = [done = continuation(p["onComplete"]), redraw] {
            if (done) done();
            redraw();
        };
        eng::Stage& stage = m_game.engine().stage();
        m_coins.animate(stage.root(), std::move(f));
    } else if (p.has("number")) {
        changeText("txtScore", p["number"], glow);
    } else {
        changeText("txtScore", Value(m_game.store().score()), glow);
    }
}

// Credits diamonds, at once or at the end of a flight. While the doubleDiamonds bonus lasts, 5
// become 10; the amount is settled here, so a bonus running out during the flight does not change
// it.
void CoreHud::updateLevel(const Value& p) {
    int64_t number = p["number"].asInt(0);
    bool doubled = m_game.store().bonusEnd("doubleDiamonds") > m_game.appNow();
    int64_t amount = doubled ? number * 2 : number;
    EventBus& bus = m_game.bus();
    // Holds the bus and the amount but not this object, so the same step serves the direct and the
    // delayed credit.
    auto credit = [&bus, amount] { level::creditDiamonds(bus, amount); };
    if (!p["animate"].truthy()) {
        credit();
        return;
    }
    if (!p["parent"].isNode()) {
        eng::Log::warning("coreHud: diamonds to animate without a parent group; credited without the flight");
        credit();
        return;
    }
    DiamondFlight f;
    f.destX = kLevelDestX;
    f.destY = kLevelDestY;
    f.upY = kDiamondRise;
    f.parent = p["parent"].asNode();
    f.xOrigin = static_cast<float>(p["xOrigin"].asNumber(0));
    f.xWidth = static_cast<float>(p["xWidth"].asNumber(0));
    f.yOrigin = static_cast<float>(p["yOrigin"].asNumber(0));
    // The flight gets the undoubled number; doubling affects only the credit.
    f.number = static_cast<int>(number);
    f.delayMs = p["delay"].asNumber(0);
    f.upSpeedMs = p["upSpeed"].asNumber(0);
    f.upPauseMs = p["upPause"].asNumber(0);
    f.speedMs = p["speed"].asNumber(0);
    f.onComplete = m_alive.guard(credit);
    m_diamonds.animate(std::move(f));
}

void CoreHud::updateProfile() {
    StoreTable& store = m_game.store();
    const std::string stored = store.avatar();
    std::optional<int> avatar = SceneProfile::avatarNumber(stored);
    if (!avatar)
        eng::Log::warning("coreHud: the stored avatar \"" + SceneProfile::forLog(stored) +
                          "\" is not an avatar number; the default avatar is shown");
    // A stored avatar that cannot be read falls back to number 0 after the warning, so the picture
    // is set in either case.
    setAvatar(SceneProfile::avatarPath(avatar.value_or(0)));
    changeText("txtUserName", Value(store.username()), false);
}

// Built once and shared by all instances, which works because it holds member pointers and
// dispatch is given the object to call. Update and read entries also name a target, so each part
// of the bar has its own handler.
const ListenerTable<CoreHud>& CoreHud::table() {
    static const ListenerTable<CoreHud> t{
        {hud::kCreate, &CoreHud::onCreate},
        {hud::kUpdate, hud::kScore, &CoreHud::onUpdateScore},
        {hud::kUpdate, hud::kLevel, &CoreHud::onUpdateLevel},
        {hud::kUpdate, hud::kProfile, &CoreHud::onUpdateProfile},
        {hud::kUpdate, hud::kAll, &CoreHud::onUpdateAll},
        {hud::kShow, &CoreHud::onShow},
        {hud::kHide, &CoreHud::onHide},
        {hud::kEnable, &CoreHud::onEnable},
        {hud::kDisable, &CoreHud::onDisable},
        {hud::kShowOverlay, &CoreHud::onShowOverlay},
        {hud::kHideOverlay, &CoreHud::onHideOverlay},
        {hud::kDestroy, &CoreHud::onDestroy},
        {hud::kRead, hud::kScore, &CoreHud::onReadScore},
        {hud::kStatus, &CoreHud::onStatus},
    };
    return t;
}

Value CoreHud::hudListener(const Event& e) { return table().dispatch(*this, e); }

Value CoreHud::onCreate(const Event&) {
    create();
    // Runs after create, so the bar's objects are already in the map when the level code starts.
    level::init(m_game.bus());
    return {};
}
Value CoreHud::onUpdateScore(const Event& e) {
    updateScore(e.params);
    return {};
}
Value CoreHud::onUpdateLevel(const Event& e) {
    updateLevel(e.params);
    return {};
}
Value CoreHud::onUpdateProfile(const Event&) {
    updateProfile();
    return {};
}
Value CoreHud::onUpdateAll(const Event& e) {
    // Score and level read the same parameters. With none given, the score is redrawn from the
    // store and a credit of 0 diamonds is sent.
    updateScore(e.params);
    updateLevel(e.params);
    updateProfile();
    return {};
}
Value CoreHud::onShow(const Event&) {
    show();
    return {};
}
Value CoreHud::onHide(const Event&) {
    hide();
    return {};
}
Value CoreHud::onEnable(const Event&) {
    toggle(true);
    return {};
}
Value CoreHud::onDisable(const Event&) {
    toggle(false);
    return {};
}
Value CoreHud::onShowOverlay(const Event& e) {
    toggleOverlayBG(e.params["parent"].asNode(), true);
    return {};
}
Value CoreHud::onHideOverlay(const Event& e) {
    toggleOverlayBG(e.params["parent"].asNode(), false);
    return {};
}
Value CoreHud::onDestroy(const Event&) {
    destroy();
    return {};
}
// Answers with the text as drawn, formatting included, which can lag behind the store while coins
// are flying; without a bar it is empty.
Value CoreHud::onReadScore(const Event&) { return Value(shownText("txtScore")); }
Value CoreHud::onStatus(const Event&) { return Value(m_disableMenu); }

eng::Group* CoreHud::bar() const { return m_bar.as<eng::Group>(); }

// Null both for an unknown key and for an object already removed from the stage, so callers have
// to check.
eng::DisplayObject* CoreHud::element(std::string_view key) const {
    auto it = m_elements.find(key);
    return it == m_elements.end() ? nullptr : it->second.node.get();
}

std::string CoreHud::shownText(std::string_view key) const {
    auto* obj = element(key);
    if (!obj) return {};
    const std::string* t = obj->shownText();
    return t ? *t : std::string();
}

ProgressView* CoreHud::progressBar() const {
    auto it = m_elements.find("progressLevel");
    return it == m_elements.end() ? nullptr : it->second.node.as<ProgressView>();
}

} // namespace vm
