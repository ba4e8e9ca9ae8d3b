/*
 * Tracks voices without producing sound: each has a clip, its parameters and a clock. StartVoice
 * hands out an id, the other calls look it up and do nothing or return a default when it is
 * unknown, and Advance moves the clocks. A voice stays in voices_ until StopVoice or Advance
 * removes it. The event log is not kept here but fetched from the AudioServer service.
 */
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"

namespace engine {

// Id 0 means that no voice was started, so the counter skips it when it wraps around.
uint32_t HeadlessAudio::StartVoice(const AudioClipPtr& clip, const VoiceParams& params, float startTime) {
    if (!clip) return 0;
    uint32_t id = nextId_++;
    if (nextId_ == 0) nextId_ = 1;
    Voice v;
    v.clip = clip;
    v.params = params;
    v.time = std::clamp(startTime, 0.0f, clip->length());
    voices_[id] = std::move(v);
    return id;
}

void HeadlessAudio::UpdateVoice(uint32_t voice, const VoiceParams& params) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.params = params;
}

void HeadlessAudio::PauseVoice(uint32_t voice, bool paused) {
    if (auto it = voices_.find(voice); it != voices_.end()) it->second.paused = paused;
}

void HeadlessAudio::StopVoice(uint32_t voice) { voices_.erase(voice); }

bool HeadlessAudio::VoiceActive(uint32_t voice) const {
    auto it = voices_.find(voice);
    return it != voices_.end();
}

float HeadlessAudio::VoiceTime(uint32_t voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0f : it->second.time;
}

void HeadlessAudio::SetVoiceTime(uint32_t voice, float seconds) {
    if (auto it = voices_.find(voice); it != voices_.end())
        it->second.time = std::clamp(seconds, 0.0f, it->second.clip->length());
}

void HeadlessAudio::Advance(float dt) {
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        float len = v.clip->length();
        if (!v.paused) v.time += dt * std::max(v.params.pitch, 0.0f);
        if (v.time >= len) {
            if (v.params.loop && len > 0) {
                // The overshoot is kept so loops stay in time: at 2.5 s in a 2 s clip the voice
                // continues at 0.5 s. The length test above avoids a division by zero and lets an
                // empty looping clip end.
                v.time = std::fmod(v.time, len);
            } else {
                it = voices_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

const HeadlessAudio::Voice* HeadlessAudio::Find(uint32_t voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? nullptr : &it->second;
}

const std::vector<AudioEvent>& HeadlessAudio::Log() {
    // Static, so that the returned reference stays valid when there is no server.
    static const std::vector<AudioEvent> empty;
    AudioServer* s = FindService<AudioServer>();
    return s ? s->Log() : empty;
}

void HeadlessAudio::ClearLog() {
    if (AudioServer* s = FindService<AudioServer>()) s->ClearLog();
}

}  // namespace engine
