/*
 * Plays music and effects through one audio source on its own object. The public methods pick a
 * clip and pass it to Music, which replaces the source's clip, or to Effect, which plays it once
 * on top. Both read the player's switch first and only then ask Source for the player.
 */
#include "game/core/sound_controller.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/core/constants.h"

namespace game {

void SoundController::Awake() {
    // The early return keeps a later copy from becoming persistent or taking a source.
    if (objCreated) {
        engine::Destroy(&gameObject());
        return;
    }
    engine::MarkPersistent(&gameObject());
    objCreated = true;
    source_ = GetComponent<engine::AudioSource>();
}

engine::AudioSource* SoundController::Source() {
    // Looked up again while the reference is empty, so a source added after Awake is still found.
    if (!source_) source_ = GetComponent<engine::AudioSource>();
    if (!source_ && !warnedNoSource_) {
        engine::LogWarning("SoundController on {} has no audio source; sounds are skipped", gameObject().name);
        warnedNoSource_ = true;
    }
    return source_.get();
}

void SoundController::Music(const engine::AudioClipPtr& clip) {
    if (!Constants::isMusicOn()) return;
    if (auto* s = Source()) {
        s->clip = clip;
        s->Play();
    }
}

void SoundController::Effect(const engine::AudioClipPtr& clip) {
    if (!Constants::isSoundOn()) return;
    if (auto* s = Source()) s->PlayOneShot(clip, 1.0f);
}

void SoundController::RandomEffect(const std::vector<engine::AudioClipPtr>& list, const char* listName) {
    if (!Constants::isSoundOn()) return;
    // An empty list has no valid index, so it is ruled out before the draw.
    if (list.empty()) {
        engine::LogWarning("SoundController: {} is empty; nothing to play", listName);
        return;
    }
    Effect(list[size_t(engine::Random::Range(0, int(list.size())))]);
}

void SoundController::MenuMusicPlay() {
    // Music tests this too; testing here keeps the log line out while music is off.
    if (!Constants::isMusicOn()) return;
    engine::LogInfo("menu music");
    Music(menu_music_clip);
}
void SoundController::IngameMusicPlay() { Music(ingame_music_clip); }
// Result jingles go through Music, so they obey the music switch and replace the track.
void SoundController::LevelCompleteSound() { Music(level_complete); }
void SoundController::GameOverSound() { Music(game_over); }

void SoundController::StopMusicCheck() {
    if (Constants::isMusicOn()) {
        MenuMusicPlay();
    } else if (auto* s = Source()) {
        s->Stop();
    }
}

void SoundController::ButtonSoundPlay() { Effect(btn_sound_clip); }
void SoundController::StarsSoundPlay() { Effect(starsCollect); }
void SoundController::GreenRingSoundPlay() { Effect(greenRing); }
void SoundController::CarCrashSoundPlay() { Effect(carCrash); }
void SoundController::GreetingSound() { RandomEffect(GreetingSoundsList, "GreetingSoundsList"); }
void SoundController::CrashSound() { RandomEffect(CrashSoundsList, "CrashSoundsList"); }
void SoundController::TrafficSound() { RandomEffect(TrafficSoundsList, "TrafficSoundsList"); }

}  // namespace game
