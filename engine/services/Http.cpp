/*
 * Runs HTTP requests through libcurl, either on a worker thread or blocking in the caller. request
 * prepares a Transfer on the calling thread, queues it in incoming and wakes the worker; run
 * drives the queued transfers through one multi handle and puts the answers in done; pump then
 * runs the callbacks on the thread that calls it. The queues are shared under the mutex, while
 * nextId and callbacks have no lock, so request, cancel, pump and pending belong on one thread.
 * fetch uses the same prepare and finish without the queues.
 */
#include "engine/services/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/core/Log.h"

namespace eng {
namespace {

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool hasAllowedScheme(const std::string& url) {
    auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string_view scheme(url.data(), colon);
    return iequals(scheme, "http") || iequals(scheme, "https");
}

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// One request in flight: the curl handle and everything it writes into.
struct Transfer {
    HttpRequestId id = 0;
    HttpRequest request;
    // curl keeps pointers to this object and its buffers, so it must stay at one address while the
    // handle lives; the queues therefore move a unique_ptr, not the Transfer.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    HttpResponse response;
    size_t cap = Http::kDefaultMaxResponseBytes;
    bool overCap = false;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        // The handle goes first because it still refers to the header list. By then it must have
        // been removed from the multi handle.
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    // With a cap of 100 and 90 bytes held, a chunk of 10 is taken and one of 11 stops the
    // transfer.
    if (t->response.body.size() + n > t->cap) {
        t->overCap = true;
        return 0; // ends the transfer with a write error
    }
    t->response.body.append(data, n);
    return n;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
        // A new status line (after a redirect or an interim answer): only the last answer's headers count.
        t->response.headers.clear();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
        // Split at the first colon, so a value may hold colons itself; trim takes off the line's
        // ending CR LF. The blank line that closes the headers has no colon and is skipped.
        t->response.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return n;
}

// Sets up the easy handle; false (with the response's error set) when the request cannot be made.
bool prepare(Transfer& t) {
    if (!hasAllowedScheme(t.request.url)) {
        t.response.error = "refused address (only http and https): " + t.request.url;
        return false;
    }
    t.easy = curl_easy_init();
    if (!t.easy) {
        t.response.error = "could not start a request";
        return false;
    }
    CURL* e = t.easy;
    curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // curl takes a timeout of 0 as no limit, so zero and negative values become 1 ms.
    long timeout = std::max(1, t.request.timeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, timeout);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, timeout);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errorBuffer);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");

    const std::string& method = t.request.method.empty() ? std::string("GET") : t.request.method;
    if (iequals(method, "GET") && t.request.body.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (iequals(method, "HEAD")) {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        // A GET with a body lands here too: the body makes curl build a POST, and the custom
        // method below puts "GET" back on the request line.
        if (!t.request.body.empty() || iequals(method, "POST") || iequals(method, "PUT")) {
            // The size must be set before COPYPOSTFIELDS, which copies that many bytes; without it
            // the copy would stop at the first zero byte.
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
            curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, t.request.body.c_str());
        }
        if (!iequals(method, "POST")) curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    // No "Expect: 100-continue" round trip for larger bodies: it only adds a wait.
    t.headerList = curl_slist_append(t.headerList, "Expect:");
    for (const auto& [name, value] : t.request.headers) {
        if (name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            Log::warning("http: dropped a header with a line break or colon in its name: " + name);
            continue;
        }
        t.headerList = curl_slist_append(t.headerList, (name + ": " + value).c_str());
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headerList);
    return true;
}

// Turns curl's outcome into the answer the game sees.
void finish(Transfer& t, CURLcode code) {
    // A completed exchange counts as success whatever its status: a 404 keeps its status, headers
    // and body.
    if (code == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        t.response.status = static_cast<int>(status);
        return;
    }
    t.response.status = 0;
    t.response.timedOut = code == CURLE_OPERATION_TIMEDOUT && !t.overCap;
    // A half-received answer is dropped, so a failure carries status 0 and an error text without
    // body or headers.
    t.response.body.clear();
    t.response.headers.clear();
    std::string detail =
        t.errorBuffer[0] ? std::string(t.errorBuffer) : std::string(curl_easy_strerror(code));
    // Tested first, because curl reports a stop by onBody only as a write error.
    if (t.overCap || code == CURLE_FILESIZE_EXCEEDED)
        t.response.error = "answer larger than " + std::to_string(t.cap) + " bytes";
    else if (code == CURLE_OPERATION_TIMEDOUT)
        t.response.error = "timed out after " + std::to_string(t.request.timeoutMs) + " ms (" + detail + ")";
    else if (code == CURLE_COULDNT_CONNECT)
        t.response.error = "could not connect (" + detail + ")";
    else if (code == CURLE_COULDNT_RESOLVE_HOST)
        t.response.error = "unknown host (" + detail + ")";
    else
        t.response.error = detail.empty() ? "request failed" : detail;
}

} // namespace

std::string HttpResponse::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

struct Http::Impl {
    // Each Transfer made by request or fetch copies the cap, so a change applies to later requests
    // only.
    std::atomic<size_t> cap{kDefaultMaxResponseBytes};
    HttpRequestId nextId = 1;
    // Game thread only.
    std::unordered_map<HttpRequestId, Callback> callbacks;

