// The cross-promotion screens in a real window against a real local publisher host serving the
// sample documents and pictures of content/promo: the menu's strip, the games catalogue panel and
// the more-games interstitial, pressed through the pointer path and Escape, at three window shapes. Each
// screen stays on screen and clear of the advertising banner; pictures land in test_output.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/services_setup.h"
#include "content/scenes/promo_panels.h"
#include "content/scenes/scene_registry.h"
#include "engine/ads/house_ads.h"
#include "engine/platform/wall_clock.h"
#include "engine/render/renderer.h"
#include "engine/ui/navigation.h"
#include "engine/ui/ui.h"
#include "game/core/process_state.h"
#include "game/promo/load_assets.h"
#include "game/promo/more_game_data.h"
#include "game/promo/more_games_loading.h"
#include "game/promo/more_games_main_menu.h"
#include "game/services/ads_manager.h"
#include "tests/remote/publisher_host.h"
#include "tests/render/display.h"

using namespace engine;
using namespace game;

namespace {

std::string SampleDocument(const std::string& name, const std::string& base) {
    std::ifstream in(std::filesystem::path(WW_SOURCE_DIR) / "content/promo" / name);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    const std::string sample = "http://127.0.0.1:8642";
    for (size_t at = text.find(sample); at != std::string::npos; at = text.find(sample, at + base.size()))
        text.replace(at, sample.size(), base);
    return text;
}

GameObject* Named(Engine& eng, const std::string& name) {
    for (GameObject* o : eng.AllObjects())
        if (o->name == name && o->activeInHierarchy()) return o;
    return nullptr;
}

struct Shape {
    int width, height;
    bool pictures;  // the README's pictures; the other shapes' names carry their size
};

class PromoWindow : public remote_test::RemoteTest, public ::testing::WithParamInterface<Shape> {};

TEST_P(PromoWindow, StripCatalogueAndInterstitialFromTheLocalHost) {
    WW_REQUIRE_DISPLAY();
    const Shape shape = GetParam();
    ResetProcessState();
    const std::string base = host.Url("");
    for (const char* doc : {"ads_data.xml", "games_catalogue.xml", "more_games.xml"})
        host.Put(std::string("/") + doc, SampleDocument(doc, base));
    host.PutPictures();
    BuildSettings s;
    s.adsDataUrl = host.Url("/ads_data.xml");
    s.gamesCatalogueUrl = host.Url("/games_catalogue.xml");
    s.moreGamesUrl = host.Url("/more_games.xml");
    s.moreGamesFallbackUrl = "https://store.korbel.example/publisher/korbel-games";
    BuildSettings::Use(s);
    Prefs::SetInt("HasLogin", 0);  // keeps the daily bonus popup out of the pictures
    Prefs::SetString("LoginDayTime", ToIso8601(WallClock::Now()));

    Engine eng;  // its own engine: the window belongs to it
    std::string error;
    wrenchway::ServiceOptions so;
    so.dataDir = std::filesystem::temp_directory_path() / ("ww_promo_window_" + std::to_string(::getpid()));
    so.windowWidth = shape.width;
    so.windowHeight = shape.height;
    ASSERT_TRUE(wrenchway::InstallServices(eng, so, error)) << error;
    Renderer* r = eng.FindService<Renderer>();
    ASSERT_NE(r, nullptr);
    auto* house = eng.FindService<HouseAdService>();
    house->settings().banner.loadSeconds = 0.05;
    content::RegisterGameScenes(eng);
    eng.RegisterScene("Boot", [] {
        CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "key";
        content::CreateMoreGamesLoader();
    });
    eng.LoadSceneNow("Boot");
    // As a player meets it: the menu comes after every icon has arrived.
    ASSERT_TRUE(remote_test::PumpUntil(eng, [] {
        auto* d = MoreGameData::Instance.get();
        return d && d->count == 6 && std::all_of(d->IconState.begin(), d->IconState.begin() + 6, [](auto s) {
                   return s == MoreGameData::Picture::Arrived;
               });
    }));
    eng.LoadSceneNow(content::kMainMenuScene);
    // Waits run in tenth-of-a-second frames: software drawing is the slow part of this test.
    auto frames = [&](double seconds) {
        eng.SetFrameTime(0.1);
        for (int i = 0; i < int(seconds * 10.0 + 0.5); ++i) eng.Frame();
        eng.SetFrameTime(1.0 / 60.0);
    };
    frames(0.5);

    const Rect screen{0, 0, float(shape.width), float(shape.height)};
    GameObject* banner = Named(eng, "Banner");
    ASSERT_NE(banner, nullptr) << "the test banner is up";
    const Rect bannerRect = banner->GetComponent<RectTransform>()->GetScreenRect();
    auto onScreenClearOfBanner = [&](const char* name) {
        GameObject* o = Named(eng, name);
        ASSERT_NE(o, nullptr) << name;
        const Rect q = o->GetComponent<RectTransform>()->GetScreenRect();
        EXPECT_GE(q.xMin(), screen.xMin() - 0.5f) << name;
        EXPECT_LE(q.xMax(), screen.xMax() + 0.5f) << name;
        EXPECT_GE(q.yMin(), screen.yMin() - 0.5f) << name;
        const bool overlaps = q.xMin() < bannerRect.xMax() && q.xMax() > bannerRect.xMin() &&
                              q.yMax() > bannerRect.yMin() && q.yMin() < bannerRect.yMax();
        EXPECT_FALSE(overlaps) << name << " reaches under the banner";
        EXPECT_LE(q.yMax(), shape.height + 0.5f) << name;
    };
    auto tap = [&](const char* name) {
        GameObject* o = Named(eng, name);
        ASSERT_NE(o, nullptr) << name;
        const Vec2 at = o->GetComponent<RectTransform>()->GetScreenRect().center();
        auto& events = *eng.FindService<UIEventSystem>();
        auto top = events.RaycastAll(at);
        ASSERT_EQ(events.ButtonAt(at), o->GetComponent<Button>())
            << name << " is covered by " << (top.empty() ? std::string("nothing") : top.front()->name);
        events.FeedPointers({{UIEventSystem::kMousePointerId, at, true}});
        eng.Frame();
        events.FeedPointers({{UIEventSystem::kMousePointerId, at, false}});
        eng.Frame();
    };
    // A key through SDL's event queue, as the window delivers a player's key.
    auto key = [&](SDL_Scancode code) {
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.scancode = code;
            e.key.keysym.sym = SDL_GetKeyFromScancode(code);
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            SDL_PushEvent(&e);
            eng.Frame();
        }
        eng.Frame();
    };
    // Every control of the screen on top (under `root`) lies inside the window and takes a tap.
    auto allReachable = [&](const std::string& root, size_t atLeast) {
        size_t seen = 0;
        for (const ControlView& c : UsableControls(*eng.FindService<UIEventSystem>())) {
            if (c.path.find(root) == std::string::npos) continue;
            ++seen;
            EXPECT_TRUE(c.onScreen && c.reachable) << c.path;
        }
        EXPECT_GE(seen, atLeast) << root;
    };
    auto picture = [&](const std::string& file) {
        const std::string suffix = shape.pictures ? "" : "_" + std::to_string(shape.width) + "x" + std::to_string(shape.height);
        const std::string png = render_test::OutPath(file + suffix + ".png");
        ASSERT_TRUE(r->Screenshot(png));
        EXPECT_GT(render_test::DistinctColours(png), 50);
    };

