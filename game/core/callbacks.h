#pragma once
// The game's small callback tools, one of each:
//   Completion  a continuation that runs at most once however many paths reach it (an overlay closed
//               by its button and by the back key, a timer racing a tap); copies share the one run.
//   AliveToken  held by a module whose callbacks (timers, tweens, flights) may outlive it; guard()
//               wraps a function so that it does nothing once the owner is gone.
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace vm {

class Completion {
  public:
    Completion() = default;
    Completion(std::function<void()> fn) {
        if (fn) m_fn = std::make_shared<std::function<void()>>(std::move(fn));
    }
    // Runs the continuation the first time; later calls, and calls on an empty one, do nothing.
    void operator()() const {
        if (!m_fn || !*m_fn) return;
        auto fn = std::move(*m_fn);
        *m_fn = nullptr;
        fn();
    }
    bool pending() const { return m_fn && *m_fn; }
    explicit operator bool() const { return pending(); }

  private:
    std::shared_ptr<std::function<void()>> m_fn;
};

class AliveToken {
  public:
    AliveToken() : m_token(std::make_shared<char>(0)) {}
    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;

    // A function that runs `fn` only while the owner of this token lives.
    template <class... Args>
    std::function<void(Args...)> guard(std::type_identity_t<std::function<void(Args...)>> fn) const {
        std::weak_ptr<char> alive = m_token;
        return [alive, fn = std::move(fn)](Args... args) {
            if (!alive.expired() && fn) fn(std::forward<Args>(args)...);
        };
    }
    std::function<void()> guard(std::function<void()> fn) const { return guard<>(std::move(fn)); }
    // For callers that check by hand (a callback that must also clean up when the owner is gone).
    std::weak_ptr<const void> watch() const { return m_token; }

  private:
    std::shared_ptr<char> m_token;
};

} // namespace vm
