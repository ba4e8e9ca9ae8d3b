// Level set-up and the HUD's flow around the tasks: which level, car, colour, sky and sun a
// selection gives, the first mission's controls popup, pause and game over.
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "content/cars/car_catalogue.h"
#include "content/levels/level_loader.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "mission_fixture.h"

using namespace engine;
using namespace game;

// The index in each case is the level's place in one flat list of ten levels per mode: (mode - 1)
// * 10 + level - 1. Mode 2 level 3 gives 10 + 2 = 12, and mode 3 level 10 gives 20 + 9 = 29.
TEST_F(MissionTest, SelectionEnablesItsLevelOnly) {
    struct Case {
        int mode, level, index;
    };
    for (const Case& c : {Case{1, 1, 0}, Case{2, 3, 12}, Case{3, 10, 29}}) {
        SCOPED_TRACE(c.index);
        StartMission(c.mode, c.level);
        // Walks the whole list, so a second level left switched on fails as surely as the right
        // one left off.
        for (size_t i = 0; i < manager->LevelList.size(); ++i)
            EXPECT_EQ(manager->LevelList[i]->activeSelf(), int(i) == c.index) << i;
        EXPECT_EQ(currentLevel, manager->LevelList[size_t(c.index)]->GetComponent<Level>());
        // Compared with the level file and not with a literal, so a change to a level's task count
        // needs no change here.
        EXPECT_EQ(currentLevel->TotalNoTask, content::levels::LoadLevel(c.mode, c.level).tasks);
        // Sky and sun are held per mode, not per level, hence the index mode - 1.
        EXPECT_EQ(manager->mainCamSkybox->material, manager->skyList[size_t(c.mode - 1)]);
        EXPECT_EQ(manager->directionalLight->color, manager->lightColorList[size_t(c.mode - 1)]);
        // Task 0 alone is on, and the HUD sends the player to the paint booth.
        for (int t = 0; t < 5; ++t) EXPECT_EQ(currentLevel->TaskList[size_t(t)]->activeSelf(), t == 0);
        EXPECT_EQ(hud->gameTotalTask_txt->text, "Proceed to the Paint Booth");
        EXPECT_FALSE(currentLevel->FinalDestinationPanel->activeSelf());
    }
}

// Car and colour come from the stored preferences, the start point from the mode. The preferences
// must be written before StartMission, because the scene reads them while it sets itself up.
TEST_F(MissionTest, CarColourAndStartPointFollowTheStoredChoice) {
    struct Case {
        int vehicle, colour, mode;
        bool movedToStart;
    };
    for (const Case& c : {Case{0, 2, 2, true}, Case{1, 3, 3, false}, Case{4, 5, 1, true}}) {
        SCOPED_TRACE(c.vehicle);
        Prefs::SetInt(PrefKeys::SelectedVehicle, c.vehicle);
        Prefs::SetInt(PrefKeys::SelectedVehicleColor, c.colour);
        StartMission(c.mode, 1);
        EXPECT_EQ(manager->CarIndex, c.vehicle);
        for (size_t i = 0; i < manager->CarsList.size(); ++i)
            EXPECT_EQ(manager->CarsList[i]->activeSelf(), int(i) == c.vehicle);
        EXPECT_EQ(manager->carColorGen, content::CarColors()[size_t(c.colour)]);
        // Checks that the chosen colour reached the material of the body on show, not just the
        // manager's own field.
        EXPECT_EQ(manager->CarsBodyList[size_t(c.vehicle)]->sharedMaterial()->color, manager->carColorGen);
        Vec3 start = manager->CarInitPos[size_t(c.mode - 1)]->transform.position();
        // The 0.2 allows for a little settling after the start, while 10 is far more than settling
        // could explain.
        float off = glm::length(car->transform.position() - start);
        if (c.movedToStart)
            EXPECT_LT(off, 0.2f);
        else
            EXPECT_GT(off, 10.0f);  // the second car keeps its own place
    }
}

