/*
 * Fetches http and https addresses on a worker thread and delivers the results on the thread that
 * calls OnInput. Start checks the address, bundles it with the current limits into a job and
 * submits it; the worker tries the host lookup first, opens libcurl once a job needs it, then
 * drives the transfers through one multi handle. Finished entries wait in a list guarded by mu
 * until OnInput moves them into the shared request state. The worker does not touch that state: it
 * holds a weak pointer and asks only whether it has expired.
 */
#include "engine/net/web.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/net/curl_library.h"
#include "engine/net/host_lookup.h"

namespace engine {

namespace {

// Only s is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The g format drops trailing zeros: 15.0 becomes "15 s" and 0.5 becomes "0.5 s".
std::string SecondsText(double s) { return fmt::format("{:g} s", s); }

}  // namespace

bool IsWebAddress(std::string_view url) {
    size_t rest = 0;
    if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else
        return false;
    if (rest >= url.size()) return false;
    char c = url[rest];
    if (c == '/' || c == '?' || c == '#') return false;  // no host
    for (char ch : url)
        if (static_cast<unsigned char>(ch) <= 0x20 || ch == 0x7f) return false;  // spaces, controls
    return true;
}

std::string AddressForLog(std::string_view url) {
    size_t cut = url.find_first_of("?#");
    std::string out(url.substr(0, cut));
    // Drop user:password@ from the authority.
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t hostStart = scheme + 3;
        size_t hostEnd = out.find('/', hostStart);
        // The search runs backwards from the end of the authority, so an '@' later in the path is
        // not taken for the end of the user part.
        size_t at = out.rfind('@', hostEnd == std::string::npos ? out.size() : hostEnd);
        if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
    }
    return out;
}

// Returns a reference to a shared constant until the request is done. A default-constructed handle
// has no state and gets the same constant, although done() is true for it.
const WebResult& WebRequest::result() const {
    static const WebResult none{false, 0, {}, "no result yet"};
    if (!state_ || !state_->done) return none;
    return state_->result;
}

// ---- the worker thread ----

struct WebService::Worker {
    // One request as handed to the worker. The limits are a copy, so a later SetSettings does not
    // change a request already submitted. The state is weak so that the job does not keep an
    // unwanted request alive.
    struct Job {
        uint64_t id;
        std::weak_ptr<WebRequest::State> state;
        std::string method, url, body, contentType;
        WebSettings limits;
    };
    // What the worker reports back for a job, with the method and address repeated for the log
    // line. An abandoned entry is still reported because OnInput has to lower its count of
    // requests in flight.
    struct Finished {
        uint64_t id;
        std::weak_ptr<WebRequest::State> state;
        std::string method, url;
        WebResult result;
        bool abandoned = false;
    };
    // A running transfer together with the memory libcurl points into: the post body, the header
    // list, the error buffer and the object itself as callback data. It is held by unique_ptr so
    // these addresses stay put when the active list grows. A null easy marks it as released and
    // ready to be erased.
    struct Transfer {
        Job job;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        std::string body;
        bool tooLarge = false;
        char errbuf[CURL_ERROR_SIZE] = {};
    };

    const CurlLibrary* curl = nullptr;  // set by the worker thread once the library is open
    CURLM* multi = nullptr;             // set with it, under mu
    bool unusable = false;              // the library could not be opened: every job fails; under mu
    std::thread thread;
    std::mutex mu;
    std::condition_variable wake;       // a job or stop, before the library is open
    std::deque<Job> submitted;          // guarded by mu
    std::vector<Finished> finished;     // guarded by mu
    // Atomic because Run and the host lookup read it without holding mu.
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Transfer>> active;  // worker thread only

    // The library is opened on the worker too: the main thread never waits for it to load.
    explicit Worker(std::string library) {
        // Started in the constructor body, when the members declared after thread, such as mu and
        // wake, already exist for the new thread to use.
        thread = std::thread([this, library = std::move(library)] {
            if (AwaitJobNeedingLibrary() && Open(library.c_str())) Run();
        });
    }
    ~Worker() {
        // Raised before mu is taken: a worker about to wait sees it in its condition, and one
        // already waiting gets the notification below. With the library open, the worker sleeps in
        // multi_poll instead, which multi_wakeup ends.
        stop = true;
        {
            std::lock_guard lock(mu);
            if (multi) curl->multi_wakeup(multi);
            wake.notify_all();
        }
        // The active list and the curl handles belong to the worker, so they are released only
        // after it has ended. Easy handles leave the multi handle before that is cleaned up.
        thread.join();
        for (auto& t : active) Release(*t);
        active.clear();
        if (multi) curl->multi_cleanup(multi);
    }

