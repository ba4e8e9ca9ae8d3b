/*
 * Holds the playback state of an audio source and passes its requests to the AudioServer service.
 * Each method updates playing_, paused_ and time_ itself, so the state stays consistent when no
 * server exists; with one, OnLateFrame later refreshes the time and clears the flags when the clip
 * ends.
 */
#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {

// Copies the settings only. The voice id, flags and time are left out, so a copy does not lay
// claim to the original's voice.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      volume(o.volume),
      pitch(o.pitch),
      loop(o.loop),
      mute(o.mute),
      playOnAwake(o.playOnAwake),
      spatialBlend(o.spatialBlend),
      minDistance(o.minDistance),
      maxDistance(o.maxDistance),
      dopplerLevel(o.dopplerLevel),
      rolloffMode(o.rolloffMode) {}

namespace {
bool PlayableNow(const AudioSource& s) {
    if (s.isActiveAndEnabled()) return true;
    // Shared by all sources: one warning per process, not one per source.
    static bool reported = false;
    if (!reported) {
        reported = true;
        LogWarning("audio source on {} is disabled or inactive; it cannot play", s.gameObject().name);
    }
    return false;
}
}  // namespace

void AudioSource::Play() {
    if (!PlayableNow(*this)) return;
    // Set before the server call, because SourcePlay clears playing_ again if no voice starts.
    // playingClip_ lets OnLateFrame notice a swapped clip.
    playing_ = clip != nullptr;
    paused_ = false;
    time_ = 0.0f;
    playingClip_ = clip.get();
    if (AudioServer* server = FindService<AudioServer>()) server->SourcePlay(*this);
}

void AudioSource::Stop() {
    if (AudioServer* server = FindService<AudioServer>()) server->SourceStop(*this);
    playing_ = false;
    paused_ = false;
    time_ = 0.0f;
}

void AudioSource::Pause() {
    // Needs a playing clip, but the server then pauses the source's one-shots too.
    if (!playing_ || paused_) return;
    paused_ = true;
    if (AudioServer* server = FindService<AudioServer>()) server->SourcePause(*this, true);
}

void AudioSource::UnPause() {
    if (!playing_ || !paused_) return;
    paused_ = false;
    if (AudioServer* server = FindService<AudioServer>()) server->SourcePause(*this, false);
}

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    if (!oneShot || !PlayableNow(*this)) return;
    if (AudioServer* server = FindService<AudioServer>()) server->SourceOneShot(*this, oneShot, volumeScale);
}

void AudioSource::SetTime(float seconds) {
    float len = clip ? clip->length() : 0.0f;
    // Limits the time to the clip: 5 on a 3 second clip becomes 3, and without a clip the result
    // is 0.
    time_ = seconds < 0 ? 0 : (seconds > len ? len : seconds);
    if (AudioServer* server = FindService<AudioServer>()) server->SourceSeek(*this, time_);
}

void AudioSource::OnEnable() {
    if (playOnAwake && clip) Play();
}

// Going inactive silences the source without a Stop entry: only game code stops sounds on purpose.
void AudioSource::OnDisable() {
    if (AudioServer* server = FindService<AudioServer>()) server->SourceStop(*this, false);
    playing_ = paused_ = false;
    time_ = 0.0f;
}

void AudioSource::OnDestroy() {
    if (AudioServer* server = FindService<AudioServer>()) server->SourceStop(*this, false);
    playing_ = paused_ = false;
}

}  // namespace engine
