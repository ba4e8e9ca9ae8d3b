/*
 * Exercises AnalyticsService against real files and a local HTTP collector. The plain tests drive
 * a service directly and read back the JSON lines it wrote, using an injected clock where idle
 * time matters. The upload tests hand the service to an Engine, log events, then pump frames until
 * the queue is empty, and compare what the collector accepted with what was logged. Upload
 * settings are given before Init, because Init is where the folder, address and key come together
 * and events left by an earlier run are picked up. Each test works in its own temporary folder, so
 * files and install ids do not leak between tests.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/net/web.h"
#include "tests/analytics/batch_collector.h"
#include "tests/net/http_test_server.h"

using namespace engine;
using nlohmann::json;

namespace {

// Owns a fresh directory for one test and deletes it with its contents at scope exit. Declare it
// before whatever writes into it, so that the writer is destroyed first.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ww-analytics-XXXXXX").string();
        // mkdtemp replaces the X characters inside the buffer itself, so tmpl holds the real name
        // once the call succeeds. On failure the path stays empty.
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Parses one JSON value per line, in file order. A file that cannot be opened gives an empty
// vector and no error, so callers check the size before indexing.
std::vector<json> ReadLines(const std::filesystem::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));  // throws on a bad line
    return out;
}

// User property lines carry no "name" and are skipped, so the result can be shorter than the input
// and its indices need not match the line numbers.
std::vector<std::string> Names(const std::vector<json>& events) {
    std::vector<std::string> out;
    for (auto& e : events)
        if (e.contains("name")) out.push_back(e["name"]);
    return out;
}

}  // namespace

TEST(Analytics, EventsAndPropertiesAreJsonLinesInTheDataFolder) {
    TempDir dir;
    AnalyticsService a;
    a.LogEvent("Early");  // before the data folder is known: kept and written at Init
    // Neither "nested" nor "data" exists yet, so success here means Init creates the missing
    // parents too.
    ASSERT_TRUE(a.Init(dir.path() / "nested" / "data"));
    a.SetUserProperty(analytics::kUserPropertySignUpMethod, "Google");
    a.LogEvent(analytics::kEventLogin);
    a.LogEvent("Banner Hide");
    // Quotes and a newline inside a name must be escaped, or this event would break the
    // one-object-per-line format and ReadLines would throw.
    a.LogEvent("Odd \"name\"\n");
    a.LogEvent("Level", "level", 12);
    a.SetEnabled(false);
    a.LogEvent("Dropped");
    a.SetEnabled(true);
    a.LogEvent("Start_Level_07");

    auto lines = ReadLines(dir.path() / "nested" / "data" / "analytics.jsonl");
    // Seven lines are six events plus the user property. "Dropped" leaves no line, because it was
    // logged while the service was disabled.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(Names(lines), (std::vector<std::string>{"Early", "login", "Banner Hide", "Odd \"name\"\n", "Level",
                                                      "Start_Level_07"}));
    // Index 1 shows that the property takes its place in call order, after "Early" and before
    // "login".
    EXPECT_EQ(lines[1]["user_property"], "sign_up_method");
    EXPECT_EQ(lines[1]["value"], "Google");
    EXPECT_EQ(lines[5]["param"], json({{"level", 12}}));
    EXPECT_FALSE(lines[2].contains("param"));
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (auto& l : lines) {
        EXPECT_EQ(l["session"], a.sessionId());
        // Times are milliseconds since the epoch. The one-minute tolerance catches a wrong unit or
        // time zone without depending on how fast the test runs.
        EXPECT_NEAR(double(l["time"].get<int64_t>()), double(now), 60'000.0);
    }
    EXPECT_EQ(a.UserProperty("sign_up_method"), "Google");
    // Counts events only: the property line and the dropped event are left out, while "Early",
    // logged before Init, is included.
    EXPECT_EQ(a.eventsLogged(), 6u);

    // A second run appends to the same file.
    AnalyticsService b;
    b.Init(dir.path() / "nested" / "data");
    b.LogEvent("Again");
    EXPECT_EQ(ReadLines(dir.path() / "nested" / "data" / "analytics.jsonl").size(), 8u);
}

TEST(Analytics, SessionRollsOverAfterTheIdleTimeout) {
    TempDir dir;
    AnalyticsService a;
    double t = 0;
    // The clock reads t by reference, so assigning t moves the service's time without sleeping.
    a.SetClock([&] { return t; });
    a.Init(dir.path());
    EXPECT_EQ(a.sessionTimeout(), 1800.0);
    a.SetSessionTimeout(10);
    {
        log::Capture cap;
        // A timeout of zero is refused with a log line and the previous value of 10 stays in
        // force.
        a.SetSessionTimeout(0);
        EXPECT_TRUE(cap.Contains("not positive"));
        EXPECT_EQ(a.sessionTimeout(), 10.0);
    }
    std::vector<std::string> sessions;
    // The timeout is compared with the gap since the previous event, not with the session's age:
    // at 15.0 the session is already 15 s old but still the same. A gap of exactly 10 does not end
    // it either.
    for (double at : {0.0, 5.0, 15.0, 25.1, 26.0}) {  // gaps 5, 10 (same), 10.1 (new), 0.9
        t = at;
        a.LogEvent("E");
        sessions.push_back(a.sessionId());
    }
    EXPECT_EQ(sessions[0], sessions[1]);
    EXPECT_EQ(sessions[1], sessions[2]);
    EXPECT_NE(sessions[2], sessions[3]);
    EXPECT_EQ(sessions[3], sessions[4]);
}

TEST(Analytics, UnwritableFolderOrBadUploadAddressIsLoggedAndHarmless) {
    TempDir dir;
    // A regular file stands where a parent directory would be needed, so "file/sub" cannot be
    // created. The temporary stream is closed at the end of the statement.
    std::ofstream(dir.path() / "file") << "x";
    Engine e;
    AnalyticsService a;
    log::Capture cap;
    EXPECT_FALSE(a.Init(dir.path() / "file" / "sub", "ftp://example.invalid/collect"));
    EXPECT_TRUE(cap.Contains("cannot be opened"));
    EXPECT_TRUE(cap.Contains("upload stays off"));
    EXPECT_FALSE(a.uploading());
    a.LogEvent("Start");
    e.Frame();
    // The event still counts although there is no file to write to, and with upload off it is not
    // queued.
    EXPECT_EQ(a.eventsLogged(), 1u);
    EXPECT_EQ(a.queuedForUpload(), 0u);
}

namespace {

// Shared by the collector, which rejects a body with any other key, and by the service. The last
// test searches the captured log for it.
constexpr const char* kKey = "phc_test_project_key_8d1f";

// Members are destroyed in reverse order, so the engine and the services it owns go first, while
// the folder and the collector still exist.
struct UploadFixture : ::testing::Test {
    analytics_test::BatchCollector collector{kKey};
    TempDir dir;
    Engine e;
    AnalyticsService* a = nullptr;

    void SetUp() override {
        e.AddService(std::make_unique<WebService>());  // uploads go through it, as in the game
        // The engine owns the service; the raw pointer is valid only as long as the engine is.
        a = e.AddService(std::make_unique<AnalyticsService>());
    }
    void Start(const AnalyticsUploadSettings& s) {
        a->SetUploadSettings(s);
        a->Init(dir.path(), collector.Url(), kKey);
        ASSERT_TRUE(a->uploading());
    }
    std::vector<std::string> Unsent() const {
        std::vector<std::string> names;
        for (auto& l : ReadLines(dir.path() / analytics::kUnsentFileName)) names.push_back(l["name"]);
        return names;
    }
};
using V = std::vector<std::string>;

}  // namespace

TEST_F(UploadFixture, BatchesGoInOrderWithPropertiesAndAPartialBatchWaitsForTheInterval) {
    Start({/*maxQueued*/ 1000, /*batchSize*/ 3, /*flushInterval*/ 1.0, 2, 300});
    a->SetUserProperty("sign_up_method", "Google");
    // With a batch size of 3, seven events make two full batches and leave E7 alone in a partial
    // one.
    for (int i = 1; i <= 7; ++i) a->LogEvent("E" + std::to_string(i));

    double thirdAt = -1;
    // The collector stores a batch before its answer gets back, so three batches can be visible
    // while E7 is still queued. Waiting for both conditions covers that gap, and thirdAt keeps the
    // first sighting.
    ASSERT_TRUE(net_test::PumpUntil(e, [&] {
        if (thirdAt < 0 && collector.Batches().size() == 3) thirdAt = e.realtimeSinceStartup();
        return a->queuedForUpload() == 0 && thirdAt >= 0;
    }));
    EXPECT_GE(thirdAt, 1.0);  // the seventh event waited for the flush interval
    EXPECT_EQ(collector.Names(), (std::vector<V>{{"E1", "E2", "E3"}, {"E4", "E5", "E6"}, {"E7"}}));
    // The property was set before E1, so it travels in the "$set" object of the first event.
    EXPECT_EQ(collector.Batches()[0]["batch"][0]["properties"]["$set"], json({{"sign_up_method", "Google"}}));
    EXPECT_EQ(collector.rejected(), 0) << collector.lastRejection();
}

