/*
 * Writes each event or user property as one JSON line to a local log and, while upload is on,
 * posts the events in batches to a web service. The public calls build a line with Header and hand
 * it to Record, which holds it back until Init has run, then passes it to WriteLine and, for
 * events, to Enqueue. An empty uploadUrl_ is the switch that keeps the queue, OnAnimate and Flush
 * idle. OnAnimate moves one batch at a time from queue_ to inFlightBatch_, so the two together are
 * the events not yet confirmed. Flush ends the run by posting everything left and saving what was
 * not confirmed.
 */
#include "engine/analytics/analytics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <ctime>
#include <limits>
#include <random>
#include <thread>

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
    // The distribution draws from the device as often as it needs to cover 64 bits, and the format
    // pads to 16 hex digits.
    uint64_t v = d(rd);
    return fmt::format("{:016x}", v);
}

// Events are ours to write, so their text is always valid UTF-8; replace anything else.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// "2024-05-01T12:00:00.123Z" for milliseconds since the epoch.
std::string Iso8601(int64_t ms) {
    // Whole seconds go through the calendar conversion and the remainder becomes the fraction:
    // 1714564800123 splits into 1714564800 and 123, giving 2024-05-01T12:00:00.123Z.
    const std::time_t secs = std::time_t(ms / 1000);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                       tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms % 1000));
}

