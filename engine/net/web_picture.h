#pragma once
// Pictures from the web: the body arrives through the web client, PNG or JPEG is decoded on a
// worker thread, and the finished texture is handed over at the start of a frame on the main
// thread (the renderer uploads it at its next draw).
//
//   engine::PictureResult pic = co_await engine::WebPicture::Get(url);
//   if (!pic.ok) co_return;  // already logged: one line naming the address and the reason
//
// Refused, with one log line each: any failure of the web client (its scheme, size and time limits
// hold), a body that is not a PNG or JPEG picture, and a picture wider or taller than kMaxSide.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace engine {

struct PictureResult {
    bool ok = false;
    std::shared_ptr<Texture> texture;  // null unless ok
    std::string error;                 // why it failed, empty when ok
};

// What a decoded body holds: a picture, or the reason there is none. Pure and thread-safe.
struct DecodedPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // top row first
    std::string error;          // empty when decoded
};
DecodedPicture DecodePicture(std::string_view bytes, int maxSide);

class PictureRequest {
public:
    struct State {
        bool done = false;
        PictureResult result;
    };
    PictureRequest() = default;
    explicit PictureRequest(std::shared_ptr<State> s) : state_(std::move(s)) {}

    bool done() const { return !state_ || state_->done; }
    const PictureResult& result() const;

    bool await_ready() const noexcept { return done(); }
    void await_suspend(Routine::Handle h) const {
        auto s = state_;
        h.promise().kind = WaitKind::Until;
        h.promise().until = [s] { return !s || s->done; };
    }
    PictureResult await_resume() const { return result(); }

private:
    std::shared_ptr<State> state_;
};

class WebPicture final : public EngineService {
public:
    static constexpr int kMaxSide = 4096;

    WebPicture();
    ~WebPicture() override;
    WebPicture(const WebPicture&) = delete;
    WebPicture& operator=(const WebPicture&) = delete;

    // Over the current engine; refused with a log line when no engine runs.
    static PictureRequest Get(const std::string& url);

    PictureRequest Fetch(Engine& engine, const std::string& url);
    size_t pending() const;

    void OnInput() override;

private:
    struct Worker;
    struct Waiting;
    std::vector<std::unique_ptr<Waiting>> downloading_;
    std::unique_ptr<Worker> worker_;
    size_t decoding_ = 0;
};

}  // namespace engine