// Covers both ends of the range: 9 is past the five cars and -3 is below the first colour. Each
// falls back to index 0 on its own, without stopping the mission from loading.
TEST_F(MissionTest, StoredChoicesOutsideTheListsFallBackToTheFirst) {
    Prefs::SetInt(PrefKeys::SelectedVehicle, 9);
    Prefs::SetInt(PrefKeys::SelectedVehicleColor, -3);
    // Has to exist before StartMission, since the warning is logged during set-up.
    log::Capture cap;
    StartMission(1, 1);
    EXPECT_EQ(manager->CarIndex, 0);
    EXPECT_TRUE(manager->CarsList[0]->activeSelf());
    EXPECT_EQ(manager->carColorGen, content::CarColors()[0]);
    EXPECT_TRUE(cap.Contains("LevelManager: vehicle 9 is not in the scene's list of 5; using 0"));
    UIControllerState::SelectedMissionMode = 7;
    StartMission(7, 1);  // an impossible mode plays mode 1's level and start
    EXPECT_TRUE(manager->LevelList[0]->activeSelf());
}

TEST_F(MissionTest, ControlsPopupShowsInTheFirstMissionOnlyAndWorksAsACopy) {
    StartMission(1, 1);
    // Counts the active children of the HUD that share the panel's name but are not the panel
    // itself. The address tells them apart, as the copy keeps the name "ControlSettings".
    auto copies = [&] {
        int n = 0;
        for (Transform* t : hud->gameObject().transform.children())
            if (t->gameObject().name == "ControlSettings" && t->gameObject().activeSelf() &&
                &t->gameObject() != hud->controlSettings.get())
                ++n;
        return n;
    };
    EXPECT_EQ(copies(), 1);
    // The stored mark is what keeps the popup away from the second mission started below.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::ControlsPopUpOnceShow, 0), 1);
    EXPECT_FALSE(hud->controlSettings->activeSelf());
    // Its "Buttons" choice is stored and closes the copy, not the in-game panel.
    GameObject* copy = nullptr;
    for (Transform* t : hud->gameObject().transform.children())
        if (t->gameObject().name == "ControlSettings" && &t->gameObject() != hud->controlSettings.get()) copy = &t->gameObject();
    ASSERT_NE(copy, nullptr);
    // The button is taken from the copy, so this also proves that the copy's buttons are wired up
    // and not only the original's.
    Button* buttons = copy->transform.Find("ButtonsBtn")->gameObject().GetComponent<Button>();
    EXPECT_TRUE(UIEventSystem::Click(*buttons));
    EXPECT_EQ(Constants::GetVehicleControl(), "buttons");
    EXPECT_FALSE(copy->activeSelf());
    // The choice reaches the running camera at once, without a reload.
    EXPECT_EQ(camera->v_Control, VehicleCamera::vehicleConrtrol::ButtonsControl);
    StartMission(1, 2);
    EXPECT_EQ(copies(), 0);
}

TEST_F(MissionTest, PauseHidesTheCameraAndHoldsTheTimer) {
    StartMission(1, 1);
    hud->TaskTimerShow();
    Frames(10);
    hud->GamePause();
    // Read after GamePause, so the time used by the ten frames before it is already taken off and
    // any later change must come from the pause.
    const float left = hud->localtasktimer;
    Frames(120);
    EXPECT_TRUE(UIManagerState::isPause);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(hud->pause->activeSelf());
    EXPECT_FALSE(hud->mainCam->activeSelf());
    EXPECT_FLOAT_EQ(hud->localtasktimer, left);
    // The camera can be brought back by itself; nothing here resumes the game first.
    hud->MainCamStatus(true);
    EXPECT_TRUE(hud->mainCam->activeSelf());
}

TEST_F(MissionTest, GameOverHappensOncePerScene) {
    StartMission(1, 1);
    // Any value other than 0 would do. It lets the check below tell a 0 written by the game over
    // from one that was already there, and the -1 default there exposes a missing key.
    Prefs::SetInt(PrefKeys::IsPlayerDieOnce, 5);
    // Game over moves the camera on by one view, so the count is compared with this starting
    // value.
    const int view = camera->Switch;
    hud->DelayPopUpShow("GameOver", 0);
    Frames(2);
    EXPECT_TRUE(hud->gameOver->activeSelf());
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f);
    EXPECT_TRUE(UIManagerState::isPlayerDieOnce);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::IsPlayerDieOnce, -1), 0);
    EXPECT_EQ(camera->Switch, view + 1);
    // Undoes the visible effects by hand but leaves the static flag set. The second GameOver must
    // then do nothing: the panel stays hidden and the view does not move on again.
    hud->gameOver->SetActive(false);
    Time::SetTimeScale(1);
    hud->GameOver();
    EXPECT_FALSE(hud->gameOver->activeSelf());
    EXPECT_EQ(camera->Switch, view + 1);
    // The next mission clears the static flag again, since the stored one is 0.
    StartMission(1, 1);
    EXPECT_FALSE(UIManagerState::isPlayerDieOnce);
}

