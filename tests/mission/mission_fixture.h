/*
 * Sets up the engine anew for each test and loads the driving scene for a chosen mission.
 * StartMission sets the menu's choices, loads the scene and then looks up the objects tests work
 * with, so those pointers are null until it has run. From then on a test moves time forward itself
 * with Frames or Seconds.
 */
#pragma once
// A fresh process for each case: in-memory preferences, reset statics, the headless services of
// the app, the game's three scenes registered, and helpers to start a mission directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/services_setup.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/core/process_state.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_control.h"
#include "game/mission/level.h"
#include "game/mission/level_manager.h"
#include "game/mission/mission_hud.h"
#include "game/mission/player_controller.h"

class MissionTest : public ::testing::Test {
protected:
    // Old static state is cleared and the in-memory store put in place before services or scenes
    // are set up, so nothing from an earlier test is picked up.
    MissionTest() {
        game::ResetProcessState();
        engine::Prefs::Use(store.get());
        engine::Platform::SetHeadless(true);
        // The process id keeps test processes running side by side out of each other's folder.
        dataDir = std::filesystem::temp_directory_path() / ("ww_mission_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dataDir);
        std::string error;
        wrenchway::ServiceOptions so;
        so.headless = true;
        so.dataDir = dataDir;
        wrenchway::InstallServices(eng, so, error);
        content::RegisterGameScenes(eng);
        input = eng.FindService<engine::InputService>()->scripted();
    }
    ~MissionTest() override {
        // Detached here because the store is destroyed only after this body, and Prefs must not
        // keep a pointer to it.
        engine::Prefs::Use(nullptr);
        game::ResetProcessState();
        // With an error code a failed removal does not throw, which in a destructor would end the
        // program.
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // Loads the driving scene for a mission as the menu would leave it, and runs its first frame.
    void StartMission(int mode, int level) {
        // Set before the load, so the scene finds them when it starts. A star collected in the
        // mission adds to LevelStar, taking it from 1 to 2.
        game::UIControllerState::SelectedMissionMode = mode;
        game::UIControllerState::SelectedLevel = level;
        game::UIControllerState::LevelStar = 1;
        eng.LoadSceneNow(content::kGamePlayScene);
        eng.Frame();
        hud = engine::FindObjectOfType<game::UIManager>();
        manager = engine::FindObjectOfType<game::LevelManager>();
        camera = engine::FindObjectOfType<game::VehicleCamera>();
        // A missing manager or car leaves the pointers that depend on it null, so tests assert on
        // them before use.
        car = manager ? manager->PlayerCar() : nullptr;
        player = car ? car->GetComponent<game::PlayerController>() : nullptr;
        body = car ? car->GetComponent<engine::Rigidbody>() : nullptr;
        currentLevel = manager ? manager->currlevel.get() : nullptr;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame();
    }
    // Turns seconds into frames at 60 a second; the 0.5 rounds to the nearest, so a product just
    // under a whole number does not lose a frame. 2.9 s gives 174.
    void Seconds(double s) { Frames(int(s * 60.0 + 0.5)); }

    // Declared before eng, so it is destroyed after it.
    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    std::filesystem::path dataDir;
    engine::Engine eng;
    engine::ScriptedInput* input = nullptr;
    // None of these pointers owns its object, and a second StartMission looks them all up again in
    // the newly loaded scene.
    game::UIManager* hud = nullptr;
    game::LevelManager* manager = nullptr;
    game::VehicleCamera* camera = nullptr;
    engine::GameObject* car = nullptr;
    game::PlayerController* player = nullptr;
    engine::Rigidbody* body = nullptr;
    game::Level* currentLevel = nullptr;
};
