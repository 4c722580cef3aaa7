/*
 * Reads emitter descriptions from JSON and runs the particles they describe, from birth to the
 * quads handed to the render context. Text goes through parseDescription() and readDescription()
 * into an EmitterDescription; create() adds an Emitter built from it to a display group and keeps
 * a handle, and update() steps each emitter whose handle still resolves. Within a step, due
 * particles are emitted first, then the whole set ages, moves and changes its look. Emitters draw
 * from one shared random source, so the order of steps and of spread() calls decides what a seed
 * produces.
 */
#include "engine/media/Particles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/Clock.h"
#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "engine/core/RegularFile.h"
#include "engine/data/JsonLimits.h"
#include "engine/data/JsonRead.h"
#include "engine/data/JsonReader.h"
#include "engine/display/Assets.h"
#include "engine/display/BaseDir.h"
#include "engine/display/Group.h"
#include "engine/display/RenderContext.h"

namespace eng {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegToRad = kPi / 180.f;
// A description asking for more than this is taken as damaged; the count is cut down with a log line.
constexpr int kParticleLimit = 10000;

// Missing and null keys keep the default; converters write some numbers as text.
template <class Json> class Reader {
  public:
    // Keeps a reference to the JSON and a view of the origin text, so both must outlive the
    // reader.
    Reader(const Json& j, std::string_view origin)
        : m_fields(j, {}, JsonRules{.nullIsMissing = true, .numbersAsText = true}), m_j(j), m_origin(origin) {
    }

    // `out` comes in holding the default and is written only when a number was read, which is why
    // the warning can print it as the value in use.
    void number(const char* key, float& out) {
        auto field = m_fields.number(key);
        if (field.missing()) return;
        if (field.ok()) {
            out = static_cast<float>(field.value);
            return;
        }
        Log::warning("particles: " + std::string(m_origin) + ": \"" + key + "\" is not a number; using " +
                     std::to_string(out));
    }
    void integer(const char* key, int& out) {
        float v = static_cast<float>(out);
        number(key, v);
        // Goes through number(), so a fraction is rounded: 12.6 becomes 13. Clamping first keeps
        // the result inside the range of int. The trip through float is exact for whole numbers up
        // to 16777216.
        out = static_cast<int>(std::lround(std::clamp(v, -1e9f, 1e9f)));
    }
    // Builds four keys from one prefix: startColor reads startColorRed, startColorGreen and so on.
    // Each channel falls back on its own, so a file may give only some of them.
    void color(const char* prefix, Color& out) {
        std::string p(prefix);
        number((p + "Red").c_str(), out.r);
        number((p + "Green").c_str(), out.g);
        number((p + "Blue").c_str(), out.b);
        number((p + "Alpha").c_str(), out.a);
    }
    void text(const char* key, std::string& out) {
        auto field = m_fields.text(key);
        if (field.ok())
            out = field.value;
        else if (field.wrong())
            Log::warning("particles: " + std::string(m_origin) + ": \"" + key + "\" is not a text");
    }
    bool has(const char* key) const { return m_j.contains(key); }

  private:
    JsonReader<Json> m_fields;
    const Json& m_j;
    std::string_view m_origin;
};

// A template so that both nlohmann::json and ordered_json, which are distinct types, go through
// the same code.
template <class Json>
std::optional<EmitterDescription> readDescription(const Json& j, std::string_view folder,
                                                  std::string_view origin) {
    if (!j.is_object()) {
        Log::warning("particles: " + std::string(origin) + ": the description is not a JSON object");
        return std::nullopt;
    }
    EmitterDescription d;
    Reader<Json> r(j, origin);
    int type = 0;
    r.integer("emitterType", type);
    // Any value other than 1, a missing key included, gives a gravity emitter.
    d.type = type == 1 ? EmitterDescription::Type::Radial : EmitterDescription::Type::Gravity;
    r.integer("maxParticles", d.maxParticles);
    r.number("duration", d.duration);
    r.number("particleLifespan", d.lifespan);
    r.number("particleLifespanVariance", d.lifespanVariance);
    r.number("angle", d.angle);
    r.number("angleVariance", d.angleVariance);
    r.number("speed", d.speed);
    r.number("speedVariance", d.speedVariance);
    r.number("sourcePositionVariancex", d.sourceVarianceX);
    r.number("sourcePositionVariancey", d.sourceVarianceY);
    r.number("gravityx", d.gravityX);
    r.number("gravityy", d.gravityY);
    r.number("radialAcceleration", d.radialAccel);
    r.number("radialAccelVariance", d.radialAccelVariance);
    r.number("tangentialAcceleration", d.tangentialAccel);
    r.number("tangentialAccelVariance", d.tangentialAccelVariance);
    r.number("maxRadius", d.maxRadius);
    r.number("maxRadiusVariance", d.maxRadiusVariance);
    r.number("minRadius", d.minRadius);
    r.number("minRadiusVariance", d.minRadiusVariance);
    r.number("rotatePerSecond", d.rotatePerSecond);
    r.number("rotatePerSecondVariance", d.rotatePerSecondVariance);
    r.number("startParticleSize", d.startSize);
    r.number("startParticleSizeVariance", d.startSizeVariance);
    r.number("finishParticleSize", d.finishSize);
    // The design tool writes this one key with a capital letter.
    r.number(r.has("FinishParticleSizeVariance") ? "FinishParticleSizeVariance"
                                                 : "finishParticleSizeVariance",
             d.finishSizeVariance);
    r.number("rotationStart", d.rotationStart);
    r.number("rotationStartVariance", d.rotationStartVariance);
    r.number("rotationEnd", d.rotationEnd);
    r.number("rotationEndVariance", d.rotationEndVariance);
    r.color("startColor", d.startColor.value);
    r.color("startColorVariance", d.startColor.variance);
    r.color("finishColor", d.finishColor.value);
    r.color("finishColorVariance", d.finishColor.variance);
    r.integer("blendFuncSource", d.blendSource);
    r.integer("blendFuncDestination", d.blendDestination);
    r.text("textureFileName", d.textureFileName);
    // Plain joining of strings: folder fx/ and spark.png give fx/spark.png. An empty name stays
    // empty, which create() takes to mean no picture.
    if (!d.textureFileName.empty()) d.textureFileName = std::string(folder) + d.textureFileName;
    // The Emitter reserves room for this many particles up front, so the count has to be bounded
    // before one is built. -5 becomes 0 and 20000 becomes 10000.
    if (d.maxParticles < 0 || d.maxParticles > kParticleLimit) {
        Log::warning("particles: " + std::string(origin) + ": maxParticles " +
                     std::to_string(d.maxParticles) + " is out of range; using " +
                     std::to_string(std::clamp(d.maxParticles, 0, kParticleLimit)));
        d.maxParticles = std::clamp(d.maxParticles, 0, kParticleLimit);
    }
    return d;
}

// Maps a pair of GL blend factors to the nearest mode the renderer has. The tests run in order and
// unknown pairs fall through to Normal, as does the default 770/771; 770/1 gives Add and 1/769
// gives Screen.
BlendMode blendFor(int src, int dst) {
    constexpr int kZero = 0, kOne = 1, kSrcColor = 768, kOneMinusSrcColor = 769, kSrcAlpha = 770,
                  kOneMinusSrcAlpha = 771, kDstColor = 774;
    if ((src == kSrcAlpha || src == kOne) && dst == kOne) return BlendMode::Add;
    if (src == kDstColor || (src == kZero && dst == kSrcColor)) return BlendMode::Multiply;
    if (src == kOne && dst == kOneMinusSrcColor) return BlendMode::Screen;
    // kSrcAlpha / kOneMinusSrcAlpha, and kOne / kOneMinusSrcAlpha for pictures saved premultiplied: our
    // pictures are straight alpha, so both draw as normal blending.
    (void)kOneMinusSrcAlpha;
    return BlendMode::Normal;
}

Color clampColor(Color c) {
    return {std::clamp(c.r, 0.f, 1.f), std::clamp(c.g, 0.f, 1.f), std::clamp(c.b, 0.f, 1.f),
            std::clamp(c.a, 0.f, 1.f)};
}

// The description in `text`, read within the bounds on nesting and record size (reading it goes one call
// deeper per level); none, with one log line naming `name`, when it is beyond them or not JSON.
std::optional<nlohmann::ordered_json> parseDescription(std::string_view text, const std::string& name) {
    if (!jsonWithinLimits(text)) {
        Log::warning("particles: " + name + " nests too deeply or holds too many keys in one record");
        return std::nullopt;
    }
    nlohmann::ordered_json j = parseBoundedJson(text);
    // A discarded value is how nlohmann reports a failed parse when it does not throw.
    if (j.is_discarded()) {
        Log::warning("particles: " + name + " is not valid JSON");
        return std::nullopt;
    }
    return j;
}

} // namespace

