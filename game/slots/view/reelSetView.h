#pragma once
// The drawing side of a reel set: one clipping window per column with the column's symbol slots in it,
// mirrored from the reel model (ScriptReels) every frame. The model decides which symbol stands where;
// the view only moves pictures. Each slot keeps one picture per symbol it has shown and makes only the
// current one visible, so a spin, once every symbol has come round once, allocates nothing per frame.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"
#include "engine/display/Objects.h"

namespace vm {

class ScriptReels;
struct ReelSetModel;

struct ReelSetViewOptions {
    int handle = 0;
    // Symbol n is drawn from imageFolder + n + imageSuffix: "slots/themes/<id>/images/reels/" and ".png" on
    // the machine screen, "<id>/" and "-small.png" (documents folder) for the lobby's miniatures.
    std::string imageFolder;
    std::string imageSuffix = ".png";
    eng::BaseDir base = eng::BaseDir::Resource;
    // Makes the pictures of symbols 1..n in every slot when the view is built, so that no spin has to
    // load or allocate one while the reels run.
    int prewarmSymbols = 0;
};

class ReelSetView {
  public:
    // Builds the columns inside `parent` from the set's current slots.
    ReelSetView(const ScriptReels& reels, eng::Group& parent, ReelSetViewOptions options);
    ~ReelSetView();
    ReelSetView(const ReelSetView&) = delete;
    ReelSetView& operator=(const ReelSetView&) = delete;

    int handle() const { return m_opts.handle; }
    // False once the set was destroyed or its pictures were removed with their scene.
    bool alive() const;
    // Moves the pictures to where the model has the slots now (bounce included).
    void sync(double nowMs);

    int columns() const { return static_cast<int>(m_columns.size()); }
    int rows(int column) const;
    // The displayed symbol of a visible cell (1-based column and row), or nullptr. Its origin is the
    // symbol's centre, so scaling it pulses the symbol in place.
    eng::Group* symbolAt(int column, int row) const;
    // Screen geometry of a visible cell at rest: centre and size of the symbol's picture.
    eng::Vec2 cellCentre(int column, int row) const;
    eng::Vec2 cellSize(int column, int row) const;
    // The picture object of a visible cell (the one now shown), for finders and tests.
    eng::Image* imageAt(int column, int row) const;
    // Every displayed symbol at that opacity (the winning-line display dims and restores them).
    void setSymbolsAlpha(float alpha);
    // The visible cells' symbols, column by column, top to bottom.
    std::vector<eng::Group*> visibleSymbols() const;

  private:
    struct Slot {
        eng::NodeRef group;
        std::vector<eng::NodeRef> pictures; // index = symbol id (0 unused); made when first shown
        int shownId = 0;
        bool sticky = false;
    };
    struct Column {
        eng::NodeRef window; // the clipping container
        eng::NodeRef moving; // the group of symbols inside it
        std::vector<Slot> slots;
        float x = 0, y = 0, width = 0, spacing = 0;
    };
    const ReelSetModel* model() const;
    void show(Slot& slot, int id);

    const ScriptReels& m_reels;
    ReelSetViewOptions m_opts;
    eng::NodeRef m_root;
    std::vector<Column> m_columns;
};

} // namespace vm