    static WebResult Unusable() { return WebResult{false, 0, {}, "the web client library could not be loaded"}; }

    // Until a job needs the library, jobs whose host does not resolve fail here in the library's own
    // words. False when stopping.
    bool AwaitJobNeedingLibrary() {
        std::unique_lock lock(mu);
        for (;;) {
            wake.wait(lock, [&] { return stop || !submitted.empty(); });
            if (stop) return false;
            Job job = std::move(submitted.front());
            submitted.pop_front();
            // The lookup may take up to the job's time limit. Without the unlock, Submit and
            // TakeFinished would block their caller for that long.
            lock.unlock();
            std::string host;
            HostLookup found = LookUpHost(job.url, job.limits.timeLimitSeconds, stop, &host);
            lock.lock();
            WebResult failed{false, 0, {}, {}};
            switch (found) {
                case HostLookup::Resolves:
                // The job goes back to the front, ahead of any submitted during the lookup, so Run
                // starts the jobs in the order they came.
                case HostLookup::NotChecked: submitted.push_front(std::move(job)); return true;
                case HostLookup::Stopped: return false;
                case HostLookup::Fails: failed.error = "Could not resolve host: " + host; break;
                case HostLookup::TimedOut: failed.error = "no answer within " + SecondsText(job.limits.timeLimitSeconds); break;
            }
            finished.push_back({job.id, job.state, job.method, job.url, std::move(failed)});
        }
    }

    // Runs under mu because Submit reads unusable and multi on another thread. On failure the
    // waiting jobs are failed in the same locked step that sets unusable, so a job submitted at
    // that moment is either in the queue and failed here or sees the flag and fails in Submit.
    bool Open(const char* library) {
        const CurlLibrary* lib = OpenCurl(library);
        std::lock_guard lock(mu);
        if (!lib) {
            unusable = true;
            for (Job& j : submitted) finished.push_back({j.id, j.state, j.method, j.url, Unusable()});
            submitted.clear();
            return false;
        }
        curl = lib;
        multi = curl->multi_init();
        curl->multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
        return true;
    }

    void Submit(Job job) {
        std::lock_guard lock(mu);
        // The worker thread has ended by now, so the failure is recorded here and delivered by the
        // next OnInput like any other.
        if (unusable) {
            finished.push_back({job.id, job.state, job.method, job.url, Unusable()});
            return;
        }
        submitted.push_back(std::move(job));
        if (multi)
            curl->multi_wakeup(multi);  // before that, the worker's first pass takes the job
        else
            wake.notify_one();
    }

    std::vector<Finished> TakeFinished() {
        std::lock_guard lock(mu);
        // Takes the whole list and leaves an empty one, so the lock is not held while results are
        // delivered.
        return std::exchange(finished, {});
    }