// An install id read back from its file: a short token of letters, digits and dashes.
bool UsableId(const std::string& id) {
    // An id from NewUuid has 36 characters and passes. An empty or damaged file fails here, and
    // LoadInstallId then makes a new id.
    if (id.size() < 8 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

}  // namespace

AnalyticsService::AnalyticsService() = default;

// Without a Flush (a test, an engine torn down early) the queue is still kept for the next start.
AnalyticsService::~AnalyticsService() {
    // Flush writes the file itself and sets unsentSaved_; Init clears the flag again.
    if (!unsentSaved_ && !uploadUrl_.empty()) SaveUnsent();
}

std::string AnalyticsService::NewUuid() {
    uint64_t a = rng_(), b = rng_();
    // The mask clears bits 12 to 15 of a, the first digit of the third group, and sets it to 4.
    // The top two bits of b become 10, so the fourth group starts with 8, 9, a or b.
    a = (a & 0xffffffffffff0fffULL) | 0x4000ULL;                  // version 4
    b = (b & 0x3fffffffffffffffULL) | 0x8000000000000000ULL;      // RFC 4122 variant
    return fmt::format("{:08x}-{:04x}-{:04x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xffff, a & 0xffff, b >> 48,
                       b & 0xffffffffffffULL);
}

// This clock measures session idle time, queue age and back-off; the time stamps in the lines come
// from UnixMillis instead. A clock set by SetClock wins over the engine's, and the steady clock
// serves when no engine exists.
double AnalyticsService::Now() const {
    if (clock_) return clock_();
    if (Engine::HasCurrent()) return Engine::Current().realtimeSinceStartup();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool AnalyticsService::Init(const std::filesystem::path& dataDir, const std::string& uploadUrl,
                            const std::string& projectKey) {
    if (initialised_) LogWarning("analytics: started again; the log moves to {}", dataDir.string());
    initialised_ = true;
    // Opening a stream that is still open would fail, so a second Init has to close the first log.
    // A successful open also clears the error state that closing an unopened stream leaves.
    out_.close();
    writeFailedLogged_ = false;
    file_.clear();
    bool opened = false;
    if (dataDir.empty()) {
        LogWarning("analytics: no data folder; events are not kept on disk");
    } else {
        // With an error code the call does not throw; a folder that could not be made shows up as
        // a failed open below.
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

    // Cleared first and set only after every check has passed, so any refusal below leaves upload
    // off, and a set address implies that web_ is set too.
    uploadUrl_.clear();
    projectKey_ = projectKey;
    unsentSaved_ = false;
    unsentFile_ = dataDir.empty() ? std::filesystem::path() : dataDir / analytics::kUnsentFileName;
    if (!uploadUrl.empty()) {
        if (!IsWebAddress(uploadUrl)) {
            LogError("analytics: upload address {} is not http or https; upload stays off", AddressForLog(uploadUrl));
        } else if (projectKey.empty()) {
            LogError("analytics: upload address {} has no project key; upload stays off", AddressForLog(uploadUrl));
        } else if (!web_ && !(web_ = FindService<WebService>())) {
            LogError("analytics: no web service to upload with; upload stays off");
        } else {
            uploadUrl_ = uploadUrl;
        }
    }

    if (!uploadUrl_.empty()) {
        // The install id must be there before a batch body is built, and the unsent events must
        // enter the queue before the early ones to keep the oldest at the front.
        LoadInstallId(dataDir);
        LoadUnsent();
    }
    for (Early& e : beforeInit_) {
        // The line is written before Enqueue takes its text by move. Early events get the present
        // time as their queue time, so their flush interval starts at Init.
        WriteLine(e.line);
        if (e.isEvent) Enqueue(std::move(e.line), Now());
    }
    beforeInit_.clear();
    return opened;
}

void AnalyticsService::SetSessionTimeout(double seconds) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(seconds > 0)) {
        LogWarning("analytics: session timeout {} is not positive; keeping {}", seconds, sessionTimeout_);
        return;
    }
    sessionTimeout_ = seconds;
}

void AnalyticsService::NewSession() { session_ = RandomSessionId(); }

std::string AnalyticsService::Header() {
    double now = Now();
    // A lastEventAt_ below zero means nothing was logged yet. The gap must exceed the timeout:
    // with 1800 s and a line at 100, one at 1900 stays in the session and one at 1901 opens a new
    // one. User property lines count as activity too.
    if (session_.empty() || (lastEventAt_ >= 0 && now - lastEventAt_ > sessionTimeout_)) NewSession();
    lastEventAt_ = now;
    return fmt::format("\"time\":{},\"session\":\"{}\",\"uuid\":\"{}\"", UnixMillis(), session_, NewUuid());
}

void AnalyticsService::SetUserProperty(const std::string& name, const std::string& value) {
    if (name.empty()) {
        LogWarning("analytics: a user property without a name is ignored");
        return;
    }
    // Stored even while collection is off, so BatchBody still sends the value with later events.
    // The property line itself goes to the log file only.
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
    // Building the object through the library escapes the parameter name; "level" and 3 become
    // {"level":3}.
    json param = json::object();
    param[paramName] = value;
    Record("{" + Header() + ",\"name\":" + Dump(name) + ",\"param\":" + Dump(param) + "}", true);
}

void AnalyticsService::Record(std::string line, bool isEvent) {
    if (isEvent) ++logged_;
    if (!initialised_) {
        beforeInit_.push_back({std::move(line), isEvent});
        // User property lines count towards this bound too, and the oldest line goes first.
        if (beforeInit_.size() > upload_.maxQueued) beforeInit_.pop_front();
        return;
    }
    WriteLine(line);
    if (isEvent) Enqueue(std::move(line), Now());
}

void AnalyticsService::WriteLine(const std::string& line) {
    if (!out_.is_open()) return;
    out_ << line << '\n';
    // Flushed after each line, so lines already logged do not sit in the stream's buffer if the
    // process dies.
    out_.flush();
    if (!out_ && !writeFailedLogged_) {
        writeFailedLogged_ = true;
        LogError("analytics: writing {} failed; later events may be missing from it", file_.string());
        out_.clear();
    }
}

void AnalyticsService::Enqueue(std::string eventJson, double at) {
    if (uploadUrl_.empty()) return;
    queue_.push_back({at, std::move(eventJson)});
    TrimQueue();
}

void AnalyticsService::LoadInstallId(const std::filesystem::path& dataDir) {
    const std::filesystem::path file = dataDir.empty() ? std::filesystem::path() : dataDir / analytics::kInstallIdFileName;
    if (!file.empty()) {
        std::ifstream in(file);
        std::string id;
        if (in && std::getline(in, id) && UsableId(id)) {
            installId_ = id;
            return;
        }
    }
    installId_ = NewUuid();
    if (file.empty()) return;
    std::ofstream out(file, std::ios::trunc);
    out << installId_ << '\n';
    // The stream tests false when the open failed as well as when the write did, so one check
    // covers both. The new id stays in use for this run either way.
    if (!out.flush()) LogWarning("analytics: the install id cannot be kept in {}; this run uses its own", file.string());
}

// Events a run could not send are queued first, due at once.
void AnalyticsService::LoadUnsent() {
    if (unsentFile_.empty()) return;
    std::ifstream in(unsentFile_);
    if (!in) return;
    size_t queued = 0, bad = 0;
    for (std::string line; std::getline(in, line);) {
        // With exceptions off, a torn or foreign line parses to a discarded value, which is not an
        // object and is counted as bad below.
        json ev = json::parse(line, nullptr, false);
        if (ev.is_object() && ev.contains("name") && ev["name"].is_string() && ev.contains("uuid")) {
            // An age measured from minus infinity is infinite, so OnAnimate finds the front of the
            // queue stale and sends even a partial batch without waiting for the interval.
            Enqueue(std::move(line), -std::numeric_limits<double>::infinity());
            ++queued;
        } else if (!line.empty()) {
            ++bad;
        }
    }
    // The file stays until they are sent (rewritten after each sent batch), so a crash before
    // then loses none of them.
    unsentOnDisk_ = true;
    LogInfo("analytics: {} events the last run could not send are queued", queued);
    if (bad) LogWarning("analytics: {} unreadable lines of {} skipped", bad, unsentFile_.string());
}

// Replaces the unsent file with what is still waiting (or removes it when nothing is).
void AnalyticsService::SaveUnsent() {
    if (unsentFile_.empty()) return;
    std::error_code ec;
    const size_t n = queue_.size() + inFlightBatch_.size();
    if (n == 0) {
        std::filesystem::remove(unsentFile_, ec);
        unsentOnDisk_ = false;
        return;
    }
    // Written beside the real file and renamed over it only after a good flush, so a failed write
    // leaves the previous unsent file as it was.
    std::filesystem::path tmp = unsentFile_;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc | std::ios::binary);
        // The batch in flight was logged before what is queued, so writing it first keeps the
        // events in order for the next run.
        for (const Queued& q : inFlightBatch_) out << q.json << '\n';
        for (const Queued& q : queue_) out << q.json << '\n';
        if (out.flush()) {
            out.close();
            std::filesystem::rename(tmp, unsentFile_, ec);
            if (!ec) return;
        }
    }
    std::filesystem::remove(tmp, ec);
    LogError("analytics: {} unsent events cannot be kept in {}; they are lost", n, unsentFile_.string());
}

