#include "content/scenes/scene_registry.h"

#include "content/scenes/gameplay_scene.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/main_menu_scene.h"
#include "content/scenes/splash_scene.h"
#include "content/sounds/sound_bank.h"
#include "engine/audio/audio.h"
#include "engine/render/components.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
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

}  // namespace content
