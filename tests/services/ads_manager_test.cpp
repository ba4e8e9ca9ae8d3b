/*
 * Checks the ads facade twice over: against a fake service that writes down each request as text
 * and whose events the tests raise by hand, and against the house-ad service driven frame by
 * frame. Requests go down through the AdService methods and results come back as events, which the
 * facade answers with new requests or passes on to its reward listeners. Fixture tests call Boot
 * to build the facade, and many then discard the start-up requests with Take, so that later
 * comparisons see only what their own steps caused.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>

#include "engine/ads/house_ads.h"
#include "engine/analytics/analytics.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/build_settings.h"
#include "game/core/loading.h"
#include "game/core/process_state.h"
#include "game/services/ads_manager.h"

using namespace engine;
using namespace game;

namespace {

// Records what the facade asks of the ad service; tests raise the service's events by hand.
class FakeAdService final : public EngineService, public AdService {
public:
    // Requests in the order they were made. Tests compare the whole list, so an extra or misplaced
    // request fails just as a missing one does.
    std::vector<std::string> calls;
    // Nothing in the fake changes these two flags: showing an ad does not use it up, so a test
    // must clear them itself.
    bool interstitialReady = false;
    bool videoAvailable = false;

    void Init(const std::string& key, const std::vector<AdUnit>& units) override {
        std::string u;
        // One letter per unit in the order given, so "BIR" pins both the set of units and their
        // order.
        for (AdUnit x : units) u += x == AdUnit::Banner ? "B" : x == AdUnit::Interstitial ? "I" : "R";
        calls.push_back("Init:" + key + ":" + u);
    }
    // True even before Init or with an empty key, so tests on the fake judge start-up by the
    // recorded Init text, not by this.
    bool initialized() const override { return true; }
    void ValidateIntegration() override { calls.push_back("Validate"); }
    void LoadBanner(BannerSize s, BannerPosition p) override {
        // The position is logged as its enum number: Bottom gives "LoadBanner:2". A size other
        // than the standard one adds a suffix, which breaks the exact comparisons.
        calls.push_back("LoadBanner:" + std::to_string(int(p)) + (s == BannerSize::Standard() ? "" : ":odd size"));
    }
    void DisplayBanner() override { calls.push_back("DisplayBanner"); }
    void HideBanner() override { calls.push_back("HideBanner"); }
    void DestroyBanner() override { calls.push_back("DestroyBanner"); }
    void LoadInterstitial() override { calls.push_back("LoadInterstitial"); }
    bool IsInterstitialReady() const override { return interstitialReady; }
    void ShowInterstitial(const std::string&) override { calls.push_back("ShowInterstitial"); }
    void FetchRewardedVideo() override { calls.push_back("FetchRewardedVideo"); }
    bool IsRewardedVideoAvailable() const override { return videoAvailable; }
    void ShowRewardedVideo(const std::string&) override { calls.push_back("ShowRewardedVideo"); }

    // Hands over the list and leaves an empty one behind, so each call covers only the requests
    // made since the previous one.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

// The engine owns the service and the scene objects; the two raw pointers only borrow them and
// must not be used after the engine is reset.
struct Facade : ::testing::Test {
    std::unique_ptr<Engine> e;
    FakeAdService* ads = nullptr;
    AdsManager* facade = nullptr;

    void SetUp() override {
        // AdsManager::Instance is static and outlives any one engine, so process state is reset
        // before a new engine is built.
        ResetProcessState();
        BuildSettings s;
        s.adsTestAppKey = "e4b7a2d58";
        // In place before Boot so that test mode can find a key. A test that wants other settings
        // must replace them before it calls Boot.
        BuildSettings::Use(s);
        e = std::make_unique<Engine>();
        ads = e->AddService(std::make_unique<FakeAdService>());
    }
    void TearDown() override {
        // The engine goes first, while its settings still stand; then the defaults return so that
        // the test key does not leak into later tests.
        e.reset();
        BuildSettings::Use(BuildSettings{});
    }
    // Builds the start-up scene with one facade and runs its first frame.
    void Boot(const std::string& key = "live-key", bool testMode = false) {
        // Captures the arguments of Boot by reference, which holds because the builder runs before
        // Boot returns. The scene must not be loaded again afterwards.
        e->RegisterScene("Boot", [&] {
            GameObject* o = CreateObject("AdsManager");
            auto* m = o->AddComponent<AdsManager>();
            m->MediationAppKey = key;
            m->testMode = testMode;
            m->mainBannerPosition = BannerPosition::Bottom;
        });
        e->RegisterScene("MainMenu", [] {});
        e->LoadSceneNow("Boot");
        e->Frame();
        facade = AdsManager::Instance.get();
        ASSERT_NE(facade, nullptr);
    }
};

}  // namespace

TEST_F(Facade, StartsTheServiceOnceAndLoadsBannerAndInterstitialWithoutWaiting) {
    Boot("live-key");
    EXPECT_EQ(ads->Take(), (Calls{"Init:live-key:BIR", "Validate", "LoadBanner:2", "LoadInterstitial"}));
    EXPECT_TRUE(facade->analyticsInitialized);
    EXPECT_EQ(AdsFacadeLink::Instance(), facade);

    // It survives scene loads; a second facade neither replaces it nor is lost.
    e->LoadScene("MainMenu");
    e->Frame();
    ASSERT_TRUE(AdsManager::Instance);
    EXPECT_EQ(AdsManager::Instance.get(), facade);
    GameObject* other = CreateObject("AdsManager2");
    other->AddComponent<AdsManager>();
    EXPECT_EQ(AdsManager::Instance.get(), facade);
    EXPECT_TRUE(other->persistent());
    Destroy(&facade->gameObject());
    e->Frame();
    // The second facade is still alive here, so these checks also show that it does not take over
    // when the first one goes.
    EXPECT_FALSE(AdsManager::Instance);  // destroyed counts as absent
    EXPECT_EQ(AdsFacadeLink::Instance(), nullptr);
}

TEST_F(Facade, TestModeStartsWithTheBuildTestKeyWhateverTheSceneKeyWas) {
    Boot("live-key", /*testMode*/ true);
    EXPECT_EQ(ads->Take().front(), "Init:e4b7a2d58:BIR");
    // The scene's key is overwritten in the component itself, not merely bypassed in the Init
    // call.
    EXPECT_EQ(facade->MediationAppKey, "e4b7a2d58");
}

