#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

class Assets;
class DisplayObject;
class Sprite;

// What the display objects of one stage share: the assets their pictures and fonts come from, the objects
// removed this frame (freed at its end), the live sprites the frame loop advances and the change counter
// an idle window watches. The stage owns it; an object reaches it once it hangs in the stage's tree, so
// two stages (two engines in one process) share nothing.
class DisplayContext {
  public:
    DisplayContext() = default;
    ~DisplayContext();
    DisplayContext(const DisplayContext&) = delete;
    DisplayContext& operator=(const DisplayContext&) = delete;

    Assets* assets() const { return m_assets; }
    void setAssets(Assets* assets) { m_assets = assets; }

    // Monotonic counter that every visible change bumps; the window backend redraws only when it moves.
    uint64_t changeCounter() const { return m_changes.load(std::memory_order_relaxed); }
    void markChanged() { m_changes.fetch_add(1, std::memory_order_relaxed); }

    // Keeps a removed object (its weak handles already null) until collectGraveyard().
    void bury(std::unique_ptr<DisplayObject> obj);
    // Frees everything removed since the last call. The frame loop calls it once per frame.
    void collectGraveyard();
    size_t buriedCount() const { return m_graveyard.size(); }

    void addSprite(Sprite* sprite);
    void removeSprite(Sprite* sprite);
    size_t spriteCount() const { return m_sprites.size(); }
    // Moves every playing sprite that hangs from the stage to the frame due at nowMs.
    void updateSprites(double nowMs);

    // The context objects made inside one Group::add start in: the adding group's, so a group that builds
    // its children in its constructor (and measures them there) finds pictures and fonts before it is
    // inserted. Only set for the length of the add; nothing outlives it.
    class Building {
      public:
        explicit Building(DisplayContext* context);
        ~Building();
        Building(const Building&) = delete;
        Building& operator=(const Building&) = delete;
        static DisplayContext* current();

      private:
        DisplayContext* m_previous;
    };

  private:
    Assets* m_assets = nullptr;
    std::atomic<uint64_t> m_changes{1};
    std::vector<std::unique_ptr<DisplayObject>> m_graveyard;
    std::vector<Sprite*> m_sprites;
};

} // namespace eng