std::string AnalyticsService::BatchBody(const std::vector<Queued>& events) const {
    json batch = json::array();
    for (const Queued& q : events) {
        json ev = json::parse(q.json, nullptr, false);
        if (!ev.is_object()) continue;
        json props = ev.contains("param") && ev["param"].is_object() ? ev["param"] : json::object();
        props["$session_id"] = ev.value("session", "");
        // These are the values at the time the body is built, not when the event was logged; a
        // retried batch is built again and carries the newer ones.
        if (!user_.empty()) props["$set"] = user_;
        batch.push_back({{"event", ev.value("name", "")},
                         {"distinct_id", installId_},
                         {"timestamp", Iso8601(ev.value("time", int64_t(0)))},
                         {"uuid", ev.value("uuid", "")},
                         {"properties", std::move(props)}});
    }
    return Dump(json{{"api_key", projectKey_}, {"batch", std::move(batch)}});
}

size_t AnalyticsService::Flush(double maxSeconds) {
    if (uploadUrl_.empty() || !web_) return 0;
    using Clock = std::chrono::steady_clock;
    // Zero or a negative limit still posts the requests but skips the wait.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, maxSeconds)));
    // The batch already on its way counts; the rest goes now, whatever the back-off said.
    std::vector<std::pair<WebRequest, std::vector<Queued>>> sends;
    if (inFlight_.valid()) sends.emplace_back(std::move(inFlight_), std::move(inFlightBatch_));
    // Both members are emptied because sends now owns the batch; otherwise SaveUnsent would count
    // it a second time.
    inFlight_ = WebRequest();
    inFlightBatch_.clear();
    // At least 1, or the loop below would take nothing and never end. With a size of 50, 120
    // events go as 50, 50 and 20.
    const size_t batch = std::max<size_t>(1, upload_.batchSize);
    while (!queue_.empty()) {
        const size_t n = std::min(batch, queue_.size());
        std::vector<Queued> chunk(std::make_move_iterator(queue_.begin()),
                                  std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        WebRequest r = web_->Post(uploadUrl_, BatchBody(chunk), "application/json");
        sends.emplace_back(std::move(r), std::move(chunk));
    }
    auto allDone = [&] {
        return std::all_of(sends.begin(), sends.end(), [](const auto& s) { return s.first.done(); });
    };
    while (!allDone() && Clock::now() < deadline) {
        // No frame runs while this loop blocks, so the web service's frame hook is called by hand
        // to let answers come in.
        web_->OnInput();
        if (!allDone()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    size_t kept = 0;
    for (auto& [request, events] : sends) {
        // A request without an answer is kept like a failed one. It may have arrived all the same,
        // but its events keep their uuid when sent again.
        if (request.done() && request.result().ok) continue;
        kept += events.size();
        for (Queued& q : events) queue_.push_back(std::move(q));
    }
    SaveUnsent();
    unsentSaved_ = true;
    if (kept) LogInfo("analytics: {} events not sent before exit are kept for the next start", kept);
    return kept;
}

void AnalyticsService::TrimQueue() {
    size_t cap = std::max<size_t>(1, upload_.maxQueued);
    size_t total = queue_.size() + inFlightBatch_.size();
    if (total <= cap) return;
    // Events in flight count towards the cap but cannot be dropped. With a cap of 1000, 980 queued
    // and 50 in flight, the 30 oldest queued events go.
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
            // With the default settings the waits run 2, 4, 8 and so on to 256, then stay at 300
            // s. A success sets the delay back to zero, so the next failure starts at 2 again.
            retryDelay_ = retryDelay_ <= 0 ? upload_.firstRetrySeconds
                                           : std::min(upload_.maxRetrySeconds, retryDelay_ * 2);
            nextAttemptAt_ = now + retryDelay_;
            LogWarning("analytics: upload of {} events failed ({}); retrying in {:g} s", inFlightBatch_.size(),
                       r.error, retryDelay_);
            // Back to the front, in their order, ahead of anything logged meanwhile.
            queue_.insert(queue_.begin(), std::make_move_iterator(inFlightBatch_.begin()),
                          std::make_move_iterator(inFlightBatch_.end()));
        }
        // Copied out because r refers into inFlight_, which is replaced two lines down.
        const bool sent = r.ok;
        inFlightBatch_.clear();
        inFlight_ = WebRequest();
        // Has to follow the clearing of inFlightBatch_: its moved-out entries still count in its
        // size, and events put back in the queue would be counted twice.
        TrimQueue();
        if (sent && unsentOnDisk_) SaveUnsent();
    }

    // The back-off holds up new events as well as the failed batch. After a success this point is
    // reached in the same frame, so the next batch can start at once.
    if (queue_.empty() || now < nextAttemptAt_) return;
    size_t batch = std::max<size_t>(1, upload_.batchSize);
    bool full = queue_.size() >= batch;
    // The front entry is the oldest, so its age decides for the whole partial batch.
    bool stale = now - queue_.front().at >= upload_.flushIntervalSeconds;
    if (!full && !stale) return;

    size_t n = std::min(batch, queue_.size());
    // The events stay here until the answer comes, so that a failure can requeue them and
    // SaveUnsent can still write them out.
    inFlightBatch_.assign(std::make_move_iterator(queue_.begin()),
                          std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    inFlight_ = web_->Post(uploadUrl_, BatchBody(inFlightBatch_), "application/json");
}

}  // namespace engine
