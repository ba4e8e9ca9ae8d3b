// OpenAL Soft output. The server hands over final gain, pitch and a listener-relative direction,
// so OpenAL's own distance model and doppler are switched off and it only places and mixes.
#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {
namespace {

// An upper limit; the constructor settles for fewer if the device runs out.
constexpr int kMaxSources = 64;

// Plays each voice on a source from a fixed pool, using one buffer per clip that is uploaded on
// first use and then shared. A voice that has run out keeps its entry and its source until
// StopVoice returns the source to free_ or Acquire takes it over, so callers need to stop ended
// voices too.
class OpenALAudio final : public AudioBackend {
public:
    OpenALAudio(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {
        alDistanceModel(AL_NONE);
        alDopplerFactor(0.0f);
        for (int i = 0; i < kMaxSources; ++i) {
            ALuint s = 0;
            // OpenAL holds on to an earlier error until it is read. Clearing it makes the check
            // below speak for alGenSources alone.
            alGetError();
            alGenSources(1, &s);
            if (alGetError() != AL_NO_ERROR) break;
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
            free_.push_back(s);
            all_.push_back(s);
        }
    }

    ~OpenALAudio() override {
        // The order matters: OpenAL refuses to delete a buffer that is attached to a source, so
        // sources are stopped and detached first. The objects need the current context to be
        // deleted, and the context goes before its device.
        for (ALuint s : all_) {
            alSourceStop(s);
            alSourcei(s, AL_BUFFER, 0);
        }
        if (!all_.empty()) alDeleteSources(ALsizei(all_.size()), all_.data());
        for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.buffer);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context_);
        alcCloseDevice(device_);
    }

    const char* Name() const override { return "openal"; }

    uint32_t StartVoice(const AudioClipPtr& clip, const VoiceParams& params, float startTime) override {
        if (!clip || clip->frames() == 0) return 0;
        // The upload comes before Acquire, so a clip that fails to upload does not cost another
        // voice its source.
        ALuint buffer = BufferFor(clip);
        if (!buffer) return 0;
        ALuint src = Acquire(params.oneShot);
        if (!src) return 0;
        uint32_t id = nextId_++;
        if (nextId_ == 0) nextId_ = 1;
        // The voice shares ownership of the clip, so the weak pointer in buffers_ cannot expire
        // while it exists, and Advance will not delete a buffer in use.
        voices_[id] = {src, clip, false, params.oneShot, seq_++};
        alSourcei(src, AL_BUFFER, ALint(buffer));
        Apply(src, params);
        if (startTime > 0) alSourcef(src, AL_SEC_OFFSET, std::min(startTime, clip->length()));
        alSourcePlay(src);
        return id;
    }

    void UpdateVoice(uint32_t voice, const VoiceParams& params) override {
        if (auto it = voices_.find(voice); it != voices_.end()) Apply(it->second.source, params);
    }

