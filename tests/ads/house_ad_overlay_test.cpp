/*
 * Drives the overlay that draws house ads together with an engine, an event system and a scene,
 * and checks what the player sees and what a tap reaches. The fixture's game scene has one button
 * that fills the screen, so gameClicks counts the taps that get past the ads. Tests ask the
 * service for an ad, run frames until it has loaded, then look up overlay objects by path and
 * press them.
 */
#include <gtest/gtest.h>

#include "engine/ads/house_ad_overlay.h"
#include "engine/ads/house_ads.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

struct Overlay : ::testing::Test {
    Engine e;
    // Initialisers run in declaration order, so the engine has to stay above the services that are
    // added to it.
    UIEventSystem* events = e.AddService(std::make_unique<UIEventSystem>(e));
    HouseAdService* ads = nullptr;
    HouseAdOverlay* overlay = nullptr;
    int gameClicks = 0;

    void SetUp() override {
        Canvas::SetScreenSize(1280, 720);
        HouseAdSettings s;
        s.testAppKey = "test-key";
        s.banner.loadSeconds = 0.1;
        s.interstitial.loadSeconds = 0.1;
        s.rewardedVideo.loadSeconds = 0.1;
        s.rewardedClipSeconds = 3;
        s.interstitialCloseDelay = 0.5;
        s.creatives = {{"Paint booth", "Any colour you like", "Play", {0.8f, 0.2f, 0.2f, 1}, ""}};
        ads = e.AddService(std::make_unique<HouseAdService>(s));
        auto p = std::make_unique<HouseAdOverlay>();
        // Ownership moves to the service on the next line, so a plain pointer is kept for the
        // checks.
        overlay = p.get();
        ads->SetPresenter(std::move(p));

        // A game screen with a full-screen button under the ads.
        e.RegisterScene("Game", [this] {
            GameObject* ui = CreateObject("GameCanvas");
            ui->AddComponent<RectTransform>();
            ui->AddComponent<Canvas>();
            GameObject* b = CreateObject("Everywhere", ui);
            auto* rt = b->AddComponent<RectTransform>();
            rt->anchorMin = {0, 0};
            rt->anchorMax = {1, 1};
            rt->sizeDelta = {0, 0};
            b->AddComponent<Image>();
            b->AddComponent<Button>()->onClick.AddListener([this] { ++gameClicks; });
        });
        e.LoadSceneNow("Game");
        ads->Init("test-key", {AdUnit::Banner, AdUnit::Interstitial, AdUnit::RewardedVideo});
    }
    // Counts 60 frames to the second; adding 0.5 rounds to the nearest frame, so Run(0.2) is 12
    // frames.
    void Run(double seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) e.Frame();
    }
    // A tap is a press, a release and then no pointer at all, one frame each, so the next tap
    // starts afresh. It also uses up three frames of the ad's time.
    void Tap(Vec2 at) {
        events->FeedPointers({{0, at, true}});
        e.Frame();
        events->FeedPointers({{0, at, false}});
        e.Frame();
        events->FeedPointers({});
        e.Frame();
    }
    // Searches under the current root on each call, so it still works after the root is rebuilt.
    // The root must exist; an unknown path gives null, which TextOf does not accept.
    GameObject* Part(const char* path) const {
        Transform* t = overlay->root()->transform.Find(path);
        return t ? &t->gameObject() : nullptr;
    }
    std::string TextOf(const char* path) const { return Part(path)->GetComponent<Text>()->text; }
};

}  // namespace

