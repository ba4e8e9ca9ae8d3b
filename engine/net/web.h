#pragma once
// Web downloads and uploads: libcurl multi (opened on the first request) on one worker thread, results handed to the main thread.
//
//   engine::Routine Load() {
//       engine::WebResult res = co_await engine::Web::Get(url);
//       if (!res.ok) { engine::LogWarning("ERROR: {}", res.error); co_return; }
//       ...
//   }
//
// Every request is limited to http/https addresses, a body size cap, a time limit and a few
// redirects that stay within http/https. A failed request carries no body: an error page or a
// truncated download is never handed on as if it were the document.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/coroutine.h"
#include "engine/core/engine.h"

namespace engine {

struct WebResult {
    bool ok = false;     // transfer finished and the server answered 2xx
    long status = 0;     // HTTP status, 0 when no answer arrived
    std::string body;    // empty unless ok
    std::string error;   // why it failed, empty when ok
};

struct WebSettings {
    size_t maxBodyBytes = 2 * 1024 * 1024;
    double timeLimitSeconds = 15.0;  // whole transfer, connection included
    int maxRedirects = 3;
};

// True for absolute http:// and https:// addresses (scheme case-insensitive) with a host.
bool IsWebAddress(std::string_view url);
// The address without its query and fragment, for log lines (queries may carry tokens).
std::string AddressForLog(std::string_view url);

// A request in flight. Copies share the same request; the result arrives on the main thread
// at the start of a frame. When every handle is gone the transfer is abandoned.
class WebRequest {
public:
    struct State {
        bool done = false;
        WebResult result;
    };

    WebRequest() = default;
    explicit WebRequest(std::shared_ptr<State> s) : state_(std::move(s)) {}

    bool valid() const { return state_ != nullptr; }
    bool done() const { return !state_ || state_->done; }
    // The result once done(); an empty failed result before that.
    const WebResult& result() const;

    // Awaitable from a component's sequence: resumes in the frame the result arrives.
    bool await_ready() const noexcept { return done(); }
    void await_suspend(Routine::Handle h) const {
        auto s = state_;
        h.promise().kind = WaitKind::Until;
        h.promise().until = [s] { return !s || s->done; };
    }
    WebResult await_resume() const { return result(); }

private:
    std::shared_ptr<State> state_;
};

// The web client of one engine, installed with the other services at start-up.
class WebService final : public EngineService {
public:
    WebService();
    explicit WebService(std::string curlLibrary);  // the client library's file name (tests)
    ~WebService() override;
    WebService(const WebService&) = delete;
    WebService& operator=(const WebService&) = delete;

    WebRequest Get(const std::string& url);
    WebRequest Post(const std::string& url, std::string body, const std::string& contentType);

    // Limits for requests started from now on.
    void SetSettings(const WebSettings& s) { settings_ = s; }
    const WebSettings& settings() const { return settings_; }

    // Requests started and not yet delivered.
    size_t pending() const;

    void OnInput() override;  // hands finished transfers to their requests

private:
    struct Worker;
    WebRequest Start(std::string method, const std::string& url, std::string body, std::string contentType);

    std::string curlLibrary_;
    WebSettings settings_;
    std::unique_ptr<Worker> worker_;
    uint64_t nextId_ = 1;
    size_t inFlight_ = 0;
};

// The game's vocabulary over the current engine's web client.
namespace Web {
WebRequest Get(const std::string& url);
WebRequest Post(const std::string& url, std::string body, const std::string& contentType);
}  // namespace Web

}  // namespace engine