std::optional<EmitterDescription> EmitterDescription::fromJson(const nlohmann::json& json,
                                                               std::string_view folder) {
    return readDescription(json, folder, "description");
}

std::optional<EmitterDescription> EmitterDescription::fromJson(const nlohmann::ordered_json& json,
                                                               std::string_view folder) {
    return readDescription(json, folder, "description");
}

std::optional<EmitterDescription> EmitterDescription::parse(std::string_view jsonText,
                                                            std::string_view folder) {
    auto j = parseDescription(jsonText, "the description");
    if (!j) return std::nullopt;
    return readDescription(*j, folder, "description");
}

// ---- Emitter ----

Emitter::Emitter(EmitterDescription description, TextureRef texture, Random& random)
    : DisplayObject(NodeKind::Emitter), m_desc(std::move(description)), m_texture(std::move(texture)),
      m_random(random), m_particleBlend(blendFor(m_desc.blendSource, m_desc.blendDestination)) {
    // Emitting at this rate keeps about maxParticles alive: 100 particles living 2 s need 50 a
    // second. A lifespan of 0 or less would divide badly, so the rate is 0 and step() emits
    // nothing.
    m_emitRate = m_desc.lifespan > 0 ? static_cast<float>(m_desc.maxParticles) / m_desc.lifespan : 0.f;
    // Needs a count of zero or more, since a negative one would turn into a huge size_t. step()
    // stops emitting at maxParticles, so the vector does not grow past this.
    m_particles.reserve(static_cast<size_t>(m_desc.maxParticles));
}

