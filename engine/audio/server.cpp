/*
 * Plays sounds for AudioSource components through an exchangeable backend and logs what was asked
 * for. Source methods start, stop, pause or seek voices at once, and a started voice is stored
 * with a Ref to its source. OnLateFrame then moves the ears, recomputes gain, pitch and direction,
 * advances the backend and writes the playback position back to the source. A source's voice_
 * identifies its single clip voice, while its one-shots exist only in the voice list.
 */
#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {

namespace {
constexpr float kSpeedOfSound = 343.0f;
constexpr size_t kLogCap = 20000;  // a long session keeps only its recent history

// Gain falls from 1 at the minimum distance. The 0.01 floors keep both divisions away from zero,
// and the clamp holds the gain constant outside the range. With distances 1 and 11 and d = 6,
// logarithmic gives 1/6 and linear gives 1 - 5/10 = 0.5; at 11 linear reaches 0 but logarithmic
// stays at 1/11.
float Rolloff(const AudioSource& s, float d) {
    float mn = std::max(s.minDistance, 0.01f);
    float mx = std::max(s.maxDistance, mn + 0.01f);
    float c = std::clamp(d, mn, mx);
    if (s.rolloffMode == AudioRolloffMode::Logarithmic) return mn / c;
    return 1.0f - (c - mn) / (mx - mn);
}
}  // namespace

AudioServer::AudioServer(std::unique_ptr<AudioBackend> backend) : backend_(std::move(backend)) {
    if (!backend_) backend_ = std::make_unique<HeadlessAudio>();
}

AudioServer::~AudioServer() {
    for (auto& v : voices_) backend_->StopVoice(v.id);
    voices_.clear();
}

namespace {
// Null stands for headless output: the constructor this result is passed to replaces it with a
// HeadlessAudio, so backend_ is set before the master volume is applied.
std::unique_ptr<AudioBackend> OpenBackend(const AudioOptions& options) {
    switch (options.output) {
        case AudioOptions::Output::Device: return MakeOpenALBackend(options.deviceName);
        case AudioOptions::Output::Capture: return MakeCaptureBackend(options.capturePath);
        case AudioOptions::Output::Headless: break;
    }
    return nullptr;  // headless
}
}  // namespace

AudioServer::AudioServer(const AudioOptions& options) : AudioServer(OpenBackend(options)) {
    SetMasterVolume(options.masterVolume);
}

HeadlessAudio* AudioServer::headless() { return dynamic_cast<HeadlessAudio*>(backend_.get()); }

// The camera's listener wins if it is active and enabled; otherwise an enabled one found elsewhere
// serves. On null, UpdateEars keeps the default pose.
AudioListener* AudioServer::CurrentListener() const {
    if (!Engine::HasCurrent()) return nullptr;
    if (cameraQuery_) {
        if (GameObject* cam = cameraQuery_(); cam && !cam->destroyed() && cam->activeInHierarchy())
            if (auto* l = cam->GetComponent<AudioListener>(); l && l->isActiveAndEnabled()) return l;
    }
    AudioListener* found = nullptr;
    Engine::Current().ForEachObjectOfType<AudioListener>([&](AudioListener* l) {
        if (l->enabled()) found = l;
        return found != nullptr;
    });
    return found;
}

int AudioServer::Count(const std::string& clipName, AudioEvent::Kind kind) const {
    return int(std::count_if(log_.begin(), log_.end(),
                             [&](const AudioEvent& e) { return e.kind == kind && e.clipName == clipName; }));
}

void AudioServer::Record(const AudioSource& s, const AudioClipPtr& clip, AudioEvent::Kind kind, float volume) {
    // Drops the oldest 10000 entries at once, so trimming is rare. Count sees only what remains.
    if (log_.size() >= kLogCap) log_.erase(log_.begin(), log_.begin() + kLogCap / 2);
    double now = Engine::HasCurrent() ? Engine::Current().realtimeSinceStartup() : 0.0;
    log_.push_back({clip ? clip->name() : std::string(), kind, volume, s.gameObject().name, now});
}

// Distance, blend and doppler are worked out here rather than in OpenAL, so the capture mixer
// sounds like the device and every source can have its own roll-off and doppler level.
VoiceParams AudioServer::Params(const AudioSource& s, float volumeScale, const Vec3& velocity, const Vec3& position) const {
    VoiceParams p;
    p.loop = s.loop;
    float gain = s.mute ? 0.0f : std::clamp(s.volume, 0.0f, 1.0f) * std::max(volumeScale, 0.0f);
    gain *= std::max(masterVolume_, 0.0f);
    float pitch = std::max(s.pitch, 0.01f);
    float blend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
    if (blend > 0.0f) {
        Vec3 rel = position - ears_.position;
        float d = glm::length(rel);
        // Blend moves the gain from flat to fully distance-based: a roll-off of 0.25 at blend 0.5
        // gives 1 - 0.75 * 0.5 = 0.625.
        gain *= 1.0f + (Rolloff(s, d) - 1.0f) * blend;
        if (d > 1e-4f) {
            Vec3 local = ears_.inverseRotation * rel;
            p.direction = local / d * blend;
            if (s.dopplerLevel > 0.0f) {
                Vec3 toListener = -rel / d;
                float lim = kSpeedOfSound * 0.5f;
                float vl = std::clamp(glm::dot(ears_.velocity, toListener) * s.dopplerLevel, -lim, lim);
                float vs = std::clamp(glm::dot(velocity, toListener) * s.dopplerLevel, -lim, lim);
                // Both speeds are measured along the line from source to listener, so an
                // approaching source raises the pitch and a retreating listener lowers it. With vs
                // = 34.3 and vl = 0 the ratio is 343 / 308.7, about 1.11. Limiting vs to half the
                // speed of sound keeps the divisor at 171.5 or more.
                float shift = std::clamp((kSpeedOfSound - vl) / (kSpeedOfSound - vs), 0.5f, 2.0f);
                pitch *= 1.0f + (shift - 1.0f) * blend;
            }
        }
    }
    p.gain = gain;
    p.pitch = pitch;
    return p;
}

