/*
 * Drives the game's analytics calls through a real engine and checks what reaches the log, a file
 * with one JSON object to a line. Each fixture test gets its own temporary directory and engine.
 * The test bodies read the file back after acting, so they check what was written and in which
 * order. Boot has to run first wherever events are expected, since it creates the AdsManager
 * through which they are sent. The ad tests then step frames so that the house ads can load and
 * finish.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "engine/analytics/analytics.h"
#include "engine/ads/house_ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/process_state.h"
#include "game/services/ads_manager.h"
#include "game/services/analytics_events.h"
#include "game/services/test_script.h"

using namespace engine;
using namespace game;
using nlohmann::json;

namespace {

class TempDir {
public:
    // mkdtemp fills in the six X characters inside tmpl itself, so on success tmpl already holds
    // the real name. On failure the path stays empty.
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ww-events-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data()) ? tmpl : std::string();
    }
    ~TempDir() {
        // With an error_code, remove_all reports failure instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that can't be opened gives an empty list, not an error. A line that is not complete JSON
// makes parse throw and so fails the test.
std::vector<json> Lines(const std::filesystem::path& dir) {
    std::vector<json> out;
    std::ifstream in(dir / "analytics.jsonl");
    for (std::string l; std::getline(in, l);) out.push_back(json::parse(l));
    return out;
}

// User property lines carry no "name" and are skipped, so after Boot the list starts with "login"
// although the file has two lines.
std::vector<std::string> EventNames(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (auto& l : Lines(dir))
        if (l.contains("name")) out.push_back(l["name"]);
    return out;
}

// Members are destroyed in reverse order, so the engine and the services it owns go before the
// directory does. The two raw pointers are borrowed from the engine and are valid as long as it
// lives.
struct Events : ::testing::Test {
    TempDir dir;
    std::unique_ptr<Engine> e;
    AnalyticsService* analytics = nullptr;
    HouseAdService* house = nullptr;

    void SetUp() override {
        // Statics such as the selected level outlive a test, so they are reset before the engine
        // is built.
        ResetProcessState();
        e = std::make_unique<Engine>();
        analytics = e->AddService(std::make_unique<AnalyticsService>());
        analytics->Init(dir.path());
        HouseAdSettings s;
        // Short times keep the ad test brief: 30 frames are enough for loading and 70 for a whole
        // clip.
        s.rewardedVideo.loadSeconds = 0.1;
        s.rewardedClipSeconds = 1;
        house = e->AddService(std::make_unique<HouseAdService>(s));
    }
    void Boot() {
        // The key is set inside the scene builder, so it is in place before the first frame runs.
        e->RegisterScene("Boot", [] { CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "k"; });
        e->LoadSceneNow("Boot");
        e->Frame();
    }
};

}  // namespace

// The cases sit on both sides of the change in width: 9 gives "09", 10 gives "10", and 100 keeps
// its three digits.
TEST(AnalyticsEventNames, LevelSuffixHasTwoDigitsUpToNineAndPlainDecimalAfter) {
    const std::tuple<const char*, int, const char*> cases[] = {
        {"Start", 1, "Start_Level_01"},     {"Start", 7, "Start_Level_07"},    {"Fail", 9, "Fail_Level_09"},
        {"Fail", 10, "Fail_Level_10"},      {"Fail", 100, "Fail_Level_100"},   {"AbortGameplay", 3, "AbortGameplay_Level_03"},
        {"Complete", 12, "Complete_Level_12"},
    };
    for (auto [base, level, want] : cases) EXPECT_EQ(AnalyticsEvents::LevelEventName(base, level), want);
}

TEST_F(Events, StartUpThenLevelPairsGoToTheLogInOrder) {
    log::Capture cap;
    Boot();
    EXPECT_TRUE(cap.Contains("Enabling data collection."));
    auto lines = Lines(dir.path());
    // An assertion, because the lines are indexed right after it.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["user_property"], analytics::kUserPropertySignUpMethod);
    EXPECT_EQ(lines[0]["value"], "Google");
    EXPECT_EQ(lines[1]["name"], analytics::kEventLogin);
    EXPECT_EQ(analytics->sessionTimeout(), 1800.0);

    // No level is passed to SendLevelEvents; the suffix comes from this static. Level 7 therefore
    // gives the pair "Fail" and "Fail_Level_07".
    UIControllerState::SelectedLevel = 7;
    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::Fail);
    UIControllerState::SelectedLevel = 10;
    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::AbortGameplay);
    AnalyticsEvents::Send(AnalyticsEvents::SettingsButton);
    AdsManager::Instance->SetEventWithParam("Screen", "level", 4);
    EXPECT_EQ(EventNames(dir.path()), (std::vector<std::string>{"login", "Fail", "Fail_Level_07", "AbortGameplay",
                                                                 "AbortGameplay_Level_10", "SettingsButton", "Screen"}));
    EXPECT_EQ(Lines(dir.path()).back()["param"], json({{"level", 4}}));
}

// Boot is not called, so there is no AdsManager. Sending must then do nothing instead of failing.
TEST_F(Events, WithoutAFacadeNothingIsSent) {
    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::Start);
    AnalyticsEvents::Send(AnalyticsEvents::ExitButton);
    EXPECT_TRUE(Lines(dir.path()).empty());
}

TEST_F(Events, DeveloperTestScreenActsThenReports) {
    Boot();
    for (int i = 0; i < 30; ++i) e->Frame();  // banner, interstitial and video arrive
    GameObject* o = CreateObject("Test");
    auto* ts = o->AddComponent<TestScript>();
    struct Case {
        TestScript::Placement placement;
        const char* event;  // nullptr: none
    };
    const Case cases[] = {
        {TestScript::Placement::HideBanner, "Banner Hide"},
        {TestScript::Placement::ShowBanner, "Banner_Show"},
        {TestScript::Placement::ShowInterstitial, "Interstitial Show"},
        {TestScript::Placement(4), nullptr},
        {TestScript::Placement::Loading, nullptr},
    };
    for (const Case& c : cases) {
        // Counted anew for each case, so a case answers just for its own event. With no event
        // expected, the count must not move.
        size_t before = EventNames(dir.path()).size();
        ts->AdPlacement = c.placement;
        ts->ShowPlacement("ignored");
        auto names = EventNames(dir.path());
        if (c.event) {
            ASSERT_EQ(names.size(), before + 1);
            EXPECT_EQ(names.back(), c.event);
        } else {
            EXPECT_EQ(names.size(), before);
        }
    }
    // The loop above runs no frames, so the banner asked for again has had no time to load.
    EXPECT_FALSE(house->bannerVisible());  // shown again, loading
    EXPECT_EQ(house->fullScreen(), AdFullScreen::Interstitial);
    // The interstitial still holds the full screen, so it is closed before the video is shown.
    house->CloseInterstitial();

    // Rewarded: its listener goes once it has heard the result.
    ts->AdPlacement = TestScript::Placement::ShowRewardedVideo;
    ASSERT_TRUE(AdsManager::Instance->HasRewardedVideo());
    ts->ShowPlacement("");
    EXPECT_EQ(EventNames(dir.path()).back(), "Rewarded Video Show");
    // ShowPlacement adds one listener. After the one-second clip it is gone again, so repeated
    // shows don't pile up listeners.
    EXPECT_EQ(AdsManager::Instance->OnRewardedVideoCallBack.Count(), 1u);
    for (int i = 0; i < 70; ++i) e->Frame();
    EXPECT_EQ(AdsManager::Instance->OnRewardedVideoCallBack.Count(), 0u);
    house->CloseRewardedVideo();
    ts->ShowPlacement("");  // the next video is not in yet
    // Capturing starts after the first refused request, so the message has to come from the second
    // one.
    log::Capture cap;
    ts->ShowPlacement("");
    EXPECT_TRUE(cap.Contains("Rewarded Video Not Available"));
}
