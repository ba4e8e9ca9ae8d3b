#pragma once
// The engine log: plain lines to stderr and to an optional file; tests can capture them. Lines may
// be written from any thread.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/format.h"

namespace engine {

enum class LogLevel { Info, Warning, Error };

namespace log {
void Write(LogLevel level, std::string_view line);
void SetFile(const std::string& path);  // empty closes the file
void SetEcho(bool toStderr);            // default on
// Every line written while a capture is alive is kept in it.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<std::string>& Lines() const { return lines_; }
    bool Contains(std::string_view text) const;
    int Count(std::string_view text) const;
    void Clear() { lines_.clear(); }
    std::vector<std::string> lines_;
};
}  // namespace log

template <class... A> void LogInfo(fmt::format_string<A...> f, A&&... a) {
    log::Write(LogLevel::Info, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void LogWarning(fmt::format_string<A...> f, A&&... a) {
    log::Write(LogLevel::Warning, fmt::format(f, std::forward<A>(a)...));
}
template <class... A> void LogError(fmt::format_string<A...> f, A&&... a) {
    log::Write(LogLevel::Error, fmt::format(f, std::forward<A>(a)...));
}

}  // namespace engine
