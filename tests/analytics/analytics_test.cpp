#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/net/http_test_server.h"

using namespace engine;
using nlohmann::json;

namespace {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ww-analytics-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::vector<json> ReadLines(const std::filesystem::path& file) {
    std::vector<json> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) out.push_back(json::parse(line));  // throws on a bad line
    return out;
}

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
    ASSERT_TRUE(a.Init(dir.path() / "nested" / "data"));
    a.SetUserProperty(analytics::kUserPropertySignUpMethod, "Google");
    a.LogEvent(analytics::kEventLogin);
    a.LogEvent("Banner Hide");
    a.LogEvent("Odd \"name\"\n");
    a.LogEvent("Level", "level", 12);
    a.SetEnabled(false);
    a.LogEvent("Dropped");
    a.SetEnabled(true);
    a.LogEvent("Start_Level_07");

    auto lines = ReadLines(dir.path() / "nested" / "data" / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(Names(lines), (std::vector<std::string>{"Early", "login", "Banner Hide", "Odd \"name\"\n", "Level",
                                                      "Start_Level_07"}));
    EXPECT_EQ(lines[1]["user_property"], "sign_up_method");
    EXPECT_EQ(lines[1]["value"], "Google");
    EXPECT_EQ(lines[5]["param"], json({{"level", 12}}));
    EXPECT_FALSE(lines[2].contains("param"));
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    for (auto& l : lines) {
        EXPECT_EQ(l["session"], a.sessionId());
        EXPECT_NEAR(double(l["time"].get<int64_t>()), double(now), 60'000.0);
    }
    EXPECT_EQ(a.UserProperty("sign_up_method"), "Google");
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
    a.SetClock([&] { return t; });
    a.Init(dir.path());
    EXPECT_EQ(a.sessionTimeout(), 1800.0);
    a.SetSessionTimeout(10);
    {
        log::Capture cap;
        a.SetSessionTimeout(0);
        EXPECT_TRUE(cap.Contains("not positive"));
        EXPECT_EQ(a.sessionTimeout(), 10.0);
    }
    std::vector<std::string> sessions;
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
    EXPECT_EQ(a.eventsLogged(), 1u);
    EXPECT_EQ(a.queuedForUpload(), 0u);
}

namespace {

struct UploadFixture : ::testing::Test {
    std::atomic<int> failuresLeft{0};
    net_test::HttpServer server{[this](const net_test::Request&) {
        if (failuresLeft > 0) {
            --failuresLeft;
            return net_test::Response{500, "down"};
        }
        return net_test::Response{204, ""};
    }};
    TempDir dir;
    Engine e;
    AnalyticsService* a = nullptr;

    void SetUp() override {
        a = e.AddService(std::make_unique<AnalyticsService>());
    }
    std::vector<std::vector<std::string>> Batches() {
        std::vector<std::vector<std::string>> out;
        for (auto& r : server.Requests()) {
            auto body = json::parse(r.body);
            std::vector<std::string> names;
            for (auto& ev : body["events"]) names.push_back(ev["name"]);
            out.push_back(names);
        }
        return out;
    }
};

}  // namespace

TEST_F(UploadFixture, BatchesGoInOrderWithPropertiesAndAPartialBatchWaitsForTheInterval) {
    a->SetUploadSettings({/*maxQueued*/ 1000, /*batchSize*/ 3, /*flushInterval*/ 1.0, 2, 300});
    a->Init(dir.path(), server.Url("/collect"));
    ASSERT_TRUE(a->uploading());
    a->SetUserProperty("sign_up_method", "Google");
    for (int i = 1; i <= 7; ++i) a->LogEvent("E" + std::to_string(i));

    double thirdAt = -1;
    ASSERT_TRUE(net_test::PumpUntil(e, [&] {
        if (thirdAt < 0 && server.Requests().size() == 3) thirdAt = e.realtimeSinceStartup();
        return a->queuedForUpload() == 0 && thirdAt >= 0;
    }));
    EXPECT_GE(thirdAt, 1.0);  // the seventh event waited for the flush interval

    using V = std::vector<std::string>;
    EXPECT_EQ(Batches(), (std::vector<V>{{"E1", "E2", "E3"}, {"E4", "E5", "E6"}, {"E7"}}));
    auto first = server.Requests().front();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.Header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(first.body)["user"], json({{"sign_up_method", "Google"}}));
}

TEST_F(UploadFixture, FailedBatchIsRetriedWithDoublingBackOffAndSentOnce) {
    failuresLeft = 2;
    a->SetUploadSettings({1000, 10, /*flushInterval*/ 0.0, /*firstRetry*/ 0.5, /*maxRetry*/ 300});
    a->Init(dir.path(), server.Url("/collect"));
    a->LogEvent("A");
    a->LogEvent("B");
    log::Capture cap;
    std::vector<double> attemptAt;
    size_t seen = 0;
    ASSERT_TRUE(net_test::PumpUntil(e, [&] {
        if (server.Requests().size() > seen) {
            seen = server.Requests().size();
            attemptAt.push_back(e.realtimeSinceStartup());
        }
        return a->queuedForUpload() == 0;
    }));
    ASSERT_EQ(attemptAt.size(), 3u);
    EXPECT_GE(attemptAt[1] - attemptAt[0], 0.5);
    EXPECT_GE(attemptAt[2] - attemptAt[1], 1.0);
    EXPECT_EQ(cap.Count("retrying in"), 2);
    using V = std::vector<std::string>;
    EXPECT_EQ(Batches(), (std::vector<V>{{"A", "B"}, {"A", "B"}, {"A", "B"}}));
}

TEST_F(UploadFixture, BoundedQueueDropsOldestWithOneLogLine) {
    failuresLeft = 1;
    a->SetUploadSettings({/*maxQueued*/ 5, /*batchSize*/ 100, 0.0, /*firstRetry*/ 0.2, 300});
    a->Init(dir.path(), server.Url("/collect"));
    log::Capture cap;
    for (int i = 1; i <= 12; ++i) a->LogEvent("E" + std::to_string(i));
    EXPECT_EQ(a->queuedForUpload(), 5u);
    EXPECT_EQ(cap.Count("oldest are dropped"), 1);
    ASSERT_TRUE(net_test::PumpUntil(e, [&] { return a->queuedForUpload() == 0; }));
    using V = std::vector<std::string>;
    EXPECT_EQ(Batches(), (std::vector<V>{{"E8", "E9", "E10", "E11", "E12"}, {"E8", "E9", "E10", "E11", "E12"}}));
    // Every event stays in the local log even when the upload queue dropped it.
    EXPECT_EQ(ReadLines(dir.path() / "analytics.jsonl").size(), 12u);
}