TEST_F(Facade, TestModeWithoutABuildTestKeyNeverFallsBackToTheLiveKey) {
    BuildSettings::Use(BuildSettings{});
    // Opened before Boot because the message is logged during start-up.
    log::Capture cap;
    Boot("live-key", true);
    EXPECT_EQ(ads->Take().front(), "Init::BIR");  // an empty key: the service stays off
    EXPECT_TRUE(cap.Contains("no test key"));
}

TEST_F(Facade, EveryPlacementShowsAReadyInterstitialAndOtherwiseAsksNothing) {
    Boot();
    ads->Take();
    using Op = void (AdsManager::*)();
    const std::pair<const char*, Op> placements[] = {
        {"OnLoading", &AdsManager::OnLoading},         {"OnHomeButton", &AdsManager::OnHomeButton},
        {"OnNextButton", &AdsManager::OnNextButton},   {"OnReplayButton", &AdsManager::OnReplayButton},
        {"OnGamePause", &AdsManager::OnGamePause},     {"OnGameFail", &AdsManager::OnGameFail},
        {"OnGameComplete", &AdsManager::OnGameComplete}, {"OnMoreGames", &AdsManager::OnMoreGames},
        {"OnExitScreen", &AdsManager::OnExitScreen},   {"OnSettingsScreen", &AdsManager::OnSettingsScreen},
        {"ShowIntersitialAd", &AdsManager::ShowIntersitialAd},
    };
    for (auto [name, op] : placements) {
        // Cleared on every pass, since the previous placement left it true.
        ads->interstitialReady = false;
        (facade->*op)();
        // An empty list also rules out a load request: a placement that finds nothing ready does
        // not ask for an ad.
        EXPECT_EQ(ads->Take(), Calls{}) << name;
        ads->interstitialReady = true;
        (facade->*op)();
        EXPECT_EQ(ads->Take(), Calls{"ShowInterstitial"}) << name;
    }
}

TEST_F(Facade, InterstitialFailuresAndClosesRequestANewOneAtOnceOtherEventsNothing) {
    Boot();
    ads->Take();
    AdError err{AdErrorCode::NoFill, "no fill"};
    ads->InterstitialLoadFailed.Invoke(err);
    ads->InterstitialShowFailed.Invoke(err);
    ads->InterstitialClosed.Invoke();
    EXPECT_EQ(ads->Take(), (Calls{"LoadInterstitial", "LoadInterstitial", "LoadInterstitial"}));
    ads->BannerLoadFailed.Invoke(err);
    ads->BannerLoaded.Invoke();
    ads->InterstitialReady.Invoke();
    ads->InterstitialOpened.Invoke();
    ads->RewardedVideoShowFailed.Invoke(err);
    ads->RewardedVideoClosed.Invoke();
    ads->RewardedVideoAvailabilityChanged.Invoke(true);
    EXPECT_EQ(ads->Take(), Calls{});
    // Re-activation does not subscribe twice.
    facade->gameObject().SetActive(false);
    // A subscription left over from before the deactivation would turn the single close below into
    // two load requests.
    facade->gameObject().SetActive(true);
    ads->InterstitialClosed.Invoke();
    EXPECT_EQ(ads->Take(), (Calls{"LoadInterstitial"}));
}

