// The crash-and-revive flow of a real mission in a real window (software OpenGL under a virtual X
// server when there is no display): the car hits a hurdle, the crash popup comes up, the house-ad
// rewarded clip plays to its end, the car is revived and drives on, and the level-complete screen
// shows. Screenshots land in the build folder's test_output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "app/services_setup.h"
#include "content/levels/yard.h"
#include "content/scenes/scene_registry.h"
#include "engine/ads/house_ads.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/ui/ui.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/driving/vehicle_camera.h"
#include "game/mission/level_manager.h"
#include "game/mission/mission_hud.h"
#include "game/mission/player_controller.h"
#include "game/services/ads_manager.h"
#include "tests/render/display.h"

using namespace engine;
using namespace game;

namespace {

using render_test::DistinctColours;
using render_test::OutPath;

}  // namespace

TEST(CrashReviveWindow, HurdleCrashVideoReviveAndLevelComplete) {
    WW_REQUIRE_DISPLAY();
    ResetProcessState();
    auto store = PrefStore::OpenInMemory();
    Prefs::Use(store.get());
    Prefs::SetInt(PrefKeys::ControlsPopUpOnceShow, 1);  // not the first mission ever
    const std::filesystem::path dataDir =
        std::filesystem::temp_directory_path() / ("ww_crash_window_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dataDir);

    Engine eng;
    std::string error;
    wrenchway::ServiceOptions so;
    so.dataDir = dataDir;
    so.windowWidth = 1280;
    so.windowHeight = 720;
    ASSERT_TRUE(wrenchway::InstallServices(eng, so, error)) << error;
    Renderer* r = eng.FindService<Renderer>();
    ASSERT_NE(r, nullptr);
    HouseAdService* house = eng.FindService<HouseAdService>();
    ASSERT_NE(house, nullptr);
    house->settings().banner.loadSeconds = 0.05;
    house->settings().interstitial.loadSeconds = 0.05;
    house->settings().rewardedVideo.loadSeconds = 0.1;
    house->settings().rewardedClipSeconds = 3;  // a short clip keeps the run short
    content::RegisterGameScenes(eng);
    // The facade the splash scene would leave behind, without the splash's wait.
    eng.RegisterScene("Boot", [] { CreateObject("AdsManager")->AddComponent<AdsManager>()->MediationAppKey = "key"; });
    eng.LoadSceneNow("Boot");
    for (int i = 0; i < 20; ++i) eng.Frame();  // banner, interstitial and video arrive
    ASSERT_TRUE(AdsManager::Instance);
    ASSERT_TRUE(house->IsRewardedVideoAvailable());

    UIControllerState::SelectedMissionMode = 1;
    UIControllerState::SelectedLevel = 1;
    UIControllerState::LevelStar = 1;
    eng.LoadSceneNow(content::kGamePlayScene);
    auto frames = [&](double seconds) {
        for (int i = 0; i < int(seconds * 60.0 + 0.5); ++i) eng.Frame();
    };
    frames(0.5);
    auto* hud = FindObjectOfType<UIManager>();
    auto* manager = FindObjectOfType<LevelManager>();
    auto* camera = FindObjectOfType<VehicleCamera>();
    ASSERT_TRUE(hud && manager && camera);
    GameObject* car = manager->PlayerCar();
    ASSERT_NE(car, nullptr);
    auto* body = car->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);

    // Drive the car into the nearest hurdle: set it down a few metres short, facing it, rolling.
    std::vector<GameObject*> hurdles = eng.FindGameObjectsWithTag("Hurdles");
    ASSERT_FALSE(hurdles.empty());
    const Vec3 start = car->transform.position();
    GameObject* hurdle = hurdles.front();
    for (GameObject* h : hurdles)
        if (glm::length(h->transform.position() - start) < glm::length(hurdle->transform.position() - start)) hurdle = h;
    const Vec3 target = hurdle->transform.position();
    Vec3 flat = target - start;
    flat.y = 0;
    Vec3 dir = glm::length(flat) > 0.1f ? glm::normalize(flat) : Vec3(0, 0, 1);
    // From the start's side if the way there is open ground, else from the first side that is.
    const auto clear = [&](const Vec3& d) {
        for (float back = 1.0f; back <= 8.0f; back += 1.0f)
            if (content::yard::IsSolid(target - d * back, 2.0f)) return false;
        return true;
    };
    for (int turn = 0; turn < 8 && !clear(dir); ++turn) dir = AngleAxis(45.0f, {0, 1, 0}) * dir;
    car->transform.SetPosition(Vec3(target.x, start.y, target.z) - dir * 7.0f);
    car->transform.SetRotation(LookRotation(dir));
    body->SetAngularVelocity({0, 0, 0});
    for (int i = 0; i < 120 && !body->isKinematic; ++i) {
        body->SetVelocity(dir * 8.0f);
        eng.Frame();
    }
    ASSERT_TRUE(body->isKinematic) << "the car never hit the hurdle " << hurdle->name;
    EXPECT_TRUE(camera->isEndingPoint);
    EXPECT_TRUE(hud->crashedImg->activeSelf());
    // The car freezes touching the hurdle, and a revive right there would be a fresh hit on the
    // next step; set it back a little, as a bounce off the hurdle would leave it.
    car->transform.SetPosition(car->transform.position() - dir * 1.5f);

    // The popup follows four seconds after the hit.
    frames(3.5);
    EXPECT_FALSE(hud->crashPopUp->activeSelf());
    frames(0.7);
    ASSERT_TRUE(hud->crashPopUp->activeSelf());
    frames(0.3);  // let its opening settle
    const std::string crashPng = OutPath("crash_popup.png");
    ASSERT_TRUE(r->Screenshot(crashPng));
    EXPECT_GT(DistinctColours(crashPng), 50);

    // Revive: the rewarded clip plays with its countdown.
    Transform* revive = hud->crashPopUp->transform.Find("Card/ReviveBtn");
    ASSERT_NE(revive, nullptr);
    ASSERT_TRUE(UIEventSystem::Click(revive->gameObject()));
    frames(1.2);
    ASSERT_EQ(house->fullScreen(), AdFullScreen::RewardedVideo);
    EXPECT_FALSE(house->screen().clipFinished);
    EXPECT_GE(house->screen().countdown, 1);
    EXPECT_LE(house->screen().countdown, 2);
    EXPECT_TRUE(body->isKinematic);  // no revive before the end
    const std::string videoPng = OutPath("crash_revive_video.png");
    ASSERT_TRUE(r->Screenshot(videoPng));
    EXPECT_GT(DistinctColours(videoPng), 20);

    // The clip ends, the reward revives the car, the end card closes.
    frames(2.2);
    EXPECT_TRUE(house->screen().clipFinished);
    EXPECT_FALSE(hud->crashPopUp->activeSelf());
    EXPECT_FALSE(hud->crashedImg->activeSelf());
    EXPECT_FALSE(camera->isEndingPoint);
    EXPECT_FALSE(body->isKinematic);
    EXPECT_TRUE(hud->vehiclesBtn->activeSelf());
    ASSERT_TRUE(house->CloseRewardedVideo());

    // Driving again: back away from the hurdle and roll on.
    const Vec3 revivedAt = car->transform.position();
    for (int i = 0; i < 60; ++i) {
        body->SetVelocity(-dir * 6.0f);
        eng.Frame();
    }
    EXPECT_GT(glm::length(car->transform.position() - revivedAt), 3.0f);
    EXPECT_FALSE(body->isKinematic);
    const std::string drivePng = OutPath("crash_revived_driving.png");
    ASSERT_TRUE(r->Screenshot(drivePng));
    EXPECT_GT(DistinctColours(drivePng), 50);

    // The mission ends: level complete, past the interstitial it brings.
    hud->LevelComplete();
    frames(0.5);
    if (house->fullScreen() == AdFullScreen::Interstitial) {
        std::printf("level complete brought an interstitial; closing it\n");
        EXPECT_TRUE(house->CloseInterstitial());
        frames(0.3);
    }
    EXPECT_EQ(house->fullScreen(), AdFullScreen::None);
    EXPECT_TRUE(hud->levelComplete->activeSelf());
    frames(1.5);  // the totals count up
    const std::string completePng = OutPath("crash_level_complete.png");
    ASSERT_TRUE(r->Screenshot(completePng));
    EXPECT_GT(DistinctColours(completePng), 50);

    Prefs::Use(nullptr);
    ResetProcessState();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}
