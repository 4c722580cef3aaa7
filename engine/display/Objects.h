#pragma once
// The concrete display objects. Each is created inside a group: group.add<Image>("hud/images/coin.png").
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/display/Group.h"
#include "engine/display/Texture.h"

namespace eng {

class Assets;

// Where a path is resolved: the read-only resources, or the player's documents folder.
enum class BaseDir { Resource, Documents };

// A picture from a file. Without a size it takes the picture's own size in pixels (content units).
// A missing or unreadable file logs one line and draws a magenta placeholder box of the asked size.
// The picture comes from the assets of the object's context: at once when made by group.add<Image>(),
// else when it is first inserted into a stage's tree (until then it is a placeholder).
class Image : public DisplayObject {
  public:
    explicit Image(std::string path, BaseDir base = BaseDir::Resource);
    Image(std::string path, float width, float height, BaseDir base = BaseDir::Resource);
    const std::string& sourcePath() const override { return m_path; }
    BaseDir baseDir() const { return m_base; }
    // Fill tint multiplied into the picture's colours.
    void setFillColor(Color tint);
    Color fillColor() const { return m_tint; }
    bool isPlaceholder() const;
    const TextureRef& texture() const { return m_texture; }
    std::optional<double> getNumber(std::string_view prop) const override;
    bool setNumber(std::string_view prop, double value) override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    void loadPicture();
    std::string m_path;
    BaseDir m_base;
    float m_askedW, m_askedH; // the size asked for (0: the picture's own)
    bool m_loaded = false;    // the picture was looked up in a context's assets
    TextureRef m_texture;
    Color m_tint{1, 1, 1, 1};
};

enum class TextAlign { Left, Center, Right };

struct TextStyle {
    std::string font = "native.systemFont"; // a game font name; unknown names fall back with a log line
    float size = 20;
    TextAlign align = TextAlign::Left;
    float wrapWidth = 0; // 0: one line, no wrapping
};

// A text. Its box is the laid-out text; with a wrap width, lines wrap at word boundaries within it.
class Text : public DisplayObject {
  public:
    Text(std::string text, TextStyle style);
    const std::string& text() const { return m_text; }
    void setText(std::string t);
    const std::string* shownText() const override { return &m_text; }
    const TextStyle& style() const { return m_style; }
    void setFont(std::string font);
    void setFontSize(float size);
    void setAlign(TextAlign a);
    void setWrapWidth(float w); // 0: one line
    void setFillColor(Color c);
    void setFillGradient(Gradient g);
    const Paint& fill() const { return m_fill; }
    float width() const override;
    float height() const override;
    void setWidth(float) override {}
    void setHeight(float) override {}
    std::optional<double> getNumber(std::string_view prop) const override; // adds "size"
    bool setNumber(std::string_view prop, double value) override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    Assets* assets() const;
    void relayout() const;
    std::string m_text;
    TextStyle m_style;
    Paint m_fill;
    mutable TextureRef m_texture; // rendered lines, made again when text or style change
    mutable bool m_dirty = true;
    mutable float m_layoutW = 0, m_layoutH = 0;
    mutable float m_textureScale = 0; // pixels per content unit the texture was rendered at
};

struct Stroke {
    float width = 0;
    Paint paint{Color{0, 0, 0, 1}, std::nullopt};
};

// A filled rectangle, optionally with rounded corners, a stroke and vertical gradients.
class Rect : public DisplayObject {
  public:
    Rect(float width, float height, float cornerRadius = 0);
    void setFillColor(Color c);
    void setFillGradient(Gradient g);
    const Paint& fill() const { return m_fill; }
    void setStrokeColor(Color c);
    void setStrokeGradient(Gradient g);
    void setStrokeWidth(float w);
    const Stroke& stroke() const { return m_stroke; }
    float cornerRadius() const { return m_radius; }
    void setCornerRadius(float r);
    std::optional<double>
    getNumber(std::string_view prop) const override; // adds "strokeWidth", "cornerRadius"
    bool setNumber(std::string_view prop, double value) override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;

