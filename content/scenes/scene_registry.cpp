#include "content/scenes/scene_registry.h"

#include "content/scenes/gameplay_scene.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/main_menu_scene.h"
#include "content/scenes/splash_scene.h"
#include "content/sounds/sound_bank.h"
#include "engine/audio/audio.h"
#include "engine/render/components.h"
#include "engine/tween/tween.h"
#include "engine/ui/navigation.h"
#include "game/core/sound_controller.h"

using namespace game;

namespace content {

void RegisterGameScenes(engine::Engine& engine) {
    engine::kit::SetClickSound([] {
        if (auto* sc = engine::FindObjectOfType<SoundController>()) sc->ButtonSoundPlay();
    });
    // The look (ambient light, fog, sky) and the painted pictures are process state: every scene
    // starts from the defaults and sets and paints its own, so nothing carries over from the scene
    // before (and no scene keeps another's pictures in memory). The palette is read again each
    // time, so an edited file shows at the next scene.
    auto fresh = [](void (*build)()) {
        return [build] {
            engine::RenderSettings::Reset();
            engine::SpriteLibrary::ClearScene();
            layouts::LoadPalette();
            build();
        };
    };
    layouts::LoadPalette();  // for what is built before the first of these scenes
    engine.RegisterScene(kSplashScene, fresh(BuildSplashScene));
    engine.RegisterScene(kMainMenuScene, fresh(BuildMainMenuScene));
    engine.RegisterScene(kGamePlayScene, fresh(BuildGamePlayScene));
}

engine::GameObject* CreateSoundControllerObject() {
    namespace s = content::sounds;
    const engine::SoundBank& bank = s::Bank();
    auto* obj = engine::CreateObject("SoundController");
    auto* source = obj->AddComponent<engine::AudioSource>();
    source->playOnAwake = false;
    source->loop = true;  // music loops; one-shots are unaffected
    auto* sc = obj->AddComponent<SoundController>();
    sc->menu_music_clip = bank.Get(s::kMenuMusic);
    sc->ingame_music_clip = bank.Get(s::kIngameMusic);
    sc->btn_sound_clip = bank.Get(s::kButtonClick);
    sc->level_complete = bank.Get(s::kLevelComplete);
    sc->game_over = bank.Get(s::kGameOver);
    sc->greenRing = bank.Get(s::kGreenRing);
    sc->carCrash = bank.Get(s::kCarCrash);
    sc->starsCollect = bank.Get(s::kStarPickup);
    sc->GreetingSoundsList = {bank.Get(s::kGreeting1), bank.Get(s::kGreeting2), bank.Get(s::kGreeting3)};
    sc->CrashSoundsList = {bank.Get(s::kCrashVoice1), bank.Get(s::kCrashVoice2), bank.Get(s::kCrashVoice3)};
    sc->TrafficSoundsList = {bank.Get(s::kHorn1), bank.Get(s::kHorn2), bank.Get(s::kHorn3)};
    return obj;
}

engine::GameObject* CreateCanvas(const std::string& name, int sortingOrder) {
    return engine::kit::AddCanvas(name, sortingOrder);
}

engine::GameObject* CreateUiObject(const std::string& name, engine::GameObject* parent, engine::Vec2 position,
                                   engine::Vec2 size) {
    return engine::kit::AddGroup(parent, name, {.position = position, .size = size});
}

engine::GameObject* CreateUiObject(const std::string& name, engine::GameObject* parent, engine::Vec2 anchor,
                                   engine::Vec2 position, engine::Vec2 size) {
    engine::GameObject* obj = CreateUiObject(name, parent, position, size);
    auto* rt = obj->GetComponent<engine::RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->SetAnchoredPosition(position);
    return obj;
}

engine::Image* AddImage(engine::GameObject* obj, const engine::Sprite& sprite, engine::Color color) {
    auto* img = obj->AddComponent<engine::Image>();
    img->sprite = sprite;
    img->color = color;
    return img;
}

engine::Text* CreateText(const std::string& name, engine::GameObject* parent, const std::string& text,
                         engine::Vec2 position, engine::Vec2 size, int fontSize) {
    return engine::kit::AddLabel(parent, name, {.position = position, .size = size},
                                 {.text = text, .fontSize = fontSize});
}

engine::Image* CreateImage(const std::string& name, engine::GameObject* parent, const engine::Sprite& sprite,
                           engine::Vec2 position, engine::Vec2 size) {
    engine::Image* img = engine::kit::AddImage(parent, name, {.position = position, .size = size}, {});
    img->sprite = sprite;
    return img;
}

engine::Button* CreateButton(const std::string& name, engine::GameObject* parent, const std::string& label,
                             engine::Vec2 position, engine::Vec2 size) {
    return engine::kit::AddButton(parent, name, {.position = position, .size = size},
                                  {.text = label, .picture = "button", .textColor = engine::Color::Black(), .fontSize = 30});
}

}  // namespace content
