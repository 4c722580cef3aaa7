#pragma once
// HTTP client. Asynchronous requests run on one worker thread and are answered on the game thread at the
// next pump(), which the frame loop calls once a frame; nothing of the game ever runs on the worker. A
// blocking GET serves the few calls that must wait (start-up, restore). Every failure (refused, timeout,
// name lookup, answer over the size cap, bad address) is an answer with status 0 and an error text, never
// an exception. Only http:// and https:// addresses are fetched.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string method = "GET"; // GET, POST, PUT, DELETE, ... sent as given
    std::string url;
    HttpHeaders headers;
    std::string body;     // sent for any method when not empty
    int timeoutMs = 3000; // whole request, connecting included
};

struct HttpResponse {
    int status = 0;      // the server's status; 0 when no answer came
    std::string error;   // empty when an answer came (whatever its status)
    HttpHeaders headers; // names as the server sent them
    std::string body;
    bool timedOut = false; // no answer within the request's timeoutMs

    bool failed() const { return !error.empty(); }
    // Case-insensitive header lookup; "" when absent.
    std::string header(std::string_view name) const;
};

using HttpRequestId = uint64_t;

class Http {
  public:
    static constexpr size_t kDefaultMaxResponseBytes = 1 << 20;

    Http();
    // Cancels every pending request; no callback runs after this.
    ~Http();
    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;

    using Callback = std::function<void(const HttpResponse&)>;
    // Starts a request; onDone runs on the game thread inside a later pump() (never inside request(),
    // even when the address is refused at once). Returns an id for cancel().
    HttpRequestId request(HttpRequest request, Callback onDone);
    // The callback of a cancelled request never runs. Unknown or finished ids are ignored.
    void cancel(HttpRequestId id);
    // Delivers every finished answer, in the order they finished. Callbacks may start new requests.
    void pump();
    // Requests started and not yet delivered (cancelled ones excluded).
    size_t pending() const;

    // Blocking GET on the calling thread, at most timeoutMs.
    HttpResponse get(const std::string& url, int timeoutMs = 3000, const HttpHeaders& headers = {});
    // Blocking request of any method.
    HttpResponse fetch(const HttpRequest& request);

    // Bodies longer than this end the transfer with an error answer. Applies to requests started later.
    void setMaxResponseBytes(size_t bytes);
    size_t maxResponseBytes() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace eng
