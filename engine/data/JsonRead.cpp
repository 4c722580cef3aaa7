#include "engine/data/JsonRead.h"

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/data/JsonLimits.h"

namespace eng {
namespace {
using json = nlohmann::ordered_json;

// Builds the document as the parser reports it. Each open record keeps a hash index of its keys, so a
// key is placed in constant time instead of by a walk along the record.
class Builder : public nlohmann::json_sax<json> {
  public:
    explicit Builder(json& root) : m_root(root) {}

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t&) override { return put(v); }
    bool string(string_t& v) override { return put(std::move(v)); }
    bool binary(binary_t& v) override { return put(json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return open(json::value_t::object); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(json::value_t::array); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        auto& record = static_cast<Members&>(m_open.back().value->get_ref<json::object_t&>());
        auto [at, fresh] = m_open.back().keys.try_emplace(k, record.size());
        if (fresh) record.emplace_back(std::move(k), nullptr);
        m_member = &record[at->second].second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    // The record's own list, appended to without the look-up that its insertions make.
    using Members = json::object_t::Container;
    struct Open {
        json* value;
        std::unordered_map<std::string, std::size_t> keys; // records only
    };

    // Places a value where the parser is: the root, the next item of a list or the member just named.
    // Pointers to an open list's last item or a record's member stay valid: nothing is added to that
    // list or record until the value is complete.
    template <class V> json* place(V&& v) {
        if (m_open.empty()) {
            m_root = json(std::forward<V>(v));
            return &m_root;
        }
        json& top = *m_open.back().value;
        if (top.is_array()) {
            auto& list = top.get_ref<json::array_t&>();
            list.emplace_back(std::forward<V>(v));
            return &list.back();
        }
        *m_member = json(std::forward<V>(v));
        return m_member;
    }
    template <class V> bool put(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(json::value_t kind) {
        m_open.push_back({place(kind), {}});
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    json& m_root;
    std::vector<Open> m_open;
    json* m_member = nullptr;
};

} // namespace

json parseBoundedJson(std::string_view text) {
    if (!jsonWithinLimits(text)) return json(json::value_t::discarded);
    json root;
    Builder builder(root);
    if (!json::sax_parse(text, &builder)) return json(json::value_t::discarded);
    return root;
}

} // namespace eng