// The collector checks the batch format itself; here, what each field carries.
TEST_F(UploadFixture, EachEventCarriesTheInstallIdItsTimeAUniqueIdAndItsParameter) {
    // A zero flush interval lets a partial batch go without waiting for ten events.
    Start({1000, 10, /*flushInterval*/ 0.0, 2, 300});
    a->LogEvent("Start");
    a->LogEvent("Level", "level", 3);
    ASSERT_TRUE(net_test::PumpUntil(e, [&] { return a->queuedForUpload() == 0 && !collector.Batches().empty(); }));
    ASSERT_EQ(collector.rejected(), 0) << collector.lastRejection();
    // Flattened over batches, so the checks below hold whether the two events came in one request
    // or in two.
    json events;
    for (auto& b : collector.Batches())
        for (auto& ev : b["batch"]) events.push_back(ev);
    ASSERT_EQ(events.size(), 2u);
    const auto lines = ReadLines(dir.path() / "analytics.jsonl");
    // No user property was set, so line i of the local log is event i of the upload.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(events[i]["distinct_id"], a->installId());
        EXPECT_EQ(events[i]["uuid"], lines[i]["uuid"]);  // the same id as the local log's line
        EXPECT_EQ(events[i]["properties"]["$session_id"], a->sessionId());
    }
    EXPECT_NE(events[0]["uuid"], events[1]["uuid"]);
    EXPECT_EQ(events[1]["properties"]["level"], 3);
    // The timestamp is the logged time, to the millisecond, in UTC.
    const int64_t ms = lines[0]["time"];
    // Integer division drops the milliseconds, which are added back below padded to three digits:
    // 1700000000007 gives second 1700000000 and the suffix ".007Z".
    const std::time_t secs = std::time_t(ms / 1000);
    char expect[32];
    std::strftime(expect, sizeof expect, "%Y-%m-%dT%H:%M:%S", std::gmtime(&secs));
    EXPECT_EQ(events[0]["timestamp"], fmt::format("{}.{:03}Z", expect, ms % 1000));

    // The install id stays with the data folder; another folder is another install.
    std::string first = a->installId();
    // Separate services that only read or create the install id: one on the same folder, one on a
    // new folder.
    AnalyticsService again, elsewhere;
    TempDir other;
    again.Init(dir.path(), collector.Url(), kKey);
    elsewhere.Init(other.path(), collector.Url(), kKey);
    EXPECT_EQ(again.installId(), first);
    EXPECT_NE(elsewhere.installId(), first);
}

