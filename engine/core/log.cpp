/*
 * Sends each log line to stderr, an optional file and every registered capture, all held in one
 * shared state behind a mutex. Writers prefix the text first and take the lock only to deliver it,
 * so lines from different threads do not mix.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>

namespace engine::log {
namespace {
struct State {
    std::mutex mu;  // lines come from worker threads too (the save opening, checkpoints)
    std::unique_ptr<std::ofstream> file;
    bool echo = true;
    std::vector<Capture*> captures;
};
State& S() {
    // Built on first use, so logging from another file's static initialiser also works.
    static State s;
    return s;
}
const char* Prefix(LogLevel l) {
    switch (l) {
        case LogLevel::Warning: return "[warn] ";
        case LogLevel::Error: return "[error] ";
        default: return "";
    }
}
}  // namespace

void Write(LogLevel level, std::string_view line) {
    State& s = S();
    std::string text = std::string(Prefix(level)) + std::string(line);
    std::lock_guard lock(s.mu);
    if (s.echo) std::fprintf(stderr, "%s\n", text.c_str());
    if (s.file) {
        *s.file << text << '\n';
        // Flushed per line so that lines already written survive a crash.
        s.file->flush();
    }
    for (Capture* c : s.captures) c->lines_.push_back(text);
}

void SetFile(const std::string& path) {
    State& s = S();
    std::unique_ptr<std::ofstream> f;
    if (!path.empty()) f = std::make_unique<std::ofstream>(path, std::ios::app);
    const bool failed = f && !*f;
    {
        std::lock_guard lock(s.mu);
        s.file = failed ? nullptr : std::move(f);
    }
    // Must run after the lock above is released, since Write takes the same non-recursive mutex.
    if (failed) Write(LogLevel::Warning, "log file " + path + " cannot be opened; logging to stderr only");
}

void SetEcho(bool toStderr) {
    std::lock_guard lock(S().mu);
    S().echo = toStderr;
}

Capture::Capture() {
    std::lock_guard lock(S().mu);
    S().captures.push_back(this);
}
Capture::~Capture() {
    std::lock_guard lock(S().mu);
    std::erase(S().captures, this);
}
bool Capture::Contains(std::string_view text) const { return Count(text) > 0; }
// Counts matching lines, not occurrences: a line holding the text twice adds one.
int Capture::Count(std::string_view text) const {
    int n = 0;
    for (const auto& l : lines_)
        if (l.find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace engine::log
