#pragma once
// A fresh process per case with the three scenes in build order: a start-up scene holding the
// advertising facade (house ads, a real analytics log in a temp folder) and the sound controller,
// an empty menu, and a driving scene with a mission HUD, a crashed-car setting and the result
// panels built as the game builds them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "content/scenes/result_panels.h"
#include "content/scenes/scene_registry.h"
#include "engine/ads/house_ads.h"
#include "engine/analytics/analytics.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "engine/ui/ui.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/core/sound_controller.h"
#include "game/driving/vehicle_camera.h"
#include "game/mission/mission_hud.h"
#include "game/mission/player_controller.h"
#include "game/services/ads_manager.h"

// Counts how often its object is shown.
struct ShowCounter final : engine::Component {
    WW_COMPONENT(ShowCounter)
    int shown = 0;
    void OnEnable() override { ++shown; }
};

class ResultsTest : public ::testing::Test {
protected:
    static constexpr int kFps = 60;

    explicit ResultsTest(bool withFacade = true, bool videoFill = true) : withFacade_(withFacade) {
        game::ResetProcessState();
        engine::Prefs::Use(store.get());
        engine::Prefs::SetInt(game::PrefKeys::ControlsPopUpOnceShow, 1);  // not the first mission ever
        engine::Platform::SetHeadless(true);
        char tmpl[] = "/tmp/ww-results-XXXXXX";
        dir = ::mkdtemp(tmpl) ? tmpl : "";
        wrenchway::InstallCoreServices(eng);
        audio = eng.FindService<engine::AudioServer>();
        analytics = eng.AddService(std::make_unique<engine::AnalyticsService>());
        analytics->Init(dir);
        engine::HouseAdSettings ads;
        ads.banner.loadSeconds = 0.05;
        ads.interstitial.loadSeconds = 0.05;
        ads.rewardedVideo.loadSeconds = 0.1;
        ads.rewardedVideo.fill = videoFill;
        ads.rewardedClipSeconds = 1;
        house = eng.AddService(std::make_unique<engine::HouseAdService>(ads));

        eng.RegisterScene("Boot", [this] { BuildBoot(); });
        eng.RegisterScene("MainMenu", [] { engine::CreateObject("MenuRoot"); });
        eng.RegisterScene("GamePlay", [this] { BuildMission(); });
        eng.LoadSceneNow("Boot");
        Frames(30);  // banner, interstitial and video arrive
        StartMission();
    }
    ~ResultsTest() override {
        engine::Prefs::Use(nullptr);
        game::ResetProcessState();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    void BuildBoot() {
        if (withFacade_) engine::CreateObject("AdsManager")->AddComponent<game::AdsManager>()->MediationAppKey = "key";
        auto* obj = engine::CreateObject("SoundController");
        obj->AddComponent<engine::AudioSource>()->playOnAwake = false;
        auto* sc = obj->AddComponent<game::SoundController>();
        sc->btn_sound_clip = engine::AudioClip::Create("click", std::vector<float>(64, 0.0f), 44100);
    }

    // The driving scene as far as the result screens see it: the HUD, its crash overlay and
    // buttons, the gameplay camera and the player's car.
    void BuildMission() {
        engine::GameObject* canvas = engine::kit::AddCanvas("HUDCanvas");
        hud = canvas->AddComponent<game::UIManager>();
        hud->crashedImg = engine::kit::AddGroup(canvas, "CrashedImg", {});
        hud->crashedImg->SetActive(false);
        hud->vehiclesBtn = engine::kit::AddGroup(canvas, "VehiclesBtn", {.size = {10, 10}});
        vehiclesShown = hud->vehiclesBtn->AddComponent<ShowCounter>();
        hud->controlSettings = engine::kit::AddGroup(canvas, "ControlSettings", {.size = {10, 10}});
        hud->controlSettings->SetActive(false);

        engine::GameObject* camObj = engine::CreateObject("MainCamera");
        hud->mainCam = camObj;
        camera = camObj->AddComponent<game::VehicleCamera>();
        camera->SetEnabled(false);  // only its flags matter here
        hud->vehicleCamera = camera;

        engine::GameObject* car = engine::CreateObject("PlayerCar");
        car->tag = "Player";
        body = car->AddComponent<engine::Rigidbody>();
        player = car->AddComponent<game::PlayerController>();
        player->SetEnabled(false);  // no driving here
        hud->playerController = player;

        panels = content::BuildResultPanels(canvas);
        hud->pause = panels.pause;
        hud->gameOver = panels.gameOver;
        hud->levelComplete = panels.levelComplete;
        hud->crashPopUp = panels.crashPopUp;
    }

    // A mission starts as Replay and Home leave the clock: at full speed.
    void StartMission() {
        engine::Time::SetTimeScale(1);
        eng.LoadSceneNow("GamePlay");
        Frames(1);
    }

    // The attempt statics as a fresh process has them (the facade and sound controller stay).
    static void ResetAttempt() {
        game::UIControllerState::LevelStar = 1;
        game::UIManagerState::isPlayerDieOnce = false;
        game::UIManagerState::isStarCollect = false;
        game::UIManagerState::RingCrossingCounter = 0;
        game::UIManagerState::isPause = false;
    }

    // The car hit a hurdle and the popup came up, as the trigger handler and the HUD leave it.
    void Crash() {
        body->isKinematic = true;
        camera->isEndingPoint = true;
        hud->crashedImg->SetActive(true);
        hud->WatchVideoPopUpShow();
        Frames(1);
    }
    bool Revived() const {
        return !panels.crashPopUp->activeSelf() && !hud->crashedImg->activeSelf() && !camera->isEndingPoint &&
               !body->isKinematic && hud->vehiclesBtn->activeSelf();
    }

    // Presses a panel's button as a tap would; false when it cannot be pressed.
    static bool Press(engine::GameObject* panel, const std::string& button) {
        engine::Transform* t = panel->transform.Find("Card/" + button);
        if (!t) ADD_FAILURE() << "no button " << button << " on " << panel->name;
        return t && engine::UIEventSystem::Click(t->gameObject());
    }
    static std::string Label(const engine::Ref<engine::Text>& t) { return t ? t->text : "<none>"; }

    std::vector<std::string> Events() const {
        std::vector<std::string> out;
        std::ifstream in(std::filesystem::path(dir) / "analytics.jsonl");
        for (std::string l; std::getline(in, l);) {
            auto j = nlohmann::json::parse(l, nullptr, false);
            if (j.is_object() && j.contains("name") && j["name"] != engine::analytics::kEventLogin)
                out.push_back(j["name"]);
        }
        return out;
    }
    // Events sent since the last call.
    std::vector<std::string> NewEvents() {
        auto all = Events();
        std::vector<std::string> fresh(all.begin() + std::min(all.size(), seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    int Clicks() const { return audio->Count("click", engine::AudioEvent::Kind::OneShot); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame();
    }
    void RealSeconds(double s) { Frames(int(s * kFps + 0.5)); }

    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    std::string dir;
    engine::Engine eng;
    engine::AudioServer* audio = nullptr;
    engine::AnalyticsService* analytics = nullptr;
    engine::HouseAdService* house = nullptr;

    // The current mission's objects (rebuilt at every load of the driving scene).
    game::UIManager* hud = nullptr;
    game::VehicleCamera* camera = nullptr;
    engine::Rigidbody* body = nullptr;
    game::PlayerController* player = nullptr;
    ShowCounter* vehiclesShown = nullptr;
    content::ResultPanels panels;

private:
    bool withFacade_;
    size_t seen_ = 0;
};