    void PauseVoice(uint32_t voice, bool paused) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        it->second.paused = paused;
        // alSourcePlay resumes a paused source from where it stopped rather than from the
        // beginning.
        if (paused)
            alSourcePause(it->second.source);
        else
            alSourcePlay(it->second.source);
    }

    void StopVoice(uint32_t voice) override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return;
        Release(it->second.source);
        voices_.erase(it);
    }

    bool VoiceActive(uint32_t voice) const override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return false;
        ALint state = AL_STOPPED;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        // Pausing has no effect on a source that has already run out, so its state stays stopped.
        // The flag keeps such a voice active until it is unpaused.
        return state == AL_PLAYING || state == AL_PAUSED || it->second.paused;
    }

    float VoiceTime(uint32_t voice) const override {
        auto it = voices_.find(voice);
        if (it == voices_.end()) return 0.0f;
        ALfloat t = 0;
        alGetSourcef(it->second.source, AL_SEC_OFFSET, &t);
        return t;
    }

    void SetVoiceTime(uint32_t voice, float seconds) override {
        if (auto it = voices_.find(voice); it != voices_.end())
            alSourcef(it->second.source, AL_SEC_OFFSET, std::clamp(seconds, 0.0f, it->second.clip->length()));
    }

    // OpenAL moves playback on by itself, so the time step is not needed. The sweep runs on every
    // 300th call, since unused buffers cost memory but do no other harm.
    void Advance(float) override {
        // Free the buffers of clips nobody holds any more (a rebuilt bank, a finished scene).
        if (++frame_ % 300) return;
        for (auto it = buffers_.begin(); it != buffers_.end();) {
            if (it->second.clip.expired()) {
                alDeleteBuffers(1, &it->second.buffer);
                it = buffers_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // seq is the order of starting, by which Acquire finds the oldest one-shot.
    struct Voice {
        ALuint source;
        AudioClipPtr clip;
        bool paused;
        bool oneShot;
        uint64_t seq;
    };
    // The weak pointer lets the cache notice that a clip is gone without keeping it alive.
    struct Buffer {
        std::weak_ptr<AudioClip> clip;
        ALuint buffer;
    };

    // A negative gain is invalid in OpenAL and becomes silence. The pitch stays above zero, so a
    // request for 0 plays at a hundredth of normal speed instead of standing still.
    static void Apply(ALuint src, const VoiceParams& p) {
        alSourcef(src, AL_GAIN, std::max(p.gain, 0.0f));
        alSourcef(src, AL_PITCH, std::clamp(p.pitch, 0.01f, 16.0f));
        alSourcei(src, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
        // Our listener space has z forward; OpenAL looks down -z.
        alSource3f(src, AL_POSITION, p.direction.x, p.direction.y, -p.direction.z);
    }

    // Returns the clip's cached buffer or uploads one, and 0 on failure. The key is the clip's
    // address, which a new clip may reuse after the old one is freed; the expired weak pointer
    // reveals that.
    ALuint BufferFor(const AudioClipPtr& clip) {
        auto it = buffers_.find(clip.get());
        if (it != buffers_.end()) {
            if (!it->second.clip.expired()) return it->second.buffer;
            alDeleteBuffers(1, &it->second.buffer);  // same address, a different clip
            buffers_.erase(it);
        }
        std::span<const int16_t> pcm = clip->pcm();
        // Clears older errors, so that the single check below covers both creating and filling the
        // buffer.
        alGetError();
        ALuint b = 0;
        alGenBuffers(1, &b);
        alBufferData(b, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
                     ALsizei(pcm.size() * sizeof(int16_t)), clip->sampleRate());
        if (ALenum err = alGetError(); err != AL_NO_ERROR) {
            LogWarning("audio: clip {} cannot be uploaded (OpenAL error {:#x})", clip->name(), err);
            if (b) alDeleteBuffers(1, &b);
            return 0;
        }
        // Entered only after a successful upload, so a clip that failed is tried again the next
        // time it is started.
        buffers_[clip.get()] = {clip, b};
        clip->LetGo();  // OpenAL keeps its own copy
        return b;
    }

    // Hands out a source that is in neither free_ nor voices_, so the caller must record it in a
    // voice; 0 means none could be had.
    ALuint Acquire(bool forOneShot) {
        if (!free_.empty()) {
            ALuint s = free_.back();
            free_.pop_back();
            return s;
        }
        // All sources busy: the oldest one-shot gives way; sources' own clips (engine, music) stay.
        auto victim = voices_.end();
        // The lowest seq among one-shots wins. With one-shots 3 and 7 and a sound numbered 1 that
        // is not a one-shot, 3 is taken although 1 is older.
        for (auto it = voices_.begin(); it != voices_.end(); ++it)
            if (it->second.oneShot && (victim == voices_.end() || it->second.seq < victim->second.seq)) victim = it;
        if (victim == voices_.end()) {
            if (!reportedFull_)
                LogWarning("audio: all {} sources are busy; a {} is dropped", all_.size(), forOneShot ? "one-shot" : "sound");
            // Not reset afterwards, so the warning appears once per backend.
            reportedFull_ = true;
            return 0;
        }
        // The source goes straight to the new voice without passing through free_. The old id is
        // gone from voices_, so VoiceActive reports false for it.
        ALuint s = victim->second.source;
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        voices_.erase(victim);  // the server learns it ended at the next frame
        return s;
    }

    // Detaching the buffer matters as well as stopping: while it is attached, the sweep in Advance
    // could not delete it.
    void Release(ALuint s) {
        alSourceStop(s);
        alSourcei(s, AL_BUFFER, 0);
        free_.push_back(s);
    }

    ALCdevice* device_;
    ALCcontext* context_;
    // all_ lists each source created, for the destructor; free_ holds those not in use.
    std::vector<ALuint> all_, free_;
    std::unordered_map<uint32_t, Voice> voices_;
    std::unordered_map<const AudioClip*, Buffer> buffers_;
    uint32_t nextId_ = 1;
    uint64_t seq_ = 0;
    uint64_t frame_ = 0;
    bool reportedFull_ = false;
};

}  // namespace

// Returns nullptr after a warning when no device or context is available, undoing what was opened
// so far. A null device name asks OpenAL for its default device.
std::unique_ptr<AudioBackend> MakeOpenALBackend(const std::string& deviceName) {
    const char* shown = deviceName.empty() ? "default" : deviceName.c_str();
    ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device) {
        LogWarning("audio: no sound device ({}) could be opened; playing without sound", shown);
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    // The context must be current before OpenALAudio is constructed, because its constructor
    // already makes OpenAL calls. From then on the backend owns both the context and the device.
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        LogWarning("audio: sound device ({}) has no usable context; playing without sound", shown);
        return nullptr;
    }
    LogInfo("audio: playing through {}", alcGetString(device, ALC_DEVICE_SPECIFIER));
    return std::make_unique<OpenALAudio>(device, context);
}

}  // namespace engine
