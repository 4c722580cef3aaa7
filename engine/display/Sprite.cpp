/*
 * Plays frame sequences cut from one picture. The sheet lists frame rectangles in picture pixels,
 * a sequence selects some of them, and update() turns elapsed time into m_frame, which drawSelf()
 * maps back to a rectangle. Frame numbers count from 1, both within a sequence and within the
 * sheet. The sprite registers with its display context and must leave it again when it moves or is
 * destroyed.
 */
#include "engine/display/Sprite.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/display/Assets.h"
#include "engine/display/BaseDir.h"
#include "engine/display/DisplayContext.h"
#include "engine/display/RenderContext.h"

namespace eng {
namespace {

// An explicit frame list takes precedence over count. The result is at least 1, so callers can
// divide by it and clamp to it.
int sequenceLength(const SpriteSequence& s) {
    return s.frames.empty() ? std::max(1, s.count) : static_cast<int>(s.frames.size());
}

} // namespace

ImageSheet ImageSheet::grid(Assets* assets, std::string path, int frameW, int frameH, int numFrames,
                            BaseDir base) {
    ImageSheet sheet;
    sheet.path = std::move(path);
    sheet.base = base;
    if (frameW <= 0 || frameH <= 0 || numFrames <= 0) {
        Log::warning("image sheet " + sheet.path + ": frame size and count must be positive");
        return sheet;
    }
    // The picture's width tells how many frames fit on a row; without it, one row.
    int perRow = numFrames;
    if (assets) {
        TextureRef tex = assets->image(sheet.path, base);
        // The width check keeps perRow at 1 or more, as the loop divides by it. A picture 256 wide
        // with 64 by 64 frames has 4 per row, so i = 5 lands in column 1, row 1, at (64, 64).
        if (tex && !tex->isPlaceholder() && tex->width() >= frameW) perRow = tex->width() / frameW;
    }
    for (int i = 0; i < numFrames; ++i)
        sheet.frames.push_back({(i % perRow) * frameW, (i / perRow) * frameH, frameW, frameH});
    return sheet;
}

Sprite::Sprite(std::shared_ptr<const ImageSheet> sheet, std::vector<SpriteSequence> sequences)
    : DisplayObject(NodeKind::Sprite), m_sheet(std::move(sheet)), m_sequences(std::move(sequences)) {
    // An empty sheet replaces a null one, so the other methods can use m_sheet without checking;
    // drawSelf() then shows the placeholder.
    if (!m_sheet) m_sheet = std::make_shared<ImageSheet>();
    if (m_sequences.empty()) {
        SpriteSequence all;
        all.name = "default";
        all.start = 1;
        all.count = std::max<int>(1, static_cast<int>(m_sheet->frames.size()));
        m_sequences.push_back(all);
    }
    float w = 64, h = 64;
    if (!m_sheet->frames.empty()) {
        w = static_cast<float>(m_sheet->frames[0].w);
        h = static_cast<float>(m_sheet->frames[0].h);
    }
    m_width = w;
    m_height = h;
    loadPicture();
    if (m_context) m_context->addSprite(this);
}

Sprite::~Sprite() {
    if (m_context) m_context->removeSprite(this);
}

void Sprite::loadPicture() {
    // The box is the first frame's size; the picture only has to be found.
    if (Assets* a = m_context ? m_context->assets() : nullptr) {
        m_texture = a->image(m_sheet->path, m_sheet->base, m_width, m_height);
        m_loaded = true;
    } else {
        // m_loaded stays false here, so enterContext() tries again once there is a context.
        m_texture = makePlaceholderTexture(static_cast<int>(m_width), static_cast<int>(m_height));
    }
}

void Sprite::enterContext(DisplayContext* context) {
    // Leave the old context while m_context still points to it; the base call comes after.
    if (m_context) m_context->removeSprite(this);
    DisplayObject::enterContext(context);
    if (!context) return;
    context->addSprite(this);
    if (!m_loaded) loadPicture();
}

const std::string& Sprite::sourcePath() const { return m_sheet->path; }

// Selecting a sequence rewinds to its first frame and stops playback, so play() has to follow. An
// unknown name only logs a warning and leaves the current state alone.
void Sprite::setSequence(const std::string& name) {
    for (size_t i = 0; i < m_sequences.size(); ++i) {
        if (m_sequences[i].name == name) {
            m_seq = i;
            m_frame = 1;
            m_anchored = false;
            m_loopsDone = 0;
            m_playing = false;
            markChanged();
            return;
        }
    }
    Log::warning("sprite " + m_sheet->path + ": no sequence named \"" + name + "\"");
}

void Sprite::play() {
    if (m_playing) return;
    m_playing = true;
    m_anchored = false; // anchored at the next update so the current frame shows for a whole frame time
}

void Sprite::pause() {
    m_playing = false;
    m_anchored = false;
}

void Sprite::setFrame(int frame) {
    int n = sequenceLength(m_sequences[m_seq]);
    m_frame = std::clamp(frame, 1, n);
    // If the sprite is playing, the next update() counts on from this frame.
    m_anchored = false;
    m_loopsDone = 0;
    markChanged();
}

void Sprite::update(double nowMs) {
    if (!m_playing) return;
    const SpriteSequence& s = m_sequences[m_seq];
    int n = sequenceLength(s);
    double perFrame = (s.timeMs > 0 ? s.timeMs : 1000.0) / n;
    if (!m_anchored) {
        // Count from the frame shown now (a sprite can be started at any frame).
        m_startMs = nowMs - (m_frame - 1) * perFrame;
        m_anchored = true;
        m_loopsDone = 0;
        return;
    }
    // The frame comes from total elapsed time, so slow or uneven updates skip frames but do not
    // drift. The small addend stops a quotient such as 2.9999999999 from being floored to 2.
    auto steps = static_cast<long long>(std::floor((nowMs - m_startMs) / perFrame + 1e-9));
    if (steps < 0) steps = 0;
    int loops = static_cast<int>(steps / n);
    int frame = static_cast<int>(steps % n) + 1;
    // A loopCount of 0 or less repeats without end. Otherwise the sprite stops on its last frame:
    // with 4 frames and loopCount 1, step 4 would wrap to frame 1 but holds frame 4.
    if (s.loopCount > 0 && loops >= s.loopCount) {
        frame = n;
        m_playing = false;
        m_anchored = false;
    }
    m_loopsDone = loops;
    if (frame != m_frame) {
        m_frame = frame;
        markChanged();
    }
}

void Sprite::setFillColor(Color tint) {
    m_tint = tint;
    markChanged();
}

void Sprite::drawSelf(RenderContext& ctx, const Affine& toContent, float alpha) const {
    Box box = localBounds();
    if (!m_texture || m_texture->isPlaceholder() || m_sheet->frames.empty()) {
        ctx.drawPlaceholder(box, toContent, alpha * m_tint.a);
        return;
    }
    const SpriteSequence& s = m_sequences[m_seq];
    int sheetFrame =
        s.frames.empty() ? s.start + m_frame - 1 : s.frames[std::clamp(m_frame, 1, sequenceLength(s)) - 1];
    // A sequence may point outside the sheet, and nothing is drawn then. With start 5, m_frame 3
    // gives sheet frame 7, stored at index 6.
    if (sheetFrame < 1 || sheetFrame > static_cast<int>(m_sheet->frames.size())) return;
    const auto& f = m_sheet->frames[sheetFrame - 1];
    Color c{m_tint.r, m_tint.g, m_tint.b, m_tint.a * alpha};
    ctx.drawTexture(m_texture.get(), box, toContent, c, c, m_blend,
                    Box{static_cast<float>(f.x), static_cast<float>(f.y), static_cast<float>(f.w),
                        static_cast<float>(f.h)});
}

} // namespace eng
