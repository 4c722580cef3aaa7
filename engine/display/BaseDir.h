#pragma once

namespace eng {

// Where a path is resolved: the read-only resources, or the player's documents folder.
enum class BaseDir { Resource, Documents };

} // namespace eng