    // The strip: three draws from the six listed games (this app left out).
    auto shown = FindObjectsOfType<Orvanta::MoreGamesList>();
    EXPECT_GE(shown.size(), 1u);
    EXPECT_LE(shown.size(), 3u);
    for (auto* e : shown) EXPECT_NE(e->gameObject().name, "Wrenchway");
    onScreenClearOfBanner("MoreGamesStrip");
    allReachable("MoreGamesStrip", shown.size());
    onScreenClearOfBanner("MoreGamesButton");
    onScreenClearOfBanner("FeaturedGameButton");
    picture("more_games_strip");

    // The games catalogue: six thumbnails and large pictures, game 3 picked.
    tap("MoreGamesButton");
    auto* panel = FindObjectOfType<LoadAssets>();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(remote_test::PumpUntil(eng, [&] {
        return panel->Tex.size() == 6 && std::all_of(panel->Tex.begin(), panel->Tex.end(), [](auto& t) { return t; }) &&
               panel->LargeGame[5]->texture && panel->LargeGame[5]->texture->width == 512;
    }, 20));
    frames(5);  // the entrance
    EXPECT_EQ(panel->anim->TriggerCount("In"), 1);
    tap("GamesIcon3");
    frames(0.7);
    EXPECT_TRUE(panel->LargeImage[2]->activeSelf());
    EXPECT_FALSE(panel->LargeImage[0]->activeSelf());
    onScreenClearOfBanner("CatalogueWindow");
    allReachable("GamesCataloguePanel", 8);  // six thumbnails, the shown picture, close
    picture("games_catalogue");
    tap("LargeImage3");
    EXPECT_EQ(Platform::OpenedURLs().back(), "https://store.korbel.example/games/skyline-sprint");
    key(SDL_SCANCODE_ESCAPE);  // the panel's close button is its way back
    EXPECT_FALSE(panel->gameObject().activeSelf());

    // The more-games interstitial, featuring one game with its screenshot.
    tap("FeaturedGameButton");
    auto* featured = FindObjectOfType<Orvanta::MoreGames_Loading>();
    ASSERT_NE(featured, nullptr);
    ASSERT_TRUE(remote_test::PumpUntil(eng, [&] { return featured->myData.has_value() && featured->myData->splash.texture; }));
    frames(0.5);
    EXPECT_NE(featured->title->text, "");
    EXPECT_NE(featured->title->text, "Wrenchway");
    onScreenClearOfBanner("FeaturedCard");
    allReachable("InterstitialBottom", 2);  // download and exit
    picture("more_games_interstitial");
    tap("FeaturedDownloadButton");
    EXPECT_EQ(Platform::OpenedURLs().back(), featured->myData->downnloadLink);
    key(SDL_SCANCODE_ESCAPE);
    frames(0.1);
    EXPECT_EQ(FindObjectOfType<Orvanta::MoreGames_Loading>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PromoWindow,
                         ::testing::Values(Shape{1280, 720, true}, Shape{960, 720, false}, Shape{1280, 576, false}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
