#include "content/scenes/result_panels.h"

#include <string>

#include "content/scenes/lucky_bonus_panel.h"
#include "content/scenes/scene_registry.h"
#include "content/scenes/screen_colours.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "engine/ui/ui.h"
#include "game/core/process_state.h"
#include "game/mission/base_ui.h"
#include "game/mission/crash_popup.h"
#include "game/mission/game_over_ui.h"
#include "game/mission/level_complete_ui.h"

using namespace game;

namespace content {
namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;

using namespace colours;
namespace kit = engine::kit;

// Below the ad overlay (1000), above everything the scene draws.
constexpr int kLoadingSortingOrder = 900;
// How long each bonus line takes to count up on the level-complete screen.
constexpr float kBonusCountUpSeconds = 0.45f;

Text* Label(const std::string& name, GameObject* parent, const std::string& text, Vec2 pos, Vec2 size, int fontSize,
            Color color = Color::White(), bool bold = false, engine::TextAnchor align = engine::TextAnchor::MiddleCenter) {
    return kit::AddLabel(parent, name, {pos, size},
                         {.text = text, .color = color, .fontSize = fontSize, .bold = bold, .align = align});
}

Image* Icon(const std::string& name, GameObject* parent, const char* sprite, Vec2 pos, Vec2 size, Color color) {
    return kit::AddIcon(parent, name, {pos, size}, {.picture = sprite, .color = color});
}

// A coloured button with an icon on its left and a bold label.
Button* PanelButton(const std::string& name, GameObject* parent, const std::string& label, const char* icon, Vec2 pos,
                    Vec2 size, Color color) {
    const float iconSize = size.y * 0.55f;
    const int fontSize = size.x < 220 ? 26 : 30;  // narrow buttons keep their word on one line
    Button* b = kit::AddButton(parent, name, {pos, size},
                               {.text = label, .color = color, .fontSize = fontSize, .bold = true,
                                .labelOffset = icon ? Vec2{iconSize * 0.5f + 6, 0} : Vec2{0, 0}});
    GameObject* obj = &b->gameObject();
    if (icon) Icon("Icon", obj, icon, {-size.x * 0.5f + iconSize * 0.5f + 18, 0}, {iconSize, iconSize}, Color::White());
    if (auto* text = obj->transform.Find("Label")) text->gameObject().GetComponent<Text>()->wrap = false;
    return b;
}

template <class T, class Base>
Button* OnClick(Button* button, T* target, void (Base::*method)()) {
    engine::Ref<T> ref(target);
    button->onClick.AddListener([ref, method] {
        if (T* t = ref.get()) (t->*method)();
    });
    return button;
}

// A hidden full-screen panel: a shade that takes every tap meant for the HUD under it, and a
// card in the middle that grows into place each time the panel opens.
struct Shell {
    GameObject* panel;
    GameObject* card;
};
Shell PanelShell(const std::string& name, GameObject* canvas, Vec2 cardSize, Color accent) {
    GameObject* panel = kit::AddGroup(canvas, name, kit::Fill());
    kit::AddImage(panel, "Shade", kit::Fill(), {.color = kShade});
    GameObject* cardObj = &kit::AddPanel(panel, "Card", {{0, 0}, cardSize}, {.color = kCard})->gameObject();
    Icon("Accent", cardObj, "White", {0, cardSize.y * 0.5f - 16}, {cardSize.x - 80, 6}, accent);
    kit::GrowIn(cardObj);  // in real time: the game-over and pause panels open at time scale 0

    panel->SetActive(false);
    return {panel, cardObj};
}

GameObject* BuildLoadingScreen() {
    GameObject* root = CreateCanvas("LoadingCanvas", kLoadingSortingOrder);
    GameObject* overlay = CreateUiObject("LoadingScreen", root, {0, 0}, {0, 0});
    Stretch(overlay);
    Image* backdrop = CreateImage("Backdrop", overlay, engine::Sprite("White"), {0, 0}, {0, 0});
    Stretch(&backdrop->gameObject());
    backdrop->rectTransform()->ignoreSafeArea = true;
    backdrop->color = {0.05f, 0.06f, 0.08f, 1};
    Image* gear = Icon("Gear", overlay, "Gear", {0, 40}, {120, 120}, kOrange);
    auto* spin = gear->gameObject().AddComponent<engine::TweenRotation>();
    spin->from = {0, 0, 0};
    spin->to = {0, 0, -360};
    spin->duration = 1.2f;
    spin->style = engine::TweenStyle::Loop;
    spin->ignoreTimeScale = true;
    Label("Text", overlay, "Loading...", {0, -80}, {600, 80}, 44, Color::White(), true);
    overlay->SetActive(false);
    return overlay;
}

GameObject* BuildPause(GameObject* canvas, GameObject* loading) {
    Shell s = PanelShell("PausePanel", canvas, {560, 470}, kSteel);
    Label("Title", s.card, "Paused", {0, 165}, {500, 80}, 56, Color::White(), true);
    auto* ui = s.panel->AddComponent<BaseUI>();
    ui->loadingScreen = loading;
    Button* resume =
        OnClick(PanelButton("ResumeBtn", s.card, "Resume", "Play", {0, 65}, {380, 92}, kGreen), ui, &BaseUI::Resume);
    MarkDefault(resume);
    MarkBack(resume);  // Escape pauses and resumes
    OnClick(PanelButton("ReplayBtn", s.card, "Replay", "Replay", {-100, -45}, {185, 84}, kOrange), ui,
            &BaseUI::Replay);
    OnClick(PanelButton("HomeBtn", s.card, "Home", "Home", {100, -45}, {185, 84}, kSteel), ui, &BaseUI::Home);
    OnClick(PanelButton("ControlsBtn", s.card, "Controls", "Gear", {0, -155}, {380, 84}, kSteel), ui,
            &BaseUI::VehicleSettingsClicked);
    return s.panel;
}

GameObject* BuildGameOver(GameObject* canvas, GameObject* loading) {
    Shell s = PanelShell("GameOverPanel", canvas, {640, 420}, kRed);
    Icon("Mark", s.card, "Cross", {0, 130}, {88, 88}, kRed);
    Label("Title", s.card, "Mission Failed", {0, 50}, {600, 80}, 54, Color::White(), true);
    Label("Message", s.card, "The customer's car never made it.", {0, -15}, {580, 50}, 26, kDim);
    auto* ui = s.panel->AddComponent<GameOverUI>();
    ui->loadingScreen = loading;
    MarkDefault(OnClick(PanelButton("ReplayBtn", s.card, "Replay", "Replay", {-130, -120}, {230, 88}, kOrange), ui,
                        &GameOverUI::Replay));
    MarkBack(OnClick(PanelButton("HomeBtn", s.card, "Home", "Home", {130, -120}, {230, 88}, kSteel), ui,
                     &GameOverUI::Home));
    return s.panel;
}

GameObject* BuildLevelComplete(GameObject* canvas, GameObject* loading) {
    Shell s = PanelShell("LevelCompletePanel", canvas, {720, 660}, kGold);
    Label("Title", s.card, "Level Complete!", {0, 262}, {660, 80}, 56, kGold, true);
    Label("Level", s.card, "Level " + std::to_string(UIControllerState::SelectedLevel), {0, 212}, {400, 40}, 28,
          kDim);

    auto* ui = s.panel->AddComponent<LevelCompleteUI>();
    ui->loadingScreen = loading;
    ui->countUpSeconds = kBonusCountUpSeconds;
    for (int i = 0; i < 3; ++i) {
        const float x = float(i - 1) * 110.0f;
        const float y = i == 1 ? 140.0f : 124.0f;  // the middle star sits higher
        Image* star = CreateImage("Star" + std::to_string(i + 1), s.card, engine::Sprite("Star"), {x, y}, {96, 96});
        star->raycastTarget = false;
        ui->starImages.push_back(star);
    }

    // The bonus lines: a name on the left, the number counting up on the right.
    struct Line {
        const char* name;
        const char* caption;
        engine::Ref<Text>* field;
    };
    const Line lines[] = {
        {"LevelBonus", "Level bonus", &ui->levelBonus_lbl},
        {"StarBonus", "Star bonus", &ui->starCollectBonus_lbl},
        {"RingBonus", "Ring bonus", &ui->ringBonus_lbl},
        {"TotalBonus", "Total", &ui->totalBonus_lbl},
    };
    float y = 40;
    for (const Line& line : lines) {
        const bool total = line.field == &ui->totalBonus_lbl;
        if (total) y -= 12;
        Image* row = CreateImage(std::string(line.name) + "Row", s.card, engine::Sprite("RoundedPanel"), {0, y},
                                 {600, 56});
        row->color = total ? Color{0.24f, 0.2f, 0.08f, 0.95f} : kRow;
        row->raycastTarget = false;
        GameObject* r = &row->gameObject();
        Label("Caption", r, line.caption, {-110, 0}, {340, 56}, total ? 32 : 28, total ? kGold : Color::White(), total,
              engine::TextAnchor::MiddleLeft);
        Icon("Coin", r, "Coin", {250, 0}, {34, 34}, Color::White());
        *line.field = Label(line.name, r, "0", {130, 0}, {180, 56}, total ? 34 : 30, total ? kGold : Color::White(),
                            true, engine::TextAnchor::MiddleRight);
        y -= 64;
    }

    MarkBack(OnClick(PanelButton("HomeBtn", s.card, "Home", "Home", {-220, -265}, {190, 88}, kSteel), ui,
                     &LevelCompleteUI::Home));
    OnClick(PanelButton("ReplayBtn", s.card, "Replay", "Replay", {0, -265}, {190, 88}, kOrange), ui,
            &LevelCompleteUI::Replay);
    MarkDefault(OnClick(PanelButton("NextBtn", s.card, "Next", "Play", {220, -265}, {190, 88}, kGreen), ui,
                        &LevelCompleteUI::NextPressed));
    return s.panel;
}

GameObject* BuildCrashPopUp(GameObject* canvas) {
    Shell s = PanelShell("CrashPopUp", canvas, {620, 400}, kOrange);
    Icon("Mark", s.card, "Bolt", {0, 125}, {80, 80}, kOrange);
    Label("Title", s.card, "Car Wrecked!", {0, 55}, {580, 70}, 50, Color::White(), true);
    auto* popup = s.panel->AddComponent<CrashPopUP>();
    popup->msg = Label("Message", s.card, "Watch a short video to repair the car.", {0, -10}, {560, 60},
                       26, kDim);
    MarkDefault(OnClick(PanelButton("ReviveBtn", s.card, "Revive", "Play", {-130, -110}, {240, 88}, kGreen), popup,
                        &CrashPopUP::ReviveCar));
    OnClick(PanelButton("BackBtn", s.card, "Give up", "Cross", {130, -110}, {240, 88}, kRed), popup,
            &CrashPopUP::BackBtn);
    return s.panel;
}

}  // namespace

ResultPanels BuildResultPanels(GameObject* canvas) {
    ResultPanels p;
    p.loadingScreen = BuildLoadingScreen();
    p.pause = BuildPause(canvas, p.loadingScreen);
    p.gameOver = BuildGameOver(canvas, p.loadingScreen);
    p.levelComplete = BuildLevelComplete(canvas, p.loadingScreen);
    BuildLuckyLevelBonus(p.levelComplete);
    p.crashPopUp = BuildCrashPopUp(canvas);
    return p;
}

}  // namespace content