TEST_F(UploadFixture, FailedBatchIsRetriedWithDoublingBackOffAndSentOnce) {
    // The first two requests get a 500 and the third is accepted, which makes three attempts with
    // two waits between them.
    collector.failuresLeft = 2;
    Start({1000, 10, /*flushInterval*/ 0.0, /*firstRetry*/ 0.5, /*maxRetry*/ 300});
    a->LogEvent("A");
    a->LogEvent("B");
    log::Capture cap;
    std::vector<double> attemptAt;
    int seen = 0;
    ASSERT_TRUE(net_test::PumpUntil(e, [&] {
        // The collector counts a request on arrival, before deciding the answer, so failed
        // attempts are timed as well.
        if (collector.requests() > seen) {
            seen = collector.requests();
            attemptAt.push_back(e.realtimeSinceStartup());
        }
        return a->queuedForUpload() == 0;
    }));
    ASSERT_EQ(attemptAt.size(), 3u);
    // The first wait is at least firstRetry, 0.5 s, and the second at least twice that, 1.0 s.
    // Both are lower bounds, since an attempt is noticed only when a frame is pumped.
    EXPECT_GE(attemptAt[1] - attemptAt[0], 0.5);
    EXPECT_GE(attemptAt[2] - attemptAt[1], 1.0);
    EXPECT_EQ(cap.Count("retrying in"), 2);
    EXPECT_EQ(collector.Names(), (std::vector<V>{{"A", "B"}}));  // only the third attempt got through
}

