#include "content/scenes/splash_scene.h"

#include "content/scenes/promo_panels.h"
#include "content/scenes/scene_registry.h"
#include "engine/tween/tween.h"
#include "game/core/splash.h"
#include "game/core/splash_ui.h"
#include "game/services/ads_manager.h"
#include "game/services/load_xml.h"

namespace content {

void BuildSplashScene() {
    CreateSoundControllerObject();
    // The advertising facade lives from the first scene on; later copies stand down.
    engine::CreateObject("AdsManager")->AddComponent<AdsManager>()->testMode = true;
    engine::CreateObject("LoadXML")->AddComponent<LoadXML>();  // once per start of the game
    CreateMoreGamesLoader();

    engine::GameObject* canvas = CreateCanvas("SplashCanvas");
    engine::Image* background = CreateImage("Background", canvas, engine::Sprite("splash_background"), {0, 0}, {0, 0});
    Stretch(&background->gameObject());
    background->color = {0.09f, 0.11f, 0.14f, 1};

    engine::Image* logo = CreateImage("SplashImage", canvas, engine::Sprite("splash_logo"), {0, 60}, {512, 256});
    auto* grow = logo->gameObject().AddComponent<engine::TweenScale>();
    grow->from = {1, 1, 1};
    grow->to = {1.15f, 1.15f, 1};
    grow->duration = 0.6f;
    grow->ease = engine::Ease::OutBack;
    grow->SetEnabled(false);  // the timed sequence switches it on

    engine::Text* hint = CreateText("TapHint", canvas, "Tap to start", {0, -220}, {600, 60}, 28);
    engine::Text* loadingTxt = CreateText("Loading_txt", canvas, "", {0, -280}, {600, 60}, 30);

    // The whole screen is the tap target, drawn clear over the rest.
    engine::Button* tap = CreateButton("TapArea", canvas, "", {0, 0}, {0, 0});
    Stretch(&tap->gameObject());
    tap->transition = engine::ButtonTransition::None;
    tap->GetComponent<engine::Image>()->color = engine::Color::Clear();

    auto* flow = engine::CreateObject("SplashFlow");
    flow->AddComponent<Splash>()->splashImage = &logo->gameObject();
    auto* ui = flow->AddComponent<SplashUI>();
    ui->hideObj = {&hint->gameObject()};
    ui->Loading_txt = loadingTxt;
    engine::Ref<SplashUI> target(ui);
    tap->onClick.AddListener([target] {
        if (target) target->SceneChange();
    });
}

}  // namespace content