TEST_F(Overlay, InterstitialCoversTheGameAndItsCloseButtonAppearsAfterTheDelay) {
    ads->LoadInterstitial();
    Run(0.2);
    ASSERT_NE(overlay->root(), nullptr);
    EXPECT_TRUE(overlay->root()->persistent());
    EXPECT_FALSE(Part("Interstitial")->activeSelf());
    Tap({640, 360});
    EXPECT_EQ(gameClicks, 1);  // nothing on screen yet: the game gets the tap

    ads->ShowInterstitial();
    e.Frame();
    EXPECT_TRUE(Part("Interstitial")->activeInHierarchy());
    EXPECT_EQ(TextOf("Interstitial/Panel/Headline"), "Paint booth");
    EXPECT_TRUE(Part("Interstitial/TestMark")->activeSelf());
    EXPECT_FALSE(Part("Interstitial/Close")->activeSelf());
    // On the creative's corner, clear of the screen's top-right corner where the game keeps its
    // own close and settings buttons.
    const Vec2 close = Part("Interstitial/Close")->GetComponent<RectTransform>()->GetScreenRect().center();
    EXPECT_LT(close.x, 1280 - 120);
    EXPECT_GT(close.y, 100);
    // Counting this tap, only four frames have passed since the show, about 0.07 s of the 0.5 s
    // delay, so the button is still hidden.
    Tap(close);  // where the close button will be; also the dimmed screen swallows it
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::Interstitial);
    EXPECT_EQ(gameClicks, 1);
    Run(0.5);
    EXPECT_TRUE(Part("Interstitial/Close")->activeSelf());
    Tap(close);
    EXPECT_EQ(ads->fullScreen(), AdFullScreen::None);
    EXPECT_FALSE(Part("Interstitial")->activeSelf());
    EXPECT_EQ(gameClicks, 1);
}

TEST_F(Overlay, RewardedClipCountsDownAndTheEndCardSaysTheRewardIsEarned) {
    // No load is requested: the service fetches rewarded videos itself, and 0.2 s covers the 0.1 s
    // load time.
    Run(0.2);
    ASSERT_TRUE(ads->IsRewardedVideoAvailable());
    ads->ShowRewardedVideo();
    e.Frame();
    EXPECT_TRUE(Part("RewardedVideo")->activeInHierarchy());
    EXPECT_EQ(TextOf("RewardedVideo/Countdown"), "Reward in 3");
    EXPECT_EQ(TextOf("RewardedVideo/Close/Label"), "Skip");
    Vec3 carBefore = Part("RewardedVideo/Clip/Car")->transform.localPosition();
    Run(1.1);
    // About 1.9 s of the 3 s clip remain, and the countdown rounds up to 2.
    EXPECT_EQ(TextOf("RewardedVideo/Countdown"), "Reward in 2");
    EXPECT_NE(Part("RewardedVideo/Clip/Car")->transform.localPosition(), carBefore);  // the clip moves
    EXPECT_NEAR(Part("RewardedVideo/Progress/Fill")->GetComponent<Image>()->fillAmount(), 1.1f / 3, 0.05f);
    // Brings the total to about 3.1 s, just past the end of the clip.
    Run(2.0);
    EXPECT_EQ(TextOf("RewardedVideo/Countdown"), "Reward earned");
    EXPECT_EQ(TextOf("RewardedVideo/Close/Label"), "Close");
    ASSERT_TRUE(UIEventSystem::Click(*Part("RewardedVideo/Close")));
    e.Frame();
    EXPECT_FALSE(Part("RewardedVideo")->activeSelf());
}

TEST_F(Overlay, BannerSitsAtItsEdgeSurvivesSceneLoadsAndComesBackIfRemoved) {
    ads->LoadBanner(BannerSize::Standard(), BannerPosition::Top);
    Run(0.2);
    GameObject* banner = Part("Banner");
    ASSERT_TRUE(banner->activeInHierarchy());
    Rect r = banner->GetComponent<RectTransform>()->GetScreenRect();
    EXPECT_FLOAT_EQ(r.y, 0);  // screen space: y grows downward from the top edge
    EXPECT_FLOAT_EQ(r.height, 100);
    EXPECT_FLOAT_EQ(r.x + r.width / 2, 640);
    EXPECT_EQ(TextOf("Banner/Headline"), "Paint booth");
    // The game's canvases lay out below it.
    EXPECT_EQ(Canvas::safeArea(), (Rect{0, 100, 1280, 620}));

    e.LoadScene("Game");
    e.Frame();
    EXPECT_TRUE(Part("Banner")->activeInHierarchy());
    ads->HideBanner();
    e.Frame();
    EXPECT_FALSE(Part("Banner")->activeSelf());
    // Hiding the banner gives its 100 units back: the height goes from 620 to the full 720.
    EXPECT_EQ(Canvas::safeArea(), (Rect{0, 0, 1280, 720}));

    Destroy(overlay->root());
    e.Frame();
    e.Frame();
    ASSERT_NE(overlay->root(), nullptr);  // rebuilt
    // The banner was hidden but not destroyed, so it can be displayed in the rebuilt overlay
    // without a new load.
    ads->DisplayBanner();
    e.Frame();
    EXPECT_TRUE(Part("Banner")->activeInHierarchy());
}
