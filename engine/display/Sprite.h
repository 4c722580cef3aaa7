#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/display/BaseDir.h"
#include "engine/display/DisplayObject.h"
#include "engine/display/Texture.h"

namespace eng {

class Assets;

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

} // namespace eng
