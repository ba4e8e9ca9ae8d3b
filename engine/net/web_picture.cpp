/*
 * Turns a picture address into a texture in two stages: a download through the web service, then
 * decoding on a separate thread. Fetch starts the download and files it in downloading_. Each
 * OnInput call passes finished downloads to the worker and publishes the pictures it has decoded.
 * Requests are tracked through weak pointers, so work for a request that nobody holds is dropped
 * at the next stage. The request state is written on the calling side, not by the decoding thread.
 */
#include "engine/net/web_picture.h"

#include <stb_image.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/core/log.h"
#include "engine/net/web.h"

namespace engine {

namespace {

bool StartsWith(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }

// Builds a state that is done from the start, for requests refused before any download.
std::shared_ptr<PictureRequest::State> Failed(std::string why) {
    auto s = std::make_shared<PictureRequest::State>();
    s->done = true;
    s->result.error = std::move(why);
    return s;
}

}  // namespace

// Returns either pixels or a text in error, and callers tell the two apart by whether error is
// empty.
DecodedPicture DecodePicture(std::string_view bytes, int maxSide) {
    DecodedPicture out;
    // Only the two formats the publisher's files use; stb would also take GIF, BMP, PSD and more.
    const bool png = StartsWith(bytes, "\x89PNG\r\n\x1a\n");
    const bool jpeg = StartsWith(bytes, "\xff\xd8\xff");
    if (!png && !jpeg) {
        out.error = bytes.empty() ? "empty body" : "not a PNG or JPEG picture";
        return out;
    }
    // stb takes the length as an int, so a larger size would not survive the conversion below.
    if (bytes.size() > size_t(INT32_MAX)) {
        out.error = "body too large to decode";
        return out;
    }
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int len = int(bytes.size());
    int w = 0, h = 0, n = 0;
    // Reads only the dimensions, so an oversized picture is turned down before memory for its
    // pixels is allocated.
    if (!stbi_info_from_memory(data, len, &w, &h, &n)) {
        out.error = std::string("broken picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return out;
    }
    if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
        out.error = fmt::format("picture of {}x{} pixels is over the {}x{} limit", w, h, maxSide, maxSide);
        return out;
    }
    // The final 4 asks for RGBA whatever the file holds, while n still receives the file's own
    // channel count. The copy below therefore uses 4, not n: 2x3 pixels take 24 bytes.
    stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
    if (!px) {
        out.error = std::string("broken picture: ") + (stbi_failure_reason() ? stbi_failure_reason() : "unknown");
        return out;
    }
    out.width = w;
    out.height = h;
    out.rgba.assign(px, px + size_t(w) * size_t(h) * 4);
    stbi_image_free(px);
    return out;
}

const PictureResult& PictureRequest::result() const {
    static const PictureResult none{false, nullptr, "no result yet"};
    if (!state_ || !state_->done) return none;
    return state_->result;
}

// ---- the decoding thread ----

struct WebPicture::Waiting {
    // Weak, so that the caller's handles alone decide whether the picture is still wanted.
    std::weak_ptr<PictureRequest::State> state;
    std::string url;
    // Keeps the transfer alive; destroying the entry lets it go.
    WebRequest download;
};

struct WebPicture::Worker {
    struct Job {
        std::weak_ptr<PictureRequest::State> state;
        std::string url, body;
    };
    struct Done {
        std::weak_ptr<PictureRequest::State> state;
        std::string url;
        DecodedPicture picture;
    };

    std::mutex mu;
    std::condition_variable wake;
    std::deque<Job> jobs;    // guarded by mu
    std::vector<Done> done;  // guarded by mu
    bool stop = false;       // guarded by mu
    // Declared last because members are initialised in this order: the thread starts in the
    // constructor's initialiser list and uses mu, wake and the queues at once.
    std::thread thread;

