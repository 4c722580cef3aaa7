#pragma once
// Particle emitters built from the standard emitter description (a JSON object with keys such as
// "emitterType", "maxParticles", "particleLifespan", "angle", "speed", "gravityx", "startColorRed",
// "textureFileName"). The description's space is y-up, as the tools that make these files draw it: an
// angle of 90 degrees emits up the screen and a positive "gravityy" pulls up. Each particle remembers
// where in the parent it was emitted, so moving an emitter moves where new particles start while those
// already emitted stay where they are; its path from there is in the emitter's own units, so scaling or
// turning the emitter scales or turns the whole effect.
//
// The simulation steps a fixed kFrameMs once a frame (Particles::update, called by the frame loop), so a
// run with the same seed gives the same particles. Random numbers come from the Random the engine hands
// in, or from the manager's own source seeded with kDefaultSeed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/display/DisplayObject.h"
#include "engine/display/RenderContext.h"
#include "engine/display/Texture.h"

namespace eng {

class Assets;
class Clock;
class Random;

// Colour with a variance per channel (0..1).
struct ColorRange {
    Color value{1, 1, 1, 1};
    Color variance{0, 0, 0, 0};
};

struct EmitterDescription {
    enum class Type { Gravity = 0, Radial = 1 };
    Type type = Type::Gravity;
    int maxParticles = 100;
    float duration = -1;                      // seconds of emission after start(); -1 forever
    float lifespan = 1, lifespanVariance = 0; // seconds
    float angle = 90, angleVariance = 0;      // degrees, counter-clockwise from +x, y-up
    // Gravity emitters.
    float speed = 0, speedVariance = 0; // units per second
    // Particles start at the emitter's position, spread by these. The files' "sourcePositionx/y" are
    // the design tool's canvas position and are not used: the emitter's own position places it.
    float sourceVarianceX = 0, sourceVarianceY = 0;
    float gravityX = 0, gravityY = 0; // units per second squared (y-up)
    float radialAccel = 0, radialAccelVariance = 0;
    float tangentialAccel = 0, tangentialAccelVariance = 0;
    // Radial emitters: particles travel from maxRadius to minRadius while turning.
    float maxRadius = 0, maxRadiusVariance = 0;
    float minRadius = 0, minRadiusVariance = 0;
    float rotatePerSecond = 0, rotatePerSecondVariance = 0; // degrees
    // Look over a particle's life.
    float startSize = 10, startSizeVariance = 0;
    float finishSize = -1, finishSizeVariance = 0;      // -1: keep the start size
    float rotationStart = 0, rotationStartVariance = 0; // degrees
    float rotationEnd = 0, rotationEndVariance = 0;
    ColorRange startColor;
    ColorRange finishColor;
    int blendSource = 770;       // GL blend factors: 770/771 normal, 770/1 and 1/1 additive,
    int blendDestination = 771;  // 1/771 premultiplied normal, 774/0 and 774/771 multiply, 1/769 screen
    std::string textureFileName; // resource path as given (relative to the description's folder in files)

    // Reads a description. The texture's path is joined to `folder` (the folder of the description
    // file, ending in '/' or empty). Missing keys keep their defaults; a value of the wrong type logs
    // one line naming the key and keeps the default. nullopt (with a log line) when `json` is not an object.
    static std::optional<EmitterDescription> fromJson(const nlohmann::json& json,
                                                      std::string_view folder = "");
    static std::optional<EmitterDescription> fromJson(const nlohmann::ordered_json& json,
                                                      std::string_view folder = "");
    static std::optional<EmitterDescription> parse(std::string_view jsonText, std::string_view folder = "");
};

struct Particle {
    float startX = 0, startY = 0; // where it was emitted, in the emitter's parent's coordinates (y down)
    float x = 0, y = 0;           // offset from the start in the description's y-up space
    float vx = 0, vy = 0;
    float radialAccel = 0, tangentialAccel = 0;
    float radius = 0, radiusDelta = 0, angle = 0, degreesPerSecond = 0; // radial emitters
    float size = 0, sizeDelta = 0;
    float rotation = 0, rotationDelta = 0;
    Color color, colorDelta;
    float life = 0, lifespan = 0; // seconds left, seconds in all
};

class Emitter : public DisplayObject {
  public:
    enum class State { Stopped, Playing, Paused };

    Emitter(EmitterDescription description, TextureRef texture, Random& random);

    // Emits (again, from the start of its duration when it was stopped; a paused emitter goes on).
    void start();
    // Stops emitting; particles already out finish their life.
    void stop();
    // Freezes emission and every particle until start().
    void pause();
    State state() const { return m_state; }
    bool isEmitting() const { return m_state == State::Playing; }
    // Moves the emission point (the emitter's position in its parent).
    void move(float x, float y) { setPosition(x, y); }

    int liveParticles() const { return static_cast<int>(m_particles.size()); }
    const std::vector<Particle>& particles() const { return m_particles; }
    // Where a particle is, in the emitter's own coordinates and in its parent's.
    Vec2 positionInOwn(const Particle& p) const;
    Vec2 positionInParent(const Particle& p) const;
    const EmitterDescription& description() const { return m_desc; }
    const TextureRef& texture() const { return m_texture; }

    // Advances the simulation by dtSeconds (the manager calls it with one frame).
    void step(float dtSeconds);

    Box localBounds() const override;
    bool hitTest(Vec2) const override { return false; }

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;

  private:
    void emitOne();
    float spread(float value, float variance);

    EmitterDescription m_desc;
    TextureRef m_texture;
    Random& m_random;
    BlendMode m_particleBlend;
    State m_state = State::Stopped;
    float m_emitRate = 0;    // particles per second
    float m_emitCounter = 0; // fraction of a particle owed
    float m_elapsed = 0;     // seconds since start()
    std::vector<Particle> m_particles;
    mutable std::vector<RenderContext::Quad> m_quadScratch; // reused by every draw
};

class Particles {
  public:
    static constexpr uint64_t kDefaultSeed = 0x5eed5eedULL;

    // The clock is the frame loop's: update() steps one fixed frame of it (kFrameMs), never the time a
    // frame really took. With random == nullptr the manager owns a source seeded with kDefaultSeed.
    Particles(Assets& assets, const Clock& clock, Random* random = nullptr);
    ~Particles();
    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;

    // Reads a description file from the resources; nullopt and one log line when it is missing or
    // not a JSON object. Its texture path is taken relative to the file's folder.
    std::optional<EmitterDescription> loadDescription(const std::string& descriptionPath);

    // A new emitter at the top of `parent`, stopped (it emits nothing until start()). nullptr when the
    // description cannot be read. Its texture comes through Assets::image (a placeholder when missing).
    Emitter* create(Group& parent, const std::string& descriptionPath);
    Emitter* create(Group& parent, const EmitterDescription& description);

    // Steps every live emitter by one frame. Removed emitters drop out by themselves.
    void update();
    int liveEmitters() const;

  private:
    Assets& m_assets;
    std::unique_ptr<Random> m_ownRandom;
    Random& m_random;
    std::vector<NodeRef> m_emitters;
};

} // namespace eng