// Going on from a pause keeps the elapsed time and the owed fraction; only a start from Stopped
// resets them.
void Emitter::start() {
    if (m_state == State::Stopped) {
        m_elapsed = 0;
        // The first particle comes with the first step, not one emission interval later: a slow emitter
        // shows at once.
        m_emitCounter = 1;
    }
    m_state = State::Playing;
}

void Emitter::stop() { m_state = State::Stopped; }

void Emitter::pause() {
    // A stopped emitter with particles still out can be paused too, which freezes them. With none
    // out it stays Stopped.
    if (m_state == State::Playing || !m_particles.empty()) m_state = State::Paused;
}

// Maps a uniform draw from 0..1 to -1..1 and scales it by the variance, so value 10 with variance
// 3 gives 7 to 13. A zero variance takes no random number, so turning a variance on or off shifts
// all later draws of the same seed.
float Emitter::spread(float value, float variance) {
    if (variance == 0) return value;
    return value + variance * static_cast<float>(m_random.uniform() * 2.0 - 1.0);
}

void Emitter::emitOne() {
    const EmitterDescription& d = m_desc;
    float life = std::max(0.f, spread(d.lifespan, d.lifespanVariance));
    // Nothing is added for a life of zero, which also protects the divisions by life below. step()
    // still counts the particle as emitted, so its loop ends.
    if (life <= 0) return;
    Particle p;
    p.lifespan = p.life = life;
    // The emitter's position in its parent is copied at birth; later moves of the emitter do not
    // touch it.
    p.startX = m_x;
    p.startY = m_y;
    p.x = spread(0, d.sourceVarianceX);
    p.y = spread(0, d.sourceVarianceY);

    float angle = spread(d.angle, d.angleVariance) * kDegToRad;
    if (d.type == EmitterDescription::Type::Gravity) {
        float speed = spread(d.speed, d.speedVariance);
        p.vx = std::cos(angle) * speed;
        p.vy = std::sin(angle) * speed;
        p.radialAccel = spread(d.radialAccel, d.radialAccelVariance);
        p.tangentialAccel = spread(d.tangentialAccel, d.tangentialAccelVariance);
    } else {
        p.radius = spread(d.maxRadius, d.maxRadiusVariance);
        float minRadius = spread(d.minRadius, d.minRadiusVariance);
        // Change per second that takes the radius from its start to minRadius over the whole life:
        // from 100 to 20 in 2 s is -40. Size, rotation and colour use the same scheme.
        p.radiusDelta = (minRadius - p.radius) / life;
        p.angle = angle;
        // Holds radians per second in spite of its name, matching p.angle, which step() adds it
        // to.
        p.degreesPerSecond = spread(d.rotatePerSecond, d.rotatePerSecondVariance) * kDegToRad;
        // The circle replaces the source spread drawn above. Both draws have been made by then, so
        // a radial emitter uses up random numbers for them when those variances are not zero.
        p.x = -std::cos(p.angle) * p.radius;
        p.y = -std::sin(p.angle) * p.radius;
    }

    float startSize = std::max(0.f, spread(d.startSize, d.startSizeVariance));
    // A negative finishSize makes the end size equal the start size drawn for this particle, so
    // the delta is 0 and no random number is taken for the end.
    float endSize = d.finishSize < 0 ? startSize : std::max(0.f, spread(d.finishSize, d.finishSizeVariance));
    p.size = startSize;
    p.sizeDelta = (endSize - startSize) / life;

    float rotStart = spread(d.rotationStart, d.rotationStartVariance);
    float rotEnd = spread(d.rotationEnd, d.rotationEndVariance);
    p.rotation = rotStart;
    p.rotationDelta = (rotEnd - rotStart) / life;

    auto pick = [&](const ColorRange& c) {
        // A braced list is evaluated from left to right, so the draws come in the order red,
        // green, blue, alpha. Passing them as ordinary function arguments would leave that order
        // to the compiler.
        return clampColor({spread(c.value.r, c.variance.r), spread(c.value.g, c.variance.g),
                           spread(c.value.b, c.variance.b), spread(c.value.a, c.variance.a)});
    };
    Color c0 = pick(d.startColor), c1 = pick(d.finishColor);
    p.color = c0;
    p.colorDelta = {(c1.r - c0.r) / life, (c1.g - c0.g) / life, (c1.b - c0.b) / life, (c1.a - c0.a) / life};
    m_particles.push_back(p);
}