    Worker() : thread([this] { Run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mu);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }
    void Submit(Job j) {
        {
            std::lock_guard lock(mu);
            jobs.push_back(std::move(j));
        }
        wake.notify_one();
    }
    std::vector<Done> Take() {
        std::lock_guard lock(mu);
        return std::exchange(done, {});
    }
    void Run() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mu);
                wake.wait(lock, [&] { return stop || !jobs.empty(); });
                // Tested before the queue, so jobs still waiting at shutdown are dropped. A decode
                // already running is finished first, and the destructor waits for it.
                if (stop) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            // An entry is reported even when decoding is skipped, because OnInput lowers decoding_
            // once for each one.
            Done d{job.state, job.url, {}};
            if (!job.state.expired()) d.picture = DecodePicture(job.body, kMaxSide);  // nobody waits: skip
            std::lock_guard lock(mu);
            done.push_back(std::move(d));
        }
    }
};

// ---- the service ----

WebPicture::WebPicture() = default;  // the decoding thread starts with the first download
// Defined here, where Waiting and Worker are complete types that can be deleted.
WebPicture::~WebPicture() = default;

PictureRequest WebPicture::Get(const std::string& url) {
    if (!Engine::HasCurrent()) {
        LogWarning("picture {} refused: no engine is running", AddressForLog(url));
        return PictureRequest(Failed("no engine is running"));
    }
    Engine& e = Engine::Current();
    WebPicture* pictures = e.FindService<WebPicture>();
    if (!pictures) {
        LogWarning("picture {} refused: no picture service is installed", AddressForLog(url));
        return PictureRequest(Failed("no picture service is installed"));
    }
    return pictures->Fetch(e, url);
}

PictureRequest WebPicture::Fetch(Engine& engine, const std::string& url) {
    auto state = std::make_shared<PictureRequest::State>();
    auto w = std::make_unique<Waiting>();
    w->state = state;
    w->url = url;
    WebService* web = engine.FindService<WebService>();
    if (!web) LogMissingService("WebService", "WebPicture");
    // Without a service found here, Web::Get returns a refused request if it finds none either,
    // and OnInput then passes that failure on like any other.
    w->download = web ? web->Get(url) : Web::Get(url);
    downloading_.push_back(std::move(w));
    return PictureRequest(state);
}

// A picture counts in one stage at a time: OnInput drops it from downloading_ in the same call
// that adds it to decoding_.
size_t WebPicture::pending() const { return downloading_.size() + decoding_; }

void WebPicture::OnInput() {
    for (auto& w : downloading_) {
        if (w->state.expired()) {  // nobody waits: dropping the handle abandons the transfer
            w.reset();
            continue;
        }
        if (!w->download.done()) continue;
        // Refers into the state held by w->download, so it must not be used after w.reset().
        const WebResult& r = w->download.result();
        auto state = w->state.lock();
        if (state && !r.ok) {
            // The web client has logged the address and the reason.
            state->done = true;
            state->result.error = r.error;
        } else if (state) {
            if (!worker_) worker_ = std::make_unique<Worker>();
            // The body is copied, as result() gives only const access.
            worker_->Submit({w->state, w->url, r.body});
            ++decoding_;
        }
        w.reset();
    }
    // Finished entries were only set to null in the loop, which keeps its iteration valid; they
    // are removed here.
    std::erase(downloading_, nullptr);

    if (!worker_) return;
    for (auto& d : worker_->Take()) {
        // Comes before the check for a lost request, so that pending() falls for unwanted pictures
        // too.
        if (decoding_ > 0) --decoding_;
        auto state = d.state.lock();
        if (!state) continue;
        state->done = true;
        if (!d.picture.error.empty()) {
            LogWarning("picture {} refused: {}", AddressForLog(d.url), d.picture.error);
            state->result.error = d.picture.error;
            continue;
        }
        auto tex = std::make_shared<Texture>();
        tex->width = d.picture.width;
        tex->height = d.picture.height;
        tex->pixels = std::move(d.picture.rgba);
        tex->version = 1;
        state->result.ok = true;
        state->result.texture = std::move(tex);
    }
}

}  // namespace engine