    // Shared with the worker, under `mutex`.
    std::mutex mutex;
    std::deque<std::unique_ptr<Transfer>> incoming;
    std::vector<HttpRequestId> cancels;
    std::vector<std::pair<HttpRequestId, HttpResponse>> done;
    bool stop = false;

    CURLM* multi = nullptr;
    std::thread worker;

    void run();
};

void Http::Impl::run() {
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> active;
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (stop) break;
            while (!incoming.empty()) {
                auto t = std::move(incoming.front());
                incoming.pop_front();
                curl_multi_add_handle(multi, t->easy);
                active.emplace(t->easy, std::move(t));
            }
            for (HttpRequestId id : cancels) {
                for (auto it = active.begin(); it != active.end(); ++it) {
                    if (it->second->id == id) {
                        // Removed before the erase, which destroys the Transfer and its handle;
                        // the break is needed because the erase invalidates the iterator.
                        curl_multi_remove_handle(multi, it->first);
                        active.erase(it);
                        break;
                    }
                }
            }
            cancels.clear();
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            auto it = active.find(msg->easy_handle);
            if (it == active.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            active.erase(it);
            // The result is read before curl_multi_remove_handle, after which msg is no longer
            // valid.
            finish(*t, msg->data.result);
            curl_multi_remove_handle(multi, t->easy);
            std::lock_guard lock(mutex);
            done.emplace_back(t->id, std::move(t->response));
        }
        // Sleeps outside the lock for up to a second, or until network activity or
        // curl_multi_wakeup. A wakeup sent just before the poll is remembered, so a request queued
        // in that gap does not wait.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Transfers still running at the stop get no answer; they leave the multi handle before active
    // destroys them.
    for (auto& [easy, t] : active)
        curl_multi_remove_handle(multi, easy);
}

Http::Http() : m_impl(std::make_unique<Impl>()) {
    globalInit();
    m_impl->multi = curl_multi_init();
    m_impl->worker = std::thread([impl = m_impl.get()] { impl->run(); });
}

Http::~Http() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stop = true;
    }
    curl_multi_wakeup(m_impl->multi);
    // After the join the worker no longer touches the queues, so clearing incoming needs no lock,
    // and the multi handle is freed last.
    m_impl->worker.join();
    m_impl->incoming.clear();
    curl_multi_cleanup(m_impl->multi);
}

HttpRequestId Http::request(HttpRequest request, Callback onDone) {
    HttpRequestId id = m_impl->nextId++;
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->request = std::move(request);
    t->cap = m_impl->cap.load();
    m_impl->callbacks.emplace(id, std::move(onDone));
    // A request that could not be prepared is answered through done as well, so its callback runs
    // from a later pump, never inside request.
    bool ok = prepare(*t);
    {
        std::lock_guard lock(m_impl->mutex);
        if (ok)
            m_impl->incoming.push_back(std::move(t));
        else
            m_impl->done.emplace_back(id, std::move(t->response));
    }
    if (ok) curl_multi_wakeup(m_impl->multi);
    return id;
}

void Http::cancel(HttpRequestId id) {
    // Losing the callback is what cancels: pump drops an answer whose id is gone, even one already
    // in done. The steps below only stop the remaining work.
    if (m_impl->callbacks.erase(id) == 0) return;
    {
        std::lock_guard lock(m_impl->mutex);
        auto& q = m_impl->incoming;
        q.erase(std::remove_if(q.begin(), q.end(), [id](const auto& t) { return t->id == id; }), q.end());
        m_impl->cancels.push_back(id);
    }
    curl_multi_wakeup(m_impl->multi);
}

void Http::pump() {
    std::vector<std::pair<HttpRequestId, HttpResponse>> ready;
    {
        std::lock_guard lock(m_impl->mutex);
        // Swapped out so the callbacks run without the lock. Answers that arrive meanwhile wait
        // for the next pump.
        ready.swap(m_impl->done);
    }
    for (auto& [id, response] : ready) {
        auto it = m_impl->callbacks.find(id);
        if (it == m_impl->callbacks.end()) continue; // cancelled
        // Taken out of the map before the call, because the callback may call request, and the
        // insertion could invalidate the iterator.
        Callback cb = std::move(it->second);
        m_impl->callbacks.erase(it);
        if (!cb) continue;
        try {
            cb(response);
        } catch (const std::exception& ex) {
            Log::error(std::string("http: an answer's handler failed: ") + ex.what());
        } catch (...) {
            Log::error("http: an answer's handler failed");
        }
    }
}

// Counts finished requests too until pump hands them over.
size_t Http::pending() const { return m_impl->callbacks.size(); }

HttpResponse Http::get(const std::string& url, int timeoutMs, const HttpHeaders& headers) {
    HttpRequest r;
    r.url = url;
    r.timeoutMs = timeoutMs;
    r.headers = headers;
    return fetch(r);
}

HttpResponse Http::fetch(const HttpRequest& request) {
    Transfer t;
    t.request = request;
    t.cap = m_impl->cap.load();
    if (!prepare(t)) return t.response;
    // Blocks until the transfer ends, so t can live on the stack and the worker is not involved.
    finish(t, curl_easy_perform(t.easy));
    return std::move(t.response);
}

// 0 becomes 1, since curl takes a file size limit of 0 as no limit.
void Http::setMaxResponseBytes(size_t bytes) { m_impl->cap = std::max<size_t>(1, bytes); }
size_t Http::maxResponseBytes() const { return m_impl->cap.load(); }

} // namespace eng
