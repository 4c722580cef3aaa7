#pragma once
// Finds display objects on the stage the way a player sees them: visible, topmost first.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Geometry.h"

namespace eng {

class Stage;
class DisplayObject;

// Every effectively visible object on the stage that matches, topmost (drawn last) first.
std::vector<DisplayObject*> findVisible(Stage& stage, const std::function<bool(const DisplayObject&)>& match);
// The topmost visible object drawn from that resource path (DisplayObject::sourcePath), or nullptr.
DisplayObject* findByImage(Stage& stage, const std::string& path);
// The topmost visible object showing exactly that text (DisplayObject::shownText), or nullptr.
DisplayObject* findByText(Stage& stage, const std::string& text);
// The topmost visible object with that name (DisplayObject::name), or nullptr.
DisplayObject* findByName(Stage& stage, const std::string& name);
// The centre of the object's bounds on screen, where a script taps it.
Vec2 centreOf(const DisplayObject& obj);

} // namespace eng
