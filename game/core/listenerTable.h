#pragma once
// Dispatch of a bus listener through a table from intent (and, where the listener uses one, the
// event's `field` or `type`) to a member function. Each listener declares its table once, next to the
// constants of its header:
//
//   const ListenerTable<CoreHud>& table() {
//       static const ListenerTable<CoreHud> t{
//           {hud::kCreate, &CoreHud::onCreate},
//           {hud::kUpdate, hud::kScore, &CoreHud::onUpdateScore},
//           ...};
//       return t;
//   }
//   Value CoreHud::hudListener(const Event& e) { return table().dispatch(*this, e); }
//
// A row with a qualifier matches the event's `field` first, then its `type`; a row without one matches
// any. Intents nobody handles answer nil, as an unregistered listener does.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "game/core/eventBus.h"
#include "game/core/value.h"

namespace vm {

template <class Owner> class ListenerTable {
  public:
    using Handler = Value (Owner::*)(const Event&);
    struct Row {
        Row(std::string_view intent, Handler h) : intent(intent), handler(h) {}
        Row(std::string_view intent, std::string_view qualifier, Handler h)
            : intent(intent), qualifier(qualifier), handler(h) {}
        std::string intent;
        std::string qualifier; // empty: any field and type
        Handler handler;
    };

    ListenerTable(std::initializer_list<Row> rows) : m_rows(rows) {}

    Value dispatch(Owner& owner, const Event& e) const {
        if (const Row* r = find(e)) return (owner.*(r->handler))(e);
        return {};
    }
    bool handles(const Event& e) const { return find(e) != nullptr; }

  private:
    const Row* find(const Event& e) const {
        const Row* any = nullptr;
        for (const Row& r : m_rows) {
            if (r.intent != e.intent) continue;
            if (r.qualifier.empty()) {
                if (!any) any = &r;
            } else if (r.qualifier == e.field || r.qualifier == e.type) {
                return &r;
            }
        }
        return any;
    }
    std::vector<Row> m_rows;
};

} // namespace vm