    // Called by libcurl for each piece of the reply. A body of exactly maxBodyBytes passes: with a
    // cap of 100 and 90 bytes held, a piece of 10 is appended and a piece of 11 aborts. tooLarge
    // lets Outcome tell this abort from other write errors.
    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t n = size * count;
        if (t->body.size() + n > t->job.limits.maxBodyBytes) {
            t->tooLarge = true;
            return 0;  // aborts the transfer with a write error
        }
        t->body.append(data, n);
        return n;
    }

    void Begin(Job job) {
        auto t = std::make_unique<Transfer>();
        t->job = std::move(job);
        CURL* e = curl->easy_init();
        // There is no easy handle to release here, so recording the failure is enough.
        if (!e) {
            Finish(*t, WebResult{false, 0, {}, "the web client could not start a transfer"});
            return;
        }
        t->easy = e;
        const WebSettings& lim = t->job.limits;
        curl->easy_setopt(e, CURLOPT_URL, t->job.url.c_str());
        // Run gets the Transfer back from a finished easy handle through this pointer.
        curl->easy_setopt(e, CURLOPT_PRIVATE, t.get());
        // Keeps libcurl from using signals for timeouts, which do not suit a process with several
        // threads.
        curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl->easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // With maxRedirects at 0 a 302 reply is not followed; it ends as a normal transfer and
        // Outcome reports "HTTP 302".
        curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, lim.maxRedirects > 0 ? 1L : 0L);
        // libcurl takes -1 as no limit, so negative settings are raised to 0.
        curl->easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(std::max(0, lim.maxRedirects)));
        // A timeout of 0 means none to libcurl, so the value is at least 1 ms: 15.0 s gives 15000,
        // and 0 s gives 1.
        curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(1.0, lim.timeLimitSeconds * 1000.0)));
        // Lets libcurl refuse a reply whose announced length is over the cap before its body is
        // read. OnBody covers replies that announce no length.
        curl->easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(lim.maxBodyBytes));
        curl->easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, &Worker::OnBody);
        curl->easy_setopt(e, CURLOPT_WRITEDATA, t.get());
        curl->easy_setopt(e, CURLOPT_ERRORBUFFER, t->errbuf);
        if (t->job.method == "POST") {
            curl->easy_setopt(e, CURLOPT_POST, 1L);
            // libcurl keeps this pointer without copying the data, so job.body must stay unchanged
            // until the handle is cleaned up. The size is set separately, so zero bytes in the
            // body are sent too.
            curl->easy_setopt(e, CURLOPT_POSTFIELDS, t->job.body.data());
            curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->job.body.size()));
            std::string ct = "Content-Type: " + t->job.contentType;
            t->headers = curl->slist_append(t->headers, ct.c_str());
            // A header name with nothing after the colon removes that header. Otherwise libcurl
            // may send "Expect: 100-continue" with larger bodies and pause for the server's
            // consent.
            t->headers = curl->slist_append(t->headers, "Expect:");
            curl->easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);
        }
        if (curl->multi_add_handle(multi, e) != CURLM_OK) {
            Finish(*t, WebResult{false, 0, {}, "the web client could not start a transfer"});
            Release(*t);
            return;
        }
        active.push_back(std::move(t));
    }

    // The header list is freed after the easy handle that refers to it. Fields are cleared, so a
    // second call does nothing.
    void Release(Transfer& t) {
        if (t.easy) {
            curl->multi_remove_handle(multi, t.easy);
            curl->easy_cleanup(t.easy);
            t.easy = nullptr;
        }
        if (t.headers) curl->slist_free_all(t.headers);
        t.headers = nullptr;
    }

    // Copies the job's fields rather than moving them, because the transfer is still used and
    // released afterwards.
    void Finish(Transfer& t, WebResult r, bool abandoned = false) {
        std::lock_guard lock(mu);
        finished.push_back({t.job.id, t.job.state, t.job.method, t.job.url, std::move(r), abandoned});
    }

    // A redirect was followed, or one was on offer when the transfer stopped.
    bool Redirected(Transfer& t) {
        long count = 0;
        char* next = nullptr;
        curl->easy_getinfo(t.easy, CURLINFO_REDIRECT_COUNT, &count);
        curl->easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &next);
        return count > 0 || next != nullptr;
    }

    // Must run before Release, since it queries the easy handle. The status is kept on failure
    // too: a reply cut off for its size can carry status 200 with ok false, so callers have to
    // test ok. The body is moved out only for a 2xx reply.
    WebResult Outcome(Transfer& t, CURLcode code) {
        WebResult r;
        long status = 0;
        curl->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        r.status = status;
        const WebSettings& lim = t.job.limits;
        if (code == CURLE_OK) {
            if (status >= 200 && status < 300) {
                r.ok = true;
                r.body = std::move(t.body);
            } else {
                r.error = fmt::format("HTTP {}", status);
            }
            return r;
        }
        // Comes first because an abort by OnBody reaches this point as a general write error,
        // whose own text would not name the size limit.
        if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
            r.error = fmt::format("body larger than {} bytes", lim.maxBodyBytes);
        else if (code == CURLE_OPERATION_TIMEDOUT)
            r.error = "no answer within " + SecondsText(lim.timeLimitSeconds);
        else if (code == CURLE_TOO_MANY_REDIRECTS)
            r.error = fmt::format("more than {} redirects", lim.maxRedirects);
        else if (code == CURLE_UNSUPPORTED_PROTOCOL && Redirected(t))
            r.error = "redirected to an address that is not http or https";
        else if (code == CURLE_UNSUPPORTED_PROTOCOL && std::string_view(t.errbuf).find("HTTP/0.9") != std::string_view::npos)
            r.error = "reply without an HTTP status line";
        else
            r.error = t.errbuf[0] ? std::string(t.errbuf) : std::string(curl->easy_strerror(code));
        return r;
    }

    // Each pass takes new jobs, lets libcurl work, reports finished transfers, drops unwanted ones
    // and then sleeps. Only the swap of the queue and the pushes in Finish hold mu, so submitting
    // is not held up by network work.
    void Run() {
        while (!stop) {
            std::deque<Job> jobs;
            {
                std::lock_guard lock(mu);
                jobs.swap(submitted);
            }
            for (auto& j : jobs) Begin(std::move(j));

            int running = 0;
            curl->multi_perform(multi, &running);
            int left = 0;
            while (CURLMsg* msg = curl->multi_info_read(multi, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
                // Read before Release, because msg is no longer valid once its handle is removed
                // from the multi handle.
                CURLcode code = msg->data.result;
                Finish(*t, Outcome(*t, code));
                Release(*t);
            }
            // Nobody waits for these any more: stop them.
            for (auto& t : active)
                if (t->easy && t->job.state.expired()) {
                    Finish(*t, WebResult{false, 0, {}, "abandoned"}, true);
                    Release(*t);
                }
            // Erased in one go after both loops, so the loop over active is not disturbed.
            std::erase_if(active, [](const std::unique_ptr<Transfer>& t) { return t->easy == nullptr; });
            if (stop) break;
            // Network activity or multi_wakeup ends the sleep early. The 50 ms limit bounds how
            // long an abandoned transfer goes unnoticed, as dropping a request wakes nobody.
            curl->multi_poll(multi, nullptr, 0, active.empty() ? 1000 : 50, nullptr);
        }
    }
};

