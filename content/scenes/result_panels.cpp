#include "content/scenes/result_panels.h"

#include <string>

#include "content/scenes/layout_loader.h"
#include "content/scenes/lucky_bonus_panel.h"
#include "content/scenes/scene_registry.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "game/core/process_state.h"
#include "game/mission/base_ui.h"
#include "game/mission/crash_popup.h"
#include "game/mission/game_over_ui.h"
#include "game/mission/level_complete_ui.h"

using namespace game;

namespace content {
namespace {

using engine::GameObject;
using layouts::Layout;
namespace kit = engine::kit;

// Below the ad overlay (1000), above everything the scene draws.
constexpr int kLoadingSortingOrder = 900;
// How long each bonus line takes to count up on the level-complete screen.
constexpr float kBonusCountUpSeconds = 0.45f;

// One panel from its file, built hidden on `canvas` with `T` on its root: a shade that takes
// every tap meant for the HUD under it, and a card that grows into place each time the panel
// opens (in real time: the game-over and pause panels open at time scale 0). `setUp` fills in T
// before the buttons are wired to it.
template <class T, class SetUp>
GameObject* BuildPanel(const std::string& file, const char* panelName, GameObject* canvas, SetUp setUp) {
    Layout ui = layouts::BuildLayout(file, canvas);
    GameObject* panel = ui.Object(panelName);
    T* controller = panel->AddComponent<T>();
    kit::GrowIn(ui.Object("Card"));
    setUp(ui, *controller);
    engine::Component* targets[] = {controller};
    ui.Finish(targets);
    return panel;
}

GameObject* BuildLoadingScreen() {
    GameObject* root = kit::AddCanvas("LoadingCanvas", kLoadingSortingOrder);
    Layout ui = layouts::BuildLayout("mission_loading", root);
    ui.Get<engine::Image>("Backdrop")->rectTransform()->ignoreSafeArea = true;
    auto* spin = ui.Object("Gear")->AddComponent<engine::TweenRotation>();
    spin->from = {0, 0, 0};
    spin->to = {0, 0, -360};
    spin->duration = 1.2f;
    spin->style = engine::TweenStyle::Loop;
    spin->ignoreTimeScale = true;
    ui.Finish({});
    return ui.Object("LoadingScreen");
}

}  // namespace

ResultPanels BuildResultPanels(GameObject* canvas) {
    ResultPanels p;
    GameObject* loading = p.loadingScreen = BuildLoadingScreen();
    p.pause = BuildPanel<BaseUI>("pause", "PausePanel", canvas, [&](Layout&, BaseUI& ui) { ui.loadingScreen = loading; });
    p.gameOver = BuildPanel<GameOverUI>("game_over", "GameOverPanel", canvas,
                                        [&](Layout&, GameOverUI& ui) { ui.loadingScreen = loading; });
    p.levelComplete = BuildPanel<LevelCompleteUI>("level_complete", "LevelCompletePanel", canvas, [&](Layout& l, LevelCompleteUI& ui) {
        ui.loadingScreen = loading;
        ui.countUpSeconds = kBonusCountUpSeconds;
        l.Get<engine::Text>("Level")->text = "Level " + std::to_string(UIControllerState::SelectedLevel);
        for (const char* star : {"Star1", "Star2", "Star3"}) ui.starImages.emplace_back(l.Get<engine::Image>(star));
        ui.levelBonus_lbl = l.Get<engine::Text>("LevelBonus");
        ui.starCollectBonus_lbl = l.Get<engine::Text>("StarBonus");
        ui.ringBonus_lbl = l.Get<engine::Text>("RingBonus");
        ui.totalBonus_lbl = l.Get<engine::Text>("TotalBonus");
    });
    BuildLuckyLevelBonus(p.levelComplete);
    p.crashPopUp = BuildPanel<CrashPopUP>("crash_popup", "CrashPopUp", canvas,
                                          [](Layout& l, CrashPopUP& popup) { popup.msg = l.Get<engine::Text>("Message"); });
    return p;
}

}  // namespace content
