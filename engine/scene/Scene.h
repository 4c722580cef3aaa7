#pragma once
#include <string>

#include "engine/display/Group.h"
#include "engine/scene/Values.h"

namespace eng {

class SceneManager;
class Scene;

enum class Phase { Will, Did };

// What a scene's handler is told.
struct SceneEvent {
    Phase phase = Phase::Will;      // show and hide: before the change moves (Will), once it has ended (Did)
    const Values* params = nullptr; // the change's params for create and show; empty for hide and destroy
    Scene* parent = nullptr;        // for an overlay: the scene it lies above
    const Values& p() const { return *params; }
};

// A screen of the game. The manager makes it through the factory it was registered with, gives it a view
// (a group placed in the stage's scene layer) and calls the four handlers:
//   create   once per view, before it is first shown (again only after the view was removed);
//   show     Will when a change to it starts, Did when it has ended;
//   hide     Will when a change away from it starts, Did when it has ended (the view is then kept, not
//   drawn); destroy  when the view is removed (removeScene, or an overlay hidden), just before the view is
//   freed.
// The manager owns the view's position, scale, alpha and visibility during changes; a scene builds inside
// it. Scene changes asked for in a handler are queued and run after the handler returns.
class Scene {
  public:
    Scene() = default;
    virtual ~Scene() = default;
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& name() const { return m_name; }
    // The view; only between create and destroy.
    Group& view() const { return *m_view.as<Group>(); }
    bool hasView() const { return static_cast<bool>(m_view); }
    SceneManager& manager() const { return *m_manager; }

    virtual void create(const SceneEvent&) {}
    virtual void show(const SceneEvent&) {}
    virtual void hide(const SceneEvent&) {}
    virtual void destroy(const SceneEvent&) {}

  private:
    friend class SceneManager;
    std::string m_name;
    NodeRef m_view;
    SceneManager* m_manager = nullptr;
    bool m_created = false; // create ran for the current view
};

} // namespace eng