TEST_F(Facade, BannerOperations) {
    Boot();
    ads->Take();
    facade->HideBanner();
    facade->ShowBanner();
    facade->ShowBannerTop();
    facade->ShowBannerBottom();
    // One sequence for all four operations. The first 2 matches the Bottom position Boot gives the
    // facade, and the 1 comes from ShowBannerTop.
    EXPECT_EQ(ads->Take(), (Calls{"HideBanner", "DestroyBanner", "LoadBanner:2", "DisplayBanner", "LoadBanner:1",
                                  "DisplayBanner", "LoadBanner:2", "DisplayBanner"}));
}

TEST_F(Facade, RewardedVideoWithNoVideoShowsAndDeliversNothingAndKeepsThePendingReward) {
    Boot();
    ads->Take();
    int deliveries = 0;
    facade->OnRewardedVideoCallBack.Add([&](RewardVideoResults, RewardType, int) { ++deliveries; });
    // Values unlike the request below, so that any overwriting by the refused Cash 100 would show.
    facade->_rewardType = RewardType::Coins;
    facade->_rewardValue = 9;
    facade->ShowRewardedVideo(RewardType::Cash, 100);
    EXPECT_FALSE(facade->HasRewardedVideo());
    EXPECT_EQ(ads->Take(), Calls{});
    EXPECT_EQ(facade->_rewardType, RewardType::Coins);
    EXPECT_EQ(facade->_rewardValue, 9);
    EXPECT_FALSE(facade->rewardHandlerRegistered());
    // Raised although no video was shown: with no reward handler registered, the event has nobody
    // to pay.
    ads->RewardedVideoRewarded.Invoke({"DefaultRewardedVideo", "Reward", 1});
    EXPECT_EQ(deliveries, 0);
}

TEST_F(Facade, OnlyTheWatchedVideoPaysWithTheLatestKindAndAmountToEveryListenerInOrder) {
    Boot();
    ads->Take();
    ads->videoAvailable = true;
    std::vector<std::string> got;
    // Declared ahead of the listener, which captures it by reference and reads it only on
    // delivery, after Add has filled it in.
    AdEvent<RewardVideoResults, RewardType, int>::Id selfRemoving = 0;
    selfRemoving = facade->OnRewardedVideoCallBack.Add([&](RewardVideoResults r, RewardType t, int v) {
        got.push_back(fmt::format("first:{}:{}:{}", int(r), int(t), v));
        // Removal in the middle of delivery must not make the second listener miss this same
        // reward.
        facade->OnRewardedVideoCallBack.Remove(selfRemoving);
    });
    facade->OnRewardedVideoCallBack.Add([&](RewardVideoResults r, RewardType t, int v) {
        got.push_back(fmt::format("second:{}:{}:{}", int(r), int(t), v));
    });
    // Baseline of lasting subscriptions. Two shows without a reward may raise it by one only; a
    // second registration would pay twice.
    const size_t permanent = ads->RewardedVideoRewarded.Count();

    facade->ShowRewardedVideo(RewardType::Cash, 100);  // closed before its reward: nothing arrives
    ads->RewardedVideoClosed.Invoke();
    facade->ShowRewardedVideo(RewardType::Gold, 7);
    EXPECT_EQ(ads->RewardedVideoRewarded.Count(), permanent + 1);  // one pending registration at most
    EXPECT_TRUE(got.empty());
    ads->RewardedVideoRewarded.Invoke({"DefaultRewardedVideo", "Reward", 1});
    // Result 0 is Completed and kind 1 is Gold, so Gold 7 is paid and the abandoned Cash 100 is
    // not.
    EXPECT_EQ(got, (std::vector<std::string>{"first:0:1:7", "second:0:1:7"}));
    EXPECT_EQ(facade->_rewardVideoResults, RewardVideoResults::Completed);
    EXPECT_FALSE(facade->rewardHandlerRegistered());
    EXPECT_EQ(ads->Take(), (Calls{"ShowRewardedVideo", "ShowRewardedVideo"}));

    // A reward with no request pending reaches nobody; the self-removed listener is gone.
    got.clear();
    ads->RewardedVideoRewarded.Invoke({"DefaultRewardedVideo", "Reward", 1});
    EXPECT_TRUE(got.empty());
    facade->ShowRewardedVideo(RewardType::Cash, 100);
    ads->RewardedVideoRewarded.Invoke({"DefaultRewardedVideo", "Reward", 1});
    EXPECT_EQ(got, (std::vector<std::string>{"second:0:0:100"}));
}

