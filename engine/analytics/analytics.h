#pragma once
// The analytics service: named events and user properties, kept as JSON lines in
// <data folder>/analytics.jsonl and, when an address is set, uploaded in batches.
//
// Lines (one JSON object each):
//   {"time":1714564800123,"session":"9f2c...","uuid":"1b4e...","name":"Start"}
//   {"time":...,"session":"...","uuid":"...","name":"Level","param":{"level":3}}
//   {"time":...,"session":"...","uuid":"...","user_property":"sign_up_method","value":"Google"}
// "time" is milliseconds since the Unix epoch; "uuid" is a random version-4 id of the line, so a
// collector can drop an event it received twice. A new session starts when no event was logged
// for longer than the session timeout (real time).
//
// Upload (off unless an address and a project key are given): POST application/json in the batch
// format of PostHog's /batch/ endpoint:
//   {"api_key":"<project key>","batch":[{"event":"Level","distinct_id":"<install id>",
//     "timestamp":"2024-05-01T12:00:00.123Z","uuid":"1b4e...",
//     "properties":{"level":3,"$session_id":"9f2c...","$set":{<user properties>}}}, ...]}
// The install id is a random id kept in <data folder>/analytics_install_id.
// A failed batch goes back to the front of the queue and is retried with exponential back-off.
// The queue is bounded; on overflow the oldest events go, with one log line per overflow spell.
// Only Flush, at exit, waits for the network (bounded); what it cannot send is kept in
// <data folder>/analytics_unsent.jsonl and queued again by the next Init; the file is rewritten
// after each batch sent from then on and goes once they are all sent.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/net/web.h"

namespace engine {

namespace analytics {
// The service's predefined names.
inline constexpr const char* kEventLogin = "login";
inline constexpr const char* kUserPropertySignUpMethod = "sign_up_method";
inline constexpr const char* kLogFileName = "analytics.jsonl";
inline constexpr const char* kUnsentFileName = "analytics_unsent.jsonl";
inline constexpr const char* kInstallIdFileName = "analytics_install_id";
}  // namespace analytics

struct AnalyticsUploadSettings {
    size_t maxQueued = 1000;            // events waiting for upload
    size_t batchSize = 50;              // events per request
    double flushIntervalSeconds = 10;   // a partial batch goes after this long
    double firstRetrySeconds = 2;       // back-off after the first failure, doubled each time
    double maxRetrySeconds = 300;
};

class AnalyticsService final : public EngineService {
public:
    AnalyticsService();
    ~AnalyticsService() override;

    // Appends to <dataDir>/analytics.jsonl (the folder is created). An empty uploadUrl keeps the
    // upload off; an address that is not http/https is refused with a log line. Events logged
    // before Init are kept (up to the queue bound) and written here. Returns false when the log
    // file cannot be opened; events are then still counted and uploaded.
    // With an upload address, call this outside other services' frame hooks (it may add the web client).
    // The upload also needs the project key; events left unsent by the last run are queued first.
    bool Init(const std::filesystem::path& dataDir, const std::string& uploadUrl = "",
              const std::string& projectKey = "");

    // At exit: sends what is queued and waits at most `maxSeconds` (wall clock) for the answers;
    // events not confirmed by then are written to the unsent file for the next start. Upload off:
    // nothing to do. Returns the number of events kept for later.
    size_t Flush(double maxSeconds = 1.0);
    const std::string& installId() const { return installId_; }

    // Collection on or off (on by default). Off drops new events; queued ones still go.
    void SetEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    void SetUserProperty(const std::string& name, const std::string& value);
    std::optional<std::string> UserProperty(const std::string& name) const;
    const std::map<std::string, std::string>& userProperties() const { return user_; }

    // Idle time after which the next event opens a new session (default 30 minutes).
    void SetSessionTimeout(double seconds);
    double sessionTimeout() const { return sessionTimeout_; }
    const std::string& sessionId() const { return session_; }

    void LogEvent(const std::string& name);
    void LogEvent(const std::string& name, const std::string& paramName, int64_t value);

    void SetUploadSettings(const AnalyticsUploadSettings& s) { upload_ = s; }
    const AnalyticsUploadSettings& uploadSettings() const { return upload_; }
    bool uploading() const { return !uploadUrl_.empty(); }
    size_t queuedForUpload() const { return queue_.size() + inFlightBatch_.size(); }
    uint64_t eventsLogged() const { return logged_; }
    const std::filesystem::path& logFile() const { return file_; }

    // Seconds on the session clock; the engine's real time by default (virtual in headless runs).
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

    void OnAnimate(float dt) override;  // starts and checks uploads

private:
    struct Queued {
        double at;          // session clock when logged
        std::string json;   // the event object
    };
    struct Early {
        std::string line;
        bool isEvent;
    };
    void Record(std::string line, bool isEvent);
    void WriteLine(const std::string& line);
    void Enqueue(std::string eventJson, double at);
    std::string BatchBody(const std::vector<Queued>& events) const;
    void LoadInstallId(const std::filesystem::path& dataDir);
    void LoadUnsent();
    void SaveUnsent();
    std::string NewUuid();
    void TrimQueue();
    void NewSession();
    double Now() const;
    std::string Header();  // "time" and "session" members, session rolled over when idle

    bool enabled_ = true;
    bool initialised_ = false;
    std::filesystem::path file_;
    std::ofstream out_;
    bool writeFailedLogged_ = false;
    std::deque<Early> beforeInit_;  // lines logged before Init

    std::map<std::string, std::string> user_;
    double sessionTimeout_ = 30 * 60;
    std::string session_;
    double lastEventAt_ = -1;
    uint64_t logged_ = 0;
    std::function<double()> clock_;

    std::string uploadUrl_;
    std::string projectKey_;  // never logged
    std::string installId_;
    std::filesystem::path unsentFile_;
    bool unsentSaved_ = false;  // Flush already kept what was left
    bool unsentOnDisk_ = false; // the unsent file holds events not yet sent
    std::mt19937_64 rng_{std::random_device{}()};
    AnalyticsUploadSettings upload_;
    WebService* web_ = nullptr;
    std::deque<Queued> queue_;
    std::vector<Queued> inFlightBatch_;
    WebRequest inFlight_;
    double nextAttemptAt_ = 0;
    double retryDelay_ = 0;
    bool overflowLogged_ = false;
};

}  // namespace engine
