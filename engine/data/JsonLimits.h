#pragma once
// Bounds on the shape of JSON that comes from outside (save files, server answers, launch data).
// Parsing copes with any depth, but copying, writing out and converting a parsed document go one call
// deeper per level, so a document nested some thousands of levels deep would overflow the stack long
// after it was read. Records keep their keys in order and find them by a walk along the list, so one
// record of a few hundred thousand keys takes minutes to read. Nothing the game writes or expects
// comes near either bound.
#include <string_view>

namespace eng {

constexpr int kMaxJsonNesting = 128;
constexpr int kMaxJsonRecordMembers = 10000;

// True when no list or record in `text` opens more than `maxDepth` levels deep and no record holds
// more than `maxMembers` entries. Brackets and commas inside strings do not count; text that is not
// JSON at all is left for the parser to refuse.
bool jsonWithinLimits(std::string_view text, int maxDepth = kMaxJsonNesting,
                      int maxMembers = kMaxJsonRecordMembers);

} // namespace eng
