#pragma once
// Time-delayed sequences as C++20 coroutines owned by a component.
//   engine::Routine Flash() { co_await engine::WaitSeconds(2); ...; co_await engine::NextFrame(); }
//   StartCoroutine(Flash());
// A sequence stops when its owner is destroyed or deactivated.
#include <coroutine>
#include <exception>
#include <functional>
#include <utility>

namespace engine {

enum class WaitKind { None, NextFrame, Scaled, Real, Until };

struct Routine {
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double due = 0;                   // absolute time for Scaled / Real waits
        std::function<bool()> until;      // for Until waits
        std::exception_ptr error;
        Routine get_return_object() { return Routine{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle(h) {}
    Routine(Routine&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle) handle.destroy();
            handle = std::exchange(o.handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle) handle.destroy();
    }
    Handle handle;
};

// Clock readings the awaitables need, provided by the running engine.
double ScaledTimeNow();
double RealTimeNow();

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const noexcept { h.promise().kind = WaitKind::NextFrame; }
    void await_resume() const noexcept {}
};

// Waits in scaled time: stops while the game is paused.
struct WaitSeconds {
    double seconds;
    explicit WaitSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        h.promise().kind = WaitKind::Scaled;
        h.promise().due = ScaledTimeNow() + seconds;
    }
    void await_resume() const noexcept {}
};

// Waits in real time: runs on while the game is paused.
struct WaitRealSeconds {
    double seconds;
    explicit WaitRealSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const {
        h.promise().kind = WaitKind::Real;
        h.promise().due = RealTimeNow() + seconds;
    }
    void await_resume() const noexcept {}
};

// Checked once a frame after Update; resumes in the frame the predicate first holds.
struct WaitUntil {
    std::function<bool()> pred;
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    bool await_ready() const { return pred(); }
    void await_suspend(Routine::Handle h) {
        h.promise().kind = WaitKind::Until;
        h.promise().until = std::move(pred);
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