void AudioServer::SourcePlay(AudioSource& s) {
    // Replace the source's clip voice; its one-shots keep going.
    if (s.voice_) {
        backend_->StopVoice(s.voice_);
        std::erase_if(voices_, [&](const Voice& v) { return v.id == s.voice_; });
        s.voice_ = 0;
    }
    if (!s.clip) return;
    uint32_t id = backend_->StartVoice(s.clip, Params(s, 1.0f, Vec3(0), s.transform().position()), 0.0f);
    Record(s, s.clip, AudioEvent::Kind::Play, s.volume);
    // An id of 0 means no voice was started. Play has already set playing_, so it is taken back
    // here; the log entry stays.
    if (!id) {
        s.playing_ = false;
        return;
    }
    s.voice_ = id;
    voices_.push_back({id, Ref<AudioSource>(&s), false, 1.0f, s.clip, s.transform().position(), Vec3(0), true});
}

// Ends the clip voice and the one-shots alike. The backend is told first, because the ids are lost
// once the voices are erased.
void AudioServer::SourceStop(AudioSource& s, bool record) {
    for (auto& v : voices_)
        if (v.owner.get() == &s) backend_->StopVoice(v.id);
    std::erase_if(voices_, [&](const Voice& v) { return v.owner.get() == &s || !v.owner; });
    s.voice_ = 0;
    if (record) Record(s, s.clip, AudioEvent::Kind::Stop, s.volume);
}

void AudioServer::SourcePause(AudioSource& s, bool paused) {
    for (auto& v : voices_)
        if (v.owner.get() == &s) backend_->PauseVoice(v.id, paused);
}

// Leaves voice_ and the playing state alone, so one-shots can overlap each other and the clip.
void AudioServer::SourceOneShot(AudioSource& s, const AudioClipPtr& clip, float volumeScale) {
    VoiceParams p = Params(s, volumeScale, Vec3(0), s.transform().position());
    p.loop = false;
    p.oneShot = true;
    uint32_t id = backend_->StartVoice(clip, p, 0.0f);
    Record(s, clip, AudioEvent::Kind::OneShot, s.volume * volumeScale);
    if (id) voices_.push_back({id, Ref<AudioSource>(&s), true, volumeScale, clip, s.transform().position(), Vec3(0), true});
}

void AudioServer::SourceSeek(AudioSource& s, float seconds) {
    if (s.voice_) backend_->SetVoiceTime(s.voice_, seconds);
}

void AudioServer::UpdateEars(float dt) {
    Ears next;
    if (AudioListener* l = CurrentListener()) {
        next.position = l->transform().position();
        next.rotation = l->transform().rotation();
    }
    next.inverseRotation = glm::inverse(next.rotation);
    // The first update has no earlier position and dt can be 0; both give zero velocity instead of
    // a false doppler jump or a division by zero.
    next.velocity = (earsValid_ && dt > 0) ? (next.position - ears_.position) / dt : Vec3(0);
    ears_ = next;
    earsValid_ = true;
}

void AudioServer::OnLateFrame() {
    float dt = Engine::HasCurrent() ? Engine::Current().unscaledDeltaTime() : 0.0f;
    UpdateEars(dt);
    for (auto& v : voices_) {
        AudioSource* s = v.owner.get();
        if (s && !v.oneShot && s->voice_ == v.id && s->clip.get() != s->playingClip_) {
            // The scene swapped the clip: the old one stops, as if the source was emptied.
            s->playing_ = s->paused_ = false;
            s->time_ = 0.0f;
            s->voice_ = 0;
            v.owner.Reset();
            s = nullptr;
        }
        if (!s) {
            backend_->StopVoice(v.id);
            continue;
        }
        Vec3 pos = s->transform().position();
        v.velocity = (v.hasLast && dt > 0) ? (pos - v.lastPosition) / dt : Vec3(0);
        v.lastPosition = pos;
        v.hasLast = true;
        VoiceParams p = Params(*s, v.volumeScale, v.velocity, pos);
        if (v.oneShot) p.loop = false, p.oneShot = true;
        backend_->UpdateVoice(v.id, p);
    }
    // Voices without an owner must be gone before the second loop, which uses the owner without a
    // null check.
    std::erase_if(voices_, [](const Voice& v) { return !v.owner; });
    backend_->Advance(dt);
    for (auto& v : voices_) {
        AudioSource* s = v.owner.get();
        bool active = backend_->VoiceActive(v.id);
        if (!v.oneShot && s->voice_ == v.id) {
            if (active) {
                s->time_ = backend_->VoiceTime(v.id);
            } else {
                // The clip ended by itself: the source is reset as in Stop, but nothing is logged.
                s->playing_ = s->paused_ = false;
                s->time_ = 0.0f;
                s->voice_ = 0;
            }
        }
        if (!active) {
            backend_->StopVoice(v.id);  // lets the backend reuse what the voice held
            v.owner.Reset();
        }
    }
    std::erase_if(voices_, [](const Voice& v) { return !v.owner; });
}

}  // namespace engine
