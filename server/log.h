#pragma once
// The server's log: one line per request and a line for every refusal or storage failure. Lines go to
// a sink (standard error unless one is set), whole, from any thread.
#include <functional>
#include <mutex>
#include <string>

namespace vm::server {

class Log {
  public:
    using Sink = std::function<void(const std::string& line)>;
    Log();
    explicit Log(Sink sink) : m_sink(std::move(sink)) {}
    void line(const std::string& text);

  private:
    Sink m_sink;
    std::mutex m_mutex;
};

} // namespace vm::server
