#include "engine/analytics/analytics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <random>

#include "engine/core/log.h"

namespace engine {

using nlohmann::json;

namespace {

int64_t UnixMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string RandomSessionId() {
    std::random_device rd;
    std::uniform_int_distribution<uint64_t> d;
    uint64_t v = d(rd);
    return fmt::format("{:016x}", v);
}

// Events are ours to write, so their text is always valid UTF-8; replace anything else.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

AnalyticsService::AnalyticsService() = default;
AnalyticsService::~AnalyticsService() = default;

double AnalyticsService::Now() const {
    if (clock_) return clock_();
    if (Engine::HasCurrent()) return Engine::Current().realtimeSinceStartup();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool AnalyticsService::Init(const std::filesystem::path& dataDir, const std::string& uploadUrl) {
    if (initialised_) LogWarning("analytics: started again; the log moves to {}", dataDir.string());
    initialised_ = true;
    out_.close();
    writeFailedLogged_ = false;
    file_.clear();
    bool opened = false;
    if (dataDir.empty()) {
        LogWarning("analytics: no data folder; events are not kept on disk");
    } else {
        std::error_code ec;
        std::filesystem::create_directories(dataDir, ec);
        file_ = dataDir / analytics::kLogFileName;
        out_.open(file_, std::ios::app | std::ios::binary);
        opened = out_.is_open();
        if (!opened) {
            LogError("analytics: {} cannot be opened for writing; events are not kept on disk", file_.string());
            writeFailedLogged_ = true;
        }
    }

    uploadUrl_.clear();
    if (!uploadUrl.empty()) {
        if (!IsWebAddress(uploadUrl)) {
            LogError("analytics: upload address {} is not http or https; upload stays off", AddressForLog(uploadUrl));
        } else if (!web_ && !Engine::HasCurrent()) {
            LogError("analytics: no engine to upload with; upload stays off");
        } else {
            if (!web_) web_ = &WebService::Of(Engine::Current());
            uploadUrl_ = uploadUrl;
        }
    }

    for (Early& e : beforeInit_) {
        WriteLine(e.line);
        if (e.isEvent) Enqueue(std::move(e.line));
    }
    beforeInit_.clear();
    return opened;
}

void AnalyticsService::SetSessionTimeout(double seconds) {
    if (!(seconds > 0)) {
        LogWarning("analytics: session timeout {} is not positive; keeping {}", seconds, sessionTimeout_);
        return;
    }
    sessionTimeout_ = seconds;
}

void AnalyticsService::NewSession() { session_ = RandomSessionId(); }

std::string AnalyticsService::Header() {
    double now = Now();
    if (session_.empty() || (lastEventAt_ >= 0 && now - lastEventAt_ > sessionTimeout_)) NewSession();
    lastEventAt_ = now;
    return fmt::format("\"time\":{},\"session\":\"{}\"", UnixMillis(), session_);
}

void AnalyticsService::SetUserProperty(const std::string& name, const std::string& value) {
    if (name.empty()) {
        LogWarning("analytics: a user property without a name is ignored");
        return;
    }
    user_[name] = value;
    if (!enabled_) return;
    std::string line = "{" + Header() + ",\"user_property\":" + Dump(name) + ",\"value\":" + Dump(value) + "}";
    Record(std::move(line), false);
}

std::optional<std::string> AnalyticsService::UserProperty(const std::string& name) const {
    auto it = user_.find(name);
    if (it == user_.end()) return std::nullopt;
    return it->second;
}

void AnalyticsService::LogEvent(const std::string& name) {
    if (!enabled_) return;
    if (name.empty()) {
        LogWarning("analytics: an event without a name is ignored");
        return;
    }
    Record("{" + Header() + ",\"name\":" + Dump(name) + "}", true);
}

void AnalyticsService::LogEvent(const std::string& name, const std::string& paramName, int64_t value) {
    if (!enabled_) return;
    if (name.empty() || paramName.empty()) {
        LogWarning("analytics: an event or parameter without a name is ignored");
        return;
    }
    json param = json::object();
    param[paramName] = value;
    Record("{" + Header() + ",\"name\":" + Dump(name) + ",\"param\":" + Dump(param) + "}", true);
}

void AnalyticsService::Record(std::string line, bool isEvent) {
    if (isEvent) ++logged_;
    if (!initialised_) {
        beforeInit_.push_back({std::move(line), isEvent});
        if (beforeInit_.size() > upload_.maxQueued) beforeInit_.pop_front();
        return;
    }
    WriteLine(line);
    if (isEvent) Enqueue(std::move(line));
}

void AnalyticsService::WriteLine(const std::string& line) {
    if (!out_.is_open()) return;
    out_ << line << '\n';
    out_.flush();
    if (!out_ && !writeFailedLogged_) {
        writeFailedLogged_ = true;
        LogError("analytics: writing {} failed; later events may be missing from it", file_.string());
        out_.clear();
    }
}

void AnalyticsService::Enqueue(std::string eventJson) {
    if (uploadUrl_.empty()) return;
    queue_.push_back({Now(), std::move(eventJson)});
    TrimQueue();
}

void AnalyticsService::TrimQueue() {
    size_t cap = std::max<size_t>(1, upload_.maxQueued);
    size_t total = queue_.size() + inFlightBatch_.size();
    if (total <= cap) return;
    size_t drop = std::min(total - cap, queue_.size());
    if (!overflowLogged_) {
        overflowLogged_ = true;
        LogWarning("analytics: upload queue holds {} events; the oldest are dropped until an upload succeeds", cap);
    }
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(drop));
}

void AnalyticsService::OnAnimate(float) {
    if (uploadUrl_.empty() || !web_) return;
    double now = Now();

    if (inFlight_.valid()) {
        if (!inFlight_.done()) return;
        const WebResult& r = inFlight_.result();
        if (r.ok) {
            retryDelay_ = 0;
            overflowLogged_ = false;
        } else {
            retryDelay_ = retryDelay_ <= 0 ? upload_.firstRetrySeconds
                                           : std::min(upload_.maxRetrySeconds, retryDelay_ * 2);
            nextAttemptAt_ = now + retryDelay_;
            LogWarning("analytics: upload of {} events failed ({}); retrying in {:g} s", inFlightBatch_.size(),
                       r.error, retryDelay_);
            // Back to the front, in their order, ahead of anything logged meanwhile.
            queue_.insert(queue_.begin(), std::make_move_iterator(inFlightBatch_.begin()),
                          std::make_move_iterator(inFlightBatch_.end()));
        }
        inFlightBatch_.clear();
        inFlight_ = WebRequest();
        TrimQueue();
    }

    if (queue_.empty() || now < nextAttemptAt_) return;
    size_t batch = std::max<size_t>(1, upload_.batchSize);
    bool full = queue_.size() >= batch;
    bool stale = now - queue_.front().at >= upload_.flushIntervalSeconds;
    if (!full && !stale) return;

    size_t n = std::min(batch, queue_.size());
    std::string body = "{\"user\":" + Dump(json(user_)) + ",\"events\":[";
    for (size_t i = 0; i < n; ++i) {
        if (i) body += ',';
        body += queue_[i].json;
    }
    body += "]}";
    inFlightBatch_.assign(std::make_move_iterator(queue_.begin()),
                          std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    inFlight_ = web_->Post(uploadUrl_, std::move(body), "application/json");
}

}  // namespace engine