// Runs a level through all its tasks by letting each timer run out. Entry t of the list is the
// text shown once task t is done, so the last one is the delivery text and not another bay.
TEST_F(MissionTest, FiveTaskLevelEndsWithTheDelivery) {
    StartMission(3, 10);
    ASSERT_EQ(currentLevel->TotalNoTask, 5);
    const char* next[] = {"Proceed to the Wash and Vacuum Bay", "Proceed to the Scissor Lift for Suspension Repair",
                          "Proceed to the Oil Change Bay", "Proceed to the Engine Tuning Bay", UIManager::kDeliverText};
    for (int t = 0; t < 5; ++t) {
        // So little time is left that the single frame below finishes the task.
        hud->localtasktimer = 0.01f;
        hud->TaskTimerShow();
        Frames(1);
        EXPECT_EQ(hud->gameTotalTask_txt->text, next[t]);
        EXPECT_EQ(hud->msgTaskDoing->text, UIManager::kTaskCompletedText);
        // The active task number stops at the last index: it reads 1, 2, 3, 4 and then 4 again
        // after the fifth task.
        EXPECT_EQ(currentLevel->localActiveTaskNo, std::min(t + 1, 4));
    }
    for (auto& task : currentLevel->TaskList) EXPECT_FALSE(task->activeSelf());
    EXPECT_TRUE(currentLevel->FinalDestinationPanel->activeSelf());
    EXPECT_EQ(hud->counterOfTaskDone, 5);
}

// The level file is the one place a level's task count lives: the picker's markers and the
// mission both follow an edit.
TEST_F(MissionTest, AnEditedLevelFileSetsThePickersMarkersAndTheMissionsTasks) {
    namespace fs = std::filesystem;
    namespace lv = content::levels;
    const fs::path shipped = fs::path(WW_SOURCE_DIR) / "content/levels";
    const fs::path edited = dataDir / "levels";
    fs::create_directories(edited);
    // Every level is copied, not just the edited one, because the loader is pointed at this
    // directory for all of them.
    for (const auto& f : fs::directory_iterator(shipped))
        if (f.path().extension() == ".json") fs::copy_file(f.path(), edited / f.path().filename());
    // Level 7 of mode 1 (three tasks as shipped) becomes the two-task layout of level 2.
    auto doc = nlohmann::json::parse(std::ifstream(shipped / "mode1_level02.json"));
    // The number inside the file has to agree with its new file name.
    doc["level"] = 7;
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything loads it.
    std::ofstream(edited / "mode1_level07.json", std::ios::trunc) << doc.dump();
    lv::SetLevelDirectory(edited.string());
    // Without this, a level 7 parsed earlier could be served from the cache and the edit would not
    // be seen.
    lv::ClearLevelCache();

    Prefs::SetInt(PrefKeys::MissionMode(1), 7);
    eng.LoadSceneNow("MainMenu");
    Frames(1);
    auto click = [&](const std::string& name) {
        GameObject* o = nullptr;
        for (GameObject* g : eng.AllObjects())
            if (g->name == name) o = g;
        // A name that is not found gives false, so the ASSERT at the call reports it and no null
        // object is clicked.
        return o && UIEventSystem::Click(*o);
    };
    ASSERT_TRUE(click("PlayButton"));
    Frames(30);
    ASSERT_TRUE(click("EasyModeButton"));
    Frames(30);
    ASSERT_TRUE(click("LevelButton7"));
    int markers = 0;
    for (int i = 1; i <= 5; ++i) markers += eng.Find("TaskMarker" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(markers, 2);

    StartMission(1, 7);
    EXPECT_EQ(currentLevel->TotalNoTask, 2);
    // Directory and cache are shared by the whole process, so both are put back for the tests that
    // follow.
    lv::SetLevelDirectory("");
    lv::ClearLevelCache();
}