void Emitter::step(float dt) {
    if (m_state == State::Paused || dt <= 0) return;
    if (m_state == State::Playing && m_emitRate > 0) {
        // The counter holds particles owed, fractions included. At 50 a second and a dt of 0.01, a
        // fresh start goes from 1 to 1.5: one particle leaves and 0.5 carries over to the next
        // step.
        m_emitCounter += dt * m_emitRate;
        while (m_emitCounter >= 1.f && liveParticles() < m_desc.maxParticles) {
            emitOne();
            m_emitCounter -= 1.f;
        }
        // A full emitter does not save up particles to release in a burst once room frees.
        m_emitCounter = std::min(m_emitCounter, 1.f);
        m_elapsed += dt;
        // Tested after emitting, so even a duration of 0 lets the first step's particles out. A
        // negative duration does not end by itself.
        if (m_desc.duration >= 0 && m_elapsed >= m_desc.duration) m_state = State::Stopped;
    }
    if (m_particles.empty()) return;

    const EmitterDescription& d = m_desc;
    // Compacts in place: survivors move down to index alive, which is at most i, so a slot is
    // overwritten only after it was read. The order of the survivors, and so the drawing order, is
    // kept.
    size_t alive = 0;
    for (size_t i = 0; i < m_particles.size(); ++i) {
        Particle p = m_particles[i];
        // Particles emitted in this same step age and move by dt as well. Slots freed here can be
        // filled from the next step on, as emission has already run.
        p.life -= dt;
        if (p.life <= 0) continue;
        if (d.type == EmitterDescription::Type::Gravity) {
            float len = std::sqrt(p.x * p.x + p.y * p.y);
            float rx = 0, ry = 0;
            // At the start point there is no outward direction, and dividing by a length near 0
            // would blow up. Both directions stay zero there, so only gravity acts.
            if (len > 1e-6f) {
                rx = p.x / len;
                ry = p.y / len;
            }
            // The outward direction turned a quarter counter-clockwise in y-up space: (1, 0)
            // becomes (0, 1). A positive tangential acceleration thus swings particles
            // counter-clockwise.
            float tx = -ry, ty = rx;
            float ax = rx * p.radialAccel + tx * p.tangentialAccel + d.gravityX;
            float ay = ry * p.radialAccel + ty * p.tangentialAccel + d.gravityY;
            // Velocity first, then position with the new velocity. Swapping the two would change
            // every path.
            p.vx += ax * dt;
            p.vy += ay * dt;
            p.x += p.vx * dt;
            p.y += p.vy * dt;
        } else {
            p.angle += p.degreesPerSecond * dt;
            p.radius += p.radiusDelta * dt;
            // Position is worked out afresh from angle and radius, not accumulated, so radial
            // particles ignore velocity and gravity.
            p.x = -std::cos(p.angle) * p.radius;
            p.y = -std::sin(p.angle) * p.radius;
        }
        p.size = std::max(0.f, p.size + p.sizeDelta * dt);
        p.rotation += p.rotationDelta * dt;
        // Clamped because summing many rounded deltas can overshoot the end colour slightly.
        p.color = clampColor({p.color.r + p.colorDelta.r * dt, p.color.g + p.colorDelta.g * dt,
                              p.color.b + p.colorDelta.b * dt, p.color.a + p.colorDelta.a * dt});
        m_particles[alive++] = p;
    }
    m_particles.resize(alive);
    // Reached also when the last particle has just died, so that its disappearance counts as a
    // change.
    markChanged();
}

