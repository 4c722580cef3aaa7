/*
 * Scans the raw text once, ahead of parsing, and tracks open brackets in a vector rather than by
 * recursion, so deep nesting costs no call stack.
 */
#include "engine/data/JsonLimits.h"

#include <vector>

namespace eng {

bool jsonWithinLimits(std::string_view text, int maxDepth, int maxMembers) {
    struct Open {
        bool record;
        int members;
    };
    std::vector<Open> open;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (static_cast<int>(open.size()) >= maxDepth) return false;
            // The count starts at 1 because commas only separate entries: {"a":1,"b":2} has one
            // comma and counts 2. An empty record counts 1 as well.
            open.push_back({c == '{', 1});
        } else if ((c == ']' || c == '}') && !open.empty()) {
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back().record) {
            if (++open.back().members > maxMembers) return false;
        }
    }
    return true;
}

} // namespace eng
