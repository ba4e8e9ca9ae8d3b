// A link handed over to the game in a real window (software OpenGL under a virtual X server when
// there is no display): the menu opens the garage on the linked car, and the player's pointer
// takes the Back button. Screenshots land in the build folder's test_output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/deep_link_startup.h"
#include "app/services_setup.h"
#include "content/cars/car_catalogue.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/engine.h"
#include "engine/platform/deep_links.h"
#include "engine/prefs/prefs.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "engine/ads/house_ads.h"
#include "game/core/process_state.h"
#include "game/services/ads_manager.h"
#include "tests/render/display.h"

using namespace engine;
using namespace game;
namespace fs = std::filesystem;

namespace {

GameObject* Named(Engine& eng, const std::string& name) {
    for (GameObject* o : eng.AllObjects())
        if (o->name == name) return o;
    return nullptr;
}

}  // namespace

TEST(LinkWindow, HandedOverLinkOpensTheGarageOnItsCarAndBackTakesThePointer) {
    WW_REQUIRE_DISPLAY();
    ResetProcessState();
    char tmpl[] = "/tmp/ww-link-window-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    fs::create_directories(dir / "run");
    auto store = PrefStore::OpenInMemory();
    Prefs::Use(store.get());
    {
        Engine eng;
        std::string error;
        wrenchway::ServiceOptions so;
        so.dataDir = dir;
        ASSERT_TRUE(wrenchway::InstallServices(eng, so, error)) << error;
        Renderer* r = eng.FindService<Renderer>();
        wrenchway::StartDeepLinks(eng, {}, dir);
        content::RegisterGameScenes(eng);
        // The facade the splash scene would leave behind, without the splash's wait.
        eng.RegisterScene("Boot", [] { CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "key"; });
        eng.LoadSceneNow("Boot");
        for (int i = 0; i < 10; ++i) eng.Frame();
        eng.LoadSceneNow("MainMenu");
        for (int i = 0; i < 30; ++i) eng.Frame();  // the banner comes up
        EXPECT_TRUE(eng.FindService<HouseAdService>()->bannerVisible());

        bool handed = false;
        std::thread second([&] { handed = HandOverDeepLink(DeepLinkSocketPath(dir), "wrenchway://garage?car_3"); });
        GameObject* garage = Named(eng, "VehicleSelectionUI");
        ASSERT_NE(garage, nullptr);
        for (int i = 0; i < 300 && !garage->activeSelf(); ++i) eng.Frame();
        second.join();
        EXPECT_TRUE(handed);
        ASSERT_TRUE(garage->activeSelf());
        for (int i = 0; i < 20; ++i) eng.Frame();
        EXPECT_FALSE(Named(eng, "MainScreen")->activeSelf());
        for (int i = 0; i < content::CarCount(); ++i) EXPECT_EQ(Named(eng, content::CarName(i))->activeSelf(), i == 2);
        const std::string shot = render_test::OutPath("link_garage.png");
        ASSERT_TRUE(r->Screenshot(shot));
        EXPECT_GT(render_test::DistinctColours(shot), 100);

        // The player leaves the garage with the pointer, as after any visit.
        GameObject* back = Named(eng, "GarageBackButton");
        const Vec2 at = back->GetComponent<RectTransform>()->GetScreenRect().center();
        render_test::PushMouse(r->window(), SDL_MOUSEMOTION, at);
        render_test::PushMouse(r->window(), SDL_MOUSEBUTTONDOWN, at);
        eng.Frame();
        eng.Frame();
        render_test::PushMouse(r->window(), SDL_MOUSEBUTTONUP, at);
        for (int i = 0; i < 40; ++i) eng.Frame();
        EXPECT_FALSE(garage->activeSelf());
        EXPECT_TRUE(Named(eng, "LevelPanel")->activeSelf());
        ASSERT_TRUE(r->Screenshot(render_test::OutPath("link_garage_back.png")));
    }
    Prefs::Use(nullptr);
    ResetProcessState();
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    fs::remove_all(dir, ec);
}