// ---- the service ----

// The client library and its transfer thread start with the first request: a run that fetches
// nothing never pays for them.
WebService::WebService() : WebService(kCurlLibraryName) {}
WebService::WebService(std::string curlLibrary) : curlLibrary_(std::move(curlLibrary)) {}
// Defined here, where Worker is a complete type, as unique_ptr needs to delete it.
WebService::~WebService() = default;

WebRequest WebService::Get(const std::string& url) { return Start("GET", url, {}, {}); }

WebRequest WebService::Post(const std::string& url, std::string body, const std::string& contentType) {
    return Start("POST", url, std::move(body), contentType.empty() ? "application/octet-stream" : contentType);
}

WebRequest WebService::Start(std::string method, const std::string& url, std::string body, std::string contentType) {
    auto state = std::make_shared<WebRequest::State>();
    if (!IsWebAddress(url)) {
        LogWarning("web: {} refused: only http and https addresses are fetched ({})", method, AddressForLog(url));
        // Done before it is returned, so awaiting it does not suspend. It never reaches the worker
        // and is not counted in flight.
        state->done = true;
        state->result = WebResult{false, 0, {}, "not an http or https address"};
        return WebRequest(state);
    }
    Worker::Job job{nextId_++, state, std::move(method), url, std::move(body), std::move(contentType), settings_};
    if (!worker_) worker_ = std::make_unique<Worker>(curlLibrary_);
    worker_->Submit(std::move(job));
    ++inFlight_;
    return WebRequest(state);
}

// Includes transfers that have finished but await OnInput, and abandoned ones until the worker has
// reported them.
size_t WebService::pending() const { return inFlight_; }

void WebService::OnInput() {
    if (!worker_) return;
    for (auto& f : worker_->TakeFinished()) {
        // Counted down before the checks below, since every submitted job comes back once, wanted
        // or not.
        if (inFlight_ > 0) --inFlight_;
        if (f.abandoned) continue;
        auto state = f.state.lock();
        // The last handle may have gone after the worker finished the transfer; the result is then
        // dropped without a log line.
        if (!state) continue;
        if (!f.result.ok)
            LogWarning("web: {} {} failed: {}", f.method, AddressForLog(f.url), f.result.error);
        state->result = std::move(f.result);
        state->done = true;
    }
}

// ---- over the current engine ----

namespace Web {
namespace {
// Gives the caller a request that is already done, so a refusal is handled like any failed
// download.
WebRequest Refuse(const char* why) {
    LogWarning("web: request refused: {}", why);
    auto s = std::make_shared<WebRequest::State>();
    s->done = true;
    s->result = WebResult{false, 0, {}, why};
    return WebRequest(s);
}
}  // namespace

WebRequest Get(const std::string& url) {
    if (!Engine::HasCurrent()) return Refuse("no engine is running");
    WebService* web = FindService<WebService>();
    if (!web) return Refuse("no web service is installed");
    return web->Get(url);
}

WebRequest Post(const std::string& url, std::string body, const std::string& contentType) {
    if (!Engine::HasCurrent()) return Refuse("no engine is running");
    WebService* web = FindService<WebService>();
    if (!web) return Refuse("no web service is installed");
    return web->Post(url, std::move(body), contentType);
}
}  // namespace Web

}  // namespace engine