TEST_F(UploadFixture, BoundedQueueDropsOldestWithOneLogLine) {
    collector.failuresLeft = 1;
    Start({/*maxQueued*/ 5, /*batchSize*/ 100, 0.0, /*firstRetry*/ 0.2, 300});
    log::Capture cap;
    // No frame runs during the loop, so nothing is sent and the queue overflows: 12 events into 5
    // places drop E1 to E7. Seven drops still produce a single log line.
    for (int i = 1; i <= 12; ++i) a->LogEvent("E" + std::to_string(i));
    EXPECT_EQ(a->queuedForUpload(), 5u);
    EXPECT_EQ(cap.Count("oldest are dropped"), 1);
    ASSERT_TRUE(net_test::PumpUntil(e, [&] { return a->queuedForUpload() == 0; }));
    // The first attempt failed, so this also shows that a retry resends the same five events in
    // their order.
    EXPECT_EQ(collector.Names(), (std::vector<V>{{"E8", "E9", "E10", "E11", "E12"}}));
    // Every event stays in the local log even when the upload queue dropped it.
    EXPECT_EQ(ReadLines(dir.path() / "analytics.jsonl").size(), 12u);
}

// At exit the last events go at once; what cannot go is kept on disk and sent first at the next
// start, under the same ids.
TEST_F(UploadFixture, ExitSendsTheLastEventsAndKeepsWhatCannotGoForTheNextStart) {
    // One way for the collector to behave at exit, with the events it should have accepted by then
    // and those that should remain on disk, oldest first.
    struct Case {
        const char* collector;  // "up", "failing" (500 after earlier failures), "silent" (never answers)
        V sentAtExit, kept;
    };
    const Case cases[] = {
        {"up", {"Complete", "ExitButton"}, {}},
        {"failing", {}, {"Mission", "Complete", "ExitButton"}},
        {"silent", {}, {"Mission", "Complete", "ExitButton"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.collector);
        TempDir run;
        analytics_test::BatchCollector server{kKey};
        {
            Engine engine;
            engine.AddService(std::make_unique<WebService>());
            auto* svc = engine.AddService(std::make_unique<AnalyticsService>());
            svc->SetUploadSettings({1000, 50, /*flushInterval*/ 10.0, /*firstRetry*/ 0.1, 300});
            svc->Init(run.path(), server.Url(), kKey);
            const std::string name = c.collector;
            if (name == "failing") {
                server.failuresLeft = 1000;
                // Batch size 1 and no interval send "Mission" at once. Waiting for two requests
                // means that a retry has already failed when the last two events are logged.
                svc->SetUploadSettings({1000, 1, 0.0, 0.1, 300});
                svc->LogEvent("Mission");
                ASSERT_TRUE(net_test::PumpUntil(engine, [&] { return server.requests() >= 2; }));
            } else if (name == "silent") {
                // Set before anything is logged, so that no request can be answered before the
                // hold begins.
                server.hold = true;
                svc->LogEvent("Mission");
            }
            if (name == "up") {
                // Logged within the flush interval before quitting: nothing was due yet.
                svc->LogEvent("Complete");
                svc->LogEvent("ExitButton");
                for (int i = 0; i < 5; ++i) engine.Frame();
                EXPECT_TRUE(server.Batches().empty());
            } else {
                svc->LogEvent("Complete");
                svc->LogEvent("ExitButton");
            }
            // Flush returns how many events are still unsent: 0 for "up" and 3 for the others. In
            // the silent case it has to return although no answer comes.
            EXPECT_EQ(svc->Flush(1.0), c.kept.size());
        }
        if (c.sentAtExit.empty())
            EXPECT_TRUE(server.Batches().empty());
        else
            EXPECT_EQ(server.Names(), (std::vector<V>{c.sentAtExit}));
        const auto unsentFile = run.path() / analytics::kUnsentFileName;
        // The file exists only when something was left over; a complete send must not leave an
        // empty one behind.
        ASSERT_EQ(std::filesystem::exists(unsentFile), !c.kept.empty());
        if (c.kept.empty()) continue;
        std::vector<std::string> names, ids;
        for (auto& l : ReadLines(unsentFile)) names.push_back(l["name"]), ids.push_back(l["uuid"]);
        EXPECT_EQ(names, c.kept);

        // The next start sends them first, with the ids they had, and forgets the file.
        analytics_test::BatchCollector next{kKey};
        // The second run uses the same folder but a new collector, since the old one is still set
        // to fail or hold.
        Engine engine;
        engine.AddService(std::make_unique<WebService>());
        auto* svc = engine.AddService(std::make_unique<AnalyticsService>());
        svc->SetUploadSettings({1000, 50, 0.0, 0.1, 300});
        svc->Init(run.path(), next.Url(), kKey);
        EXPECT_TRUE(std::filesystem::exists(unsentFile));  // kept until they are sent
        svc->LogEvent("Start");
        ASSERT_TRUE(net_test::PumpUntil(engine, [&] { return svc->queuedForUpload() == 0; }));
        std::vector<std::string> sentNames, sentIds;
        for (auto& b : next.Batches())
            for (auto& ev : b["batch"]) sentNames.push_back(ev["event"]), sentIds.push_back(ev["uuid"]);
        // Three kept events plus "Start" make four. Matching ids show that the kept events were
        // resent as they were and not logged anew.
        ASSERT_EQ(sentNames.size(), names.size() + 1);
        EXPECT_EQ(std::vector<std::string>(sentNames.begin(), sentNames.end() - 1), names);
        EXPECT_EQ(std::vector<std::string>(sentIds.begin(), sentIds.end() - 1), ids);
        EXPECT_EQ(sentNames.back(), "Start");
        EXPECT_FALSE(std::filesystem::exists(unsentFile));
    }
}

TEST(Analytics, UploadNeedsAProjectKeyAndNeverLogsIt) {
    TempDir dir;
    Engine e;
    log::Capture cap;
    AnalyticsService noKey;
    noKey.Init(dir.path(), "http://127.0.0.1:9/batch/");
    EXPECT_FALSE(noKey.uploading());
    EXPECT_TRUE(cap.Contains("has no project key; upload stays off"));

    // Refused connections and a kept queue: the key appears in no log line.
    AnalyticsService* a = e.AddService(std::make_unique<AnalyticsService>());
    a->SetUploadSettings({1000, 10, 0.0, 0.1, 300});
    a->Init(dir.path(), "http://127.0.0.1:9/batch/", kKey);
    a->LogEvent("E");
    for (int i = 0; i < 60; ++i) e.Frame();
    a->Flush(0.2);
    // Makes the next check meaningful: the service did write log lines during the failed sends,
    // and the key is in none of them.
    EXPECT_GT(cap.Count("analytics"), 1);
    EXPECT_FALSE(cap.Contains(kKey));
}
