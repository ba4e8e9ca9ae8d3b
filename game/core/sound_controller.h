#pragma once
// The game's one audio player: menu and mission music, result jingles, clicks and gameplay
// effects, each obeying the music or sound switch at the moment it is asked for.
// One instance lives for the whole run; copies placed in later scenes remove themselves.
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"

namespace game {

class SoundController final : public engine::Component {
    WW_COMPONENT(SoundController)
public:
    // Clips the scene fills in.
    engine::AudioClipPtr menu_music_clip;
    engine::AudioClipPtr ingame_music_clip;
    engine::AudioClipPtr btn_sound_clip;
    engine::AudioClipPtr level_complete;
    engine::AudioClipPtr game_over;
    engine::AudioClipPtr greenRing;
    engine::AudioClipPtr carCrash;
    engine::AudioClipPtr starsCollect;
    std::vector<engine::AudioClipPtr> GreetingSoundsList;
    std::vector<engine::AudioClipPtr> CrashSoundsList;
    std::vector<engine::AudioClipPtr> TrafficSoundsList;

    // Set when the first instance wakes; reset only by ResetProcessState.
    inline static bool objCreated = false;

    void Awake() override;

    // Music: replaces what the source plays. Only while music is on.
    void MenuMusicPlay();
    void IngameMusicPlay();
    void LevelCompleteSound();
    void GameOverSound();
    // Music on: menu music; music off: silence the source now.
    void StopMusicCheck();

    // Effects: once over whatever plays. Only while sound is on.
    void ButtonSoundPlay();
    void StarsSoundPlay();
    void GreenRingSoundPlay();
    void CarCrashSoundPlay();
    void GreetingSound();
    void CrashSound();
    void TrafficSound();

    WW_METHODS(WW_METHOD(SoundController, MenuMusicPlay), WW_METHOD(SoundController, IngameMusicPlay),
               WW_METHOD(SoundController, LevelCompleteSound), WW_METHOD(SoundController, GameOverSound),
               WW_METHOD(SoundController, StopMusicCheck), WW_METHOD(SoundController, ButtonSoundPlay),
               WW_METHOD(SoundController, StarsSoundPlay), WW_METHOD(SoundController, GreenRingSoundPlay),
               WW_METHOD(SoundController, CarCrashSoundPlay), WW_METHOD(SoundController, GreetingSound),
               WW_METHOD(SoundController, CrashSound), WW_METHOD(SoundController, TrafficSound))

private:
    engine::AudioSource* Source();
    void Music(const engine::AudioClipPtr& clip);
    void Effect(const engine::AudioClipPtr& clip);
    void RandomEffect(const std::vector<engine::AudioClipPtr>& list, const char* listName);

    engine::Ref<engine::AudioSource> source_;
    bool warnedNoSource_ = false;
};

}  // namespace game
