/*
 * Steps a repeating twelve-phase flash pattern while activeLight is set, with the siren sounding
 * alongside. When it is cleared, both light groups go dark and the siren is muted, but the phase
 * is kept and continues from there later.
 */
#include "game/driving/police_lights.h"

#include "engine/render/components.h"

using namespace engine;

namespace game {

void PoliceLights::PickClip() {
    AudioSource* src = policeAudioSource.get();
    if (!src || policeAudioClips.empty()) return;
    src->clip = policeAudioClips[size_t(Random::Range(0, int(policeAudioClips.size())))];
}

void PoliceLights::SetGroup(std::vector<Ref<Light>>& group, bool on) {
    for (auto& l : group)
        if (Light* light = l.get()) light->SetEnabled(on);
}

void PoliceLights::Awake() {
    if (policeAudioClips.empty()) return;
    PickClip();
    if (AudioSource* src = policeAudioSource.get()) src->Play();
}

void PoliceLights::Update() {
    AudioSource* src = policeAudioSource.get();
    if (!activeLight) {
        // The mute flag marks the switch-off as done, so a new siren clip is drawn once per
        // switch-off and not every frame.
        if (src && !src->mute) {
            PickClip();
            src->mute = true;
        }
        SetGroup(RedLights, false);
        SetGroup(BlueLights, false);
        return;
    }

    // With time at 20 and frames of 0.02 s the timer loses 0.4 a frame: 1, 0.6, 0.2, 0, so a phase
    // lasts three frames.
    timer = MoveTowards(timer, 0.0f, Time::deltaTime() * time);
    if (timer == 0.0f) {
        timer = 1.0f;
        // Phase 12 wraps to 1; the initial 0 is left on the first active update.
        lightNum = lightNum >= kPhases ? 1 : lightNum + 1;
    }

    if (src) {
        src->mute = false;
        if (!src->isPlaying()) src->Play();
    }

    // Double red flash, double blue flash, then a pause: phases 9..12 leave everything dark.
    switch (lightNum) {
        case 1:
        case 3:
            SetGroup(RedLights, true);
            SetGroup(BlueLights, false);
            break;
        case 5:
        case 7:
            SetGroup(RedLights, false);
            SetGroup(BlueLights, true);
            break;
        case 2:
        case 4:
        case 6:
        case 8:
            SetGroup(RedLights, false);
            SetGroup(BlueLights, false);
            break;
        default:
            break;
    }
}

void PoliceLights::RemapRefs(const CloneMap& map) {
    map.Remap(policeAudioSource);
    for (auto& l : RedLights) map.Remap(l);
    for (auto& l : BlueLights) map.Remap(l);
}

}  // namespace game