// The start point is stored in the parent's space, so the inverse of the current transform brings
// it back into the emitter's own; y is subtracted because the offset is y-up. With a transform
// that only shifts by (100, 50), start (80, 50) and offset (0, 10) give (-20, -10), which
// positionInParent() turns into (80, 40).
Vec2 Emitter::positionInOwn(const Particle& p) const {
    Vec2 start = localTransform().inverse().apply({p.startX, p.startY});
    return {start.x + p.x, start.y - p.y};
}

Vec2 Emitter::positionInParent(const Particle& p) const { return localTransform().apply(positionInOwn(p)); }

Box Emitter::localBounds() const {
    if (m_particles.empty()) return {};
    // Does the same mapping as positionInOwn(), but inverts the transform once for all particles;
    // drawSelf() does likewise.
    Affine toOwn = localTransform().inverse();
    Box b;
    for (const Particle& p : m_particles) {
        Vec2 s = toOwn.apply({p.startX, p.startY});
        Vec2 c{s.x + p.x, s.y - p.y};
        float h = p.size * 0.5f;
        // The small minimum gives a particle of size 0 a box with some area.
        b = b.unite({c.x - h, c.y - h, std::max(p.size, 1e-3f), std::max(p.size, 1e-3f)});
    }
    return b;
}

