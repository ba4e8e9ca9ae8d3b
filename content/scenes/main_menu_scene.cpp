#include "content/scenes/main_menu_scene.h"

#include "content/scenes/scene_registry.h"
#include "game/core/loading.h"
#include "game/core/quit_ui_controller.h"
#include "game/core/sound_controller.h"

namespace content {
namespace {

// Stand-in for the main menu controller until it is wired here: the menu start plays the menu music.
class MenuStart final : public engine::Component {
    WW_COMPONENT(MenuStart)
public:
    void Start() override {
        if (auto* sc = engine::FindObjectOfType<SoundController>()) sc->MenuMusicPlay();
    }
};

// Panel switching is scene wiring: a button hides one panel and shows another.
void SwitchPanels(engine::Button* button, engine::GameObject* hide, engine::GameObject* show) {
    engine::Ref<engine::GameObject> h(hide), s(show);
    button->onClick.AddListener([h, s] {
        if (h) h->SetActive(false);
        if (s) s->SetActive(true);
    });
}

void Click(engine::Button* button) {
    button->onClick.AddListener([] {
        if (auto* sc = engine::FindObjectOfType<SoundController>()) sc->ButtonSoundPlay();
    });
}

}  // namespace

void BuildMainMenuScene() {
    CreateSoundControllerObject();

    engine::GameObject* canvas = CreateCanvas("MainMenuCanvas");
    canvas->AddComponent<MenuStart>();

    engine::GameObject* mainScreen = CreateUiObject("MainScreen", canvas, {0, 0}, {0, 0});
    Stretch(mainScreen);
    CreateText("Title", mainScreen, "Wrenchway", {0, 220}, {800, 120}, 72);
    engine::Button* play = CreateButton("PlayButton", mainScreen, "Play", {0, 0}, {320, 96});
    engine::Button* exit = CreateButton("ExitButton", mainScreen, "Exit", {0, -140}, {320, 96});

    // Loading screen: off until a mission starts.
    engine::GameObject* loadingPanel = CreateUiObject("LoadingPanel", canvas, {0, 0}, {0, 0});
    Stretch(loadingPanel);
    engine::Image* backdrop = CreateImage("Backdrop", loadingPanel, engine::Sprite("loading_background"), {0, 0}, {0, 0});
    Stretch(&backdrop->gameObject());
    engine::Text* heading = CreateText("LevelNo", loadingPanel, "", {0, 160}, {800, 100}, 56);
    CreateImage("ProgressBarFrame", loadingPanel, engine::Sprite("progress_frame"), {0, -120}, {820, 56});
    engine::Image* bar = CreateImage("ProgressBar", loadingPanel, engine::Sprite("progress_fill"), {0, -120}, {800, 40});
    bar->type = engine::Image::Type::Filled;
    bar->fillMethod = engine::Image::FillMethod::Horizontal;
    bar->SetFillAmount(0.0f);
    engine::Button* cont = CreateButton("ContinueButton", loadingPanel, "Continue", {0, -240}, {320, 96});
    auto* loading = loadingPanel->AddComponent<Loading>();
    loading->ProgressBarSlider = bar;
    loading->levelNo = heading;
    engine::Ref<Loading> loadingRef(loading);
    cont->onClick.AddListener([loadingRef] {
        if (loadingRef) loadingRef->ContinueBtnClicked();
    });
    loadingPanel->SetActive(false);

    // Quit confirmation.
    engine::GameObject* quitPanel = CreateUiObject("QuitPanel", canvas, {0, 0}, {640, 360});
    CreateImage("Frame", quitPanel, engine::Sprite("popup_frame"), {0, 0}, {640, 360});
    CreateText("Question", quitPanel, "Leave the workshop?", {0, 80}, {600, 80}, 40);
    engine::Button* yes = CreateButton("YesButton", quitPanel, "Yes", {-140, -90}, {220, 90});
    engine::Button* no = CreateButton("NoButton", quitPanel, "No", {140, -90}, {220, 90});
    auto* quit = quitPanel->AddComponent<QuitUIController>();
    engine::Ref<QuitUIController> quitRef(quit);
    yes->onClick.AddListener([quitRef] {
        if (quitRef) quitRef->YesPressed();
    });
    no->onClick.AddListener([quitRef] {
        if (quitRef) quitRef->NoPressed();
    });
    quitPanel->SetActive(false);

    Click(play);
    SwitchPanels(play, mainScreen, loadingPanel);
    Click(exit);
    SwitchPanels(exit, nullptr, quitPanel);
    SwitchPanels(no, quitPanel, nullptr);
}

}  // namespace content
