#pragma once
// Commands shared by the pause, game-over and level-complete panels of the driving scene:
// Replay, Home, Resume and the in-game control settings. Replay and Home put the loading overlay
// up, wait two seconds of real time (so they work from a paused game) and change scene.
#include "engine/core/object.h"
#include "game/core/sound_controller.h"

namespace game {

class UIManager;

class BaseUI : public engine::Component {
    WW_COMPONENT(BaseUI)
public:
    // How long the loading overlay stays up before the scene changes (real time).
    static constexpr double kSceneChangeWait = 2.0;

    engine::Ref<SoundController> soundController;  // found at start; may be absent
    engine::Ref<engine::GameObject> loadingScreen;  // set by the scene
    engine::Ref<UIManager> uiManager;               // found at start

    void Start() override;

    void Replay();
    void Home();
    void Resume();
    void VehicleSettingsClicked();

#define WW_BASE_UI_METHODS(T)                                                              \
    WW_METHOD(T, Replay), WW_METHOD(T, Home), WW_METHOD(T, Resume),                        \
        WW_METHOD(T, VehicleSettingsClicked)
    WW_METHODS(WW_BASE_UI_METHODS(BaseUI))

    void RemapRefs(const engine::CloneMap& map) override { map.Remap(loadingScreen); }

protected:
    void Click();

private:
    engine::Routine ReloadScene();
    engine::Routine LoadMainMenu();
    void ShowLoadingScreen();
};

}  // namespace game