void Emitter::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    if (m_particles.empty()) return;
    Affine toOwn = localTransform().inverse();
    float aspect = 1.f;
    // The particle size is the width, and the height follows the picture: size 10 with a 64 x 32
    // texture draws 10 by 5. Without a texture the quads are square.
    if (m_texture && m_texture->width() > 0)
        aspect = static_cast<float>(m_texture->height()) / m_texture->width();
    std::vector<RenderContext::Quad>& quads = m_quadScratch;
    // Clearing keeps the capacity, so repeated draws seldom allocate.
    quads.clear();
    for (const Particle& p : m_particles) {
        if (p.size <= 0) continue;
        RenderContext::Quad q;
        Vec2 s = toOwn.apply({p.startX, p.startY});
        q.center = {s.x + p.x, s.y - p.y};
        q.size = {p.size, p.size * aspect};
        q.rotation = p.rotation;
        q.color = {p.color.r, p.color.g, p.color.b, p.color.a * alpha};
        quads.push_back(q);
    }
    // A blend mode set on the node itself wins; Normal there means the one from the description
    // applies.
    BlendMode blend = blendMode() != BlendMode::Normal ? blendMode() : m_particleBlend;
    ctx.drawQuads(m_texture.get(), quads, toContent, blend);
}

// ---- Particles ----

Particles::Particles(Assets& assets, const Clock&, Random* random)
    : m_assets(assets), m_ownRandom(random ? nullptr : std::make_unique<Random>(kDefaultSeed)),
      m_random(random ? *random : *m_ownRandom) {}

// Random is only declared in the header, so the unique_ptr that owns one has to be destroyed where
// the type is complete.
Particles::~Particles() = default;

std::optional<EmitterDescription> Particles::loadDescription(const std::string& descriptionPath) {
    std::filesystem::path file = m_assets.resolve(descriptionPath, BaseDir::Resource);
    if (file.empty()) return std::nullopt; // refused; resolve logged why
    FileRead read = readRegularFile(file, kMaxConfigFileBytes);
    if (read.status == ReadStatus::Missing) {
        Log::warning("particles: description not found: " + descriptionPath);
        return std::nullopt;
    }
    if (!read) {
        Log::warning("particles: description refused: " + read.error);
        return std::nullopt;
    }
    auto j = parseDescription(read.text, descriptionPath);
    if (!j) return std::nullopt;
    auto slash = descriptionPath.find_last_of('/');
    // Keeps the slash: fx/fire.json gives fx/, and a bare fire.json gives an empty folder.
    std::string folder = slash == std::string::npos ? std::string() : descriptionPath.substr(0, slash + 1);
    return readDescription(*j, folder, descriptionPath);
}

Emitter* Particles::create(Group& parent, const std::string& descriptionPath) {
    auto d = loadDescription(descriptionPath);
    if (!d) return nullptr;
    return create(parent, *d);
}

Emitter* Particles::create(Group& parent, const EmitterDescription& description) {
    TextureRef texture;
    if (!description.textureFileName.empty())
        texture = m_assets.image(description.textureFileName, BaseDir::Resource);
    // The emitter keeps a reference to m_random, so when the manager owns that source it must
    // outlive any emitter still being stepped.
    Emitter& e = parent.add<Emitter>(description, std::move(texture), m_random);
    // A handle, not a pointer, because the emitter can be removed from the display tree without
    // the manager being told.
    m_emitters.push_back(e.ref());
    return &e;
}

void Particles::update() {
    // A fixed step, whatever the frame took: the same seed gives the same particles on every machine.
    const float dt = static_cast<float>(kFrameMs / 1000.0);
    size_t kept = 0;
    for (size_t i = 0; i < m_emitters.size(); ++i) {
        Emitter* e = m_emitters[i].as<Emitter>();
        if (!e) continue; // removed: its handle went null
        e->step(dt);
        // Drops dead handles while keeping creation order. That order matters, since the emitters
        // take turns drawing from one random source.
        m_emitters[kept++] = m_emitters[i];
    }
    m_emitters.resize(kept);
}

// Counts emitters that still exist, stopped and paused ones included. Handles that went null are
// skipped even before update() drops them.
int Particles::liveEmitters() const {
    return static_cast<int>(
        std::count_if(m_emitters.begin(), m_emitters.end(), [](const NodeRef& r) { return bool(r); }));
}

} // namespace eng