  private:
    float m_radius;
    Paint m_fill{Color{1, 1, 1, 1}, std::nullopt};
    Stroke m_stroke;
};

// Connected line segments with a width, in the object's own coordinates (origin at x, y; no anchor).
class Polyline : public DisplayObject {
  public:
    explicit Polyline(std::vector<Vec2> points, float width = 1);
    void append(Vec2 p);
    const std::vector<Vec2>& points() const { return m_points; }
    void setColor(Color c);
    Color color() const { return m_color; }
    void setLineWidth(float w);
    float lineWidth() const { return m_lineWidth; }
    Box localBounds() const override;
    // Within half the line width of a segment.
    bool shapeContains(Vec2 localPoint) const override;

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;

  private:
    std::vector<Vec2> m_points;
    float m_lineWidth;
    Color m_color{1, 1, 1, 1};
};

// A group that clips its children to its box (width x height around its anchor) and only passes
// touches that land inside it.
class Container : public Group {
  public:
    Container(float width, float height);
    float width() const override { return m_width; }
    float height() const override { return m_height; }
    void setWidth(float w) override;
    void setHeight(float h) override;
    Box localBounds() const override;
    bool hitTest(Vec2 contentPoint) const override;
    bool clipContains(Vec2 contentPoint) const;
    void draw(RenderContext& ctx, const Affine& toContent, float alpha) const override;
};

// A picture cut into equal frames (left to right, top to bottom), or into listed frames.
struct ImageSheet {
    struct Frame {
        int x, y, w, h;
    };
    std::string path;
    BaseDir base = BaseDir::Resource;
    std::vector<Frame> frames;
    // The picture's width (from assets, when given) tells how many frames fit on a row; without it, one
    // row.
    static ImageSheet grid(Assets* assets, std::string path, int frameW, int frameH, int numFrames,
                           BaseDir base = BaseDir::Resource);
};

// A named run of frames of a sheet (1-based frame numbers, as the game counts them).
struct SpriteSequence {
    std::string name;
    int start = 1;
    int count = 1;
    std::vector<int> frames; // when not empty, used instead of start/count
    double timeMs = 1000;    // for the whole run
    int loopCount = 0;       // 0: forever
};

// An animated picture that plays sequences of an image sheet on the frame clock.
class Sprite : public DisplayObject {
  public:
    Sprite(std::shared_ptr<const ImageSheet> sheet, std::vector<SpriteSequence> sequences);
    const std::string& sourcePath() const override;
    void setSequence(const std::string& name);
    void play();
    void pause();
    bool isPlaying() const { return m_playing; }
    // 1-based frame within the current sequence.
    void setFrame(int frame);
    int frame() const { return m_frame; }
    // Advanced by the frame loop (its context's updateSprites): moves to the frame due at nowMs (frame
    // clock).
    void update(double nowMs);
    ~Sprite() override;
    void setFillColor(Color tint);

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    void loadPicture();
    bool m_loaded = false; // the sheet's picture was looked up in a context's assets
    std::shared_ptr<const ImageSheet> m_sheet;
    std::vector<SpriteSequence> m_sequences;
    size_t m_seq = 0;
    int m_frame = 1;
    bool m_playing = false;
    double m_startMs = 0;
    bool m_anchored = false; // m_startMs is set (at the first update after play or a frame change)
    int m_loopsDone = 0;
    TextureRef m_texture;
    Color m_tint{1, 1, 1, 1};
};

// Renders its own group of children into a texture and draws that texture. invalidate() asks for the
// texture to be drawn again at the next frame; otherwise it is drawn once. The group's origin sits at the
// centre of the snapshot's box.
class Snapshot : public DisplayObject {
  public:
    Snapshot(float width, float height);
    Group& group() { return *m_group; }
    void invalidate();
    bool needsRedraw() const { return m_dirty; }
    // How many times the children were rendered into the texture.
    uint64_t redrawCount() const { return m_redraws; }
    void setFillColor(Color tint);

  protected:
    void drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const override;
    void enterContext(DisplayContext* context) override;

  private:
    std::unique_ptr<Group> m_group;
    mutable TextureRef m_target;  // what the children are drawn into
    mutable TextureRef m_texture; // what is drawn on screen (the target, or a copy of it)
    mutable bool m_dirty = true;
    mutable float m_textureScale = 0;
    mutable uint64_t m_redraws = 0;
    Color m_tint{1, 1, 1, 1};
};

} // namespace eng