TEST_F(Facade, LoadSceneByNameOrIndexPutsTheLoadingScreenUnderTheCanvas) {
    Boot();
    GameObject* canvas = CreateObject("Canvas");
    GameObject* tmpl = e->CreateTemplate("LoadingPanel");
    tmpl->transform.SetLocalPosition({5, 6, 0});
    auto* loading = tmpl->AddComponent<Loading>();
    {
        log::Capture cap;
        facade->LoadScene("NextScene");  // no canvas yet
        EXPECT_TRUE(cap.Contains("no canvas"));
    }
    facade->loading = loading;
    facade->SetCanvas(canvas);
    EXPECT_EQ(facade->GetCanvas(), canvas);
    // Moved off the origin to tell local from world placement: keeping the world position would
    // give the copy a local x of 5 - 100 = -95 instead of 5.
    canvas->transform.SetLocalPosition({100, 0, 0});
    facade->LoadScene("NextScene");
    facade->LoadScene(3);
    ASSERT_EQ(canvas->transform.childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        GameObject& copy = canvas->transform.GetChild(i)->gameObject();
        EXPECT_NE(copy.GetComponent<Loading>(), nullptr);
        EXPECT_EQ(copy.transform.localPosition(), Vec3(5, 6, 0));  // local layout kept
    }
    // The scene that owned the canvas goes: the facade has no canvas until the next one is set.
    Destroy(canvas);
    e->Frame();
    // The facade outlives the canvas, so it must report null here and not a pointer to the
    // destroyed object.
    EXPECT_EQ(facade->GetCanvas(), nullptr);
}

TEST(FacadeWithoutServices, EveryOperationIsHarmless) {
    ResetProcessState();
    Engine e;
    e.RegisterScene("Boot", [] { CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "k"; });
    log::Capture cap;
    e.LoadSceneNow("Boot");
    e.Frame();
    AdsManager* m = AdsManager::Instance.get();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(cap.Contains("no ad service"));
    m->ShowBanner();
    m->HideBanner();
    m->OnGameComplete();
    m->ShowRewardedVideo(RewardType::Cash, 100);
    m->SetEvent("Start");
    EXPECT_FALSE(m->HasRewardedVideo());
    // Set even though no analytics service was added, so the flag is no proof that one exists.
    EXPECT_TRUE(m->analyticsInitialized);
}

// The real house-ad service behind the facade, timed by the frame clock.
TEST(FacadeWithHouseAds, InterstitialCycleAndAWatchedVideoPayLaterOnTheMainThread) {
    ResetProcessState();
    Engine e;
    HouseAdSettings s;
    s.interstitial.loadSeconds = 0.5;
    s.rewardedVideo.loadSeconds = 0.5;
    s.rewardedClipSeconds = 3;
    auto* house = e.AddService(std::make_unique<HouseAdService>(s));
    e.RegisterScene("Boot", [] { CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "k"; });
    e.LoadSceneNow("Boot");
    auto run = [&](double seconds) {
        // Counts 60 frames to the second. Adding 0.5 rounds to the nearest frame, so 2.9 seconds
        // gives 174 frames even if the product falls a hair short.
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) e.Frame();
    };
    // Just past the 0.5 second load time, so the first interstitial and video are in.
    run(0.6);
    AdsManager* m = AdsManager::Instance.get();
    ASSERT_TRUE(house->initialized());
    EXPECT_TRUE(house->bannerLoaded());
    ASSERT_TRUE(house->IsInterstitialReady());

    m->OnGameComplete();
    EXPECT_EQ(house->fullScreen(), AdFullScreen::Interstitial);
    run(0.1);
    ASSERT_TRUE(house->CloseInterstitial());
    e.Frame();  // the close arrives; the facade asks for the next one at once
    EXPECT_TRUE(house->interstitialLoading());
    m->OnGamePause();  // before it arrives: nothing shows
    EXPECT_EQ(house->fullScreen(), AdFullScreen::None);
    run(0.6);
    EXPECT_TRUE(house->IsInterstitialReady());

    std::vector<std::tuple<RewardVideoResults, RewardType, int>> got;
    m->OnRewardedVideoCallBack.Add([&](RewardVideoResults r, RewardType t, int v) { got.emplace_back(r, t, v); });
    ASSERT_TRUE(m->HasRewardedVideo());
    // With the game clock stopped, the clip can only finish if it is timed by unscaled time.
    e.SetTimeScale(0);  // the crash popup pauses nothing the video needs
    m->ShowRewardedVideo(RewardType::Cash, 100);
    EXPECT_TRUE(got.empty());
    // Stops just short of the 3 second clip; the 0.2 seconds that follow bring the total to 3.1
    // and cross its end.
    run(2.9);
    EXPECT_TRUE(got.empty());
    run(0.2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_tuple(RewardVideoResults::Completed, RewardType::Cash, 100));
    house->CloseRewardedVideo();
    // Leaves time for any late event: closing the video after its reward must not pay a second
    // time.
    run(1);
    EXPECT_EQ(got.size(), 1u);
}
