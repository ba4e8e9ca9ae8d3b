#pragma once
// Audio: clips, sources and the listener as components, and the audio server that
// plays them through OpenAL, a software mixer writing a WAV file, or nothing at all
// (headless: state and a log only, for tests and --headless runs).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/audio/mapped_file.h"

namespace engine {

// ---- clips ----

// Immutable sampled sound. Samples are floats in -1..1, interleaved when stereo.
class AudioClip {
public:
    // Samples in -1..1, interleaved; kept as 16-bit, the precision every output uses.
    static std::shared_ptr<AudioClip> Create(std::string name, const std::vector<float>& samples,
                                             int sampleRate, int channels = 1);
    static std::shared_ptr<AudioClip> FromPcm(std::string name, std::vector<int16_t> pcm, int sampleRate,
                                              int channels = 1);
    // A clip whose samples are made when first needed: `make` runs once, on whichever thread asks
    // first (Prepare on a worker, or a player that cannot wait any longer); others asking meanwhile
    // wait for it. Long music is made this way, so the rest of the bank is ready without it.
    // With `frames` known (a clip kept on disk), frames() and length() answer without making the
    // samples, and what `make` returns is cut or padded with silence to that length.
    using PcmMaker = std::function<std::vector<int16_t>()>;
    static std::shared_ptr<AudioClip> Later(std::string name, PcmMaker make, int sampleRate, int channels = 1,
                                            int64_t frames = -1);
    // Samples kept in a mapped file (the sound cache): no copy is made. Ready once asked for, which
    // reads them ahead into the page cache.
    static std::shared_ptr<AudioClip> View(std::string name, std::shared_ptr<const MappedFile> file,
                                           std::span<const int16_t> pcm, int sampleRate, int channels);
    static int16_t ToPcm(float sample);
    static std::vector<int16_t> ToPcm(const std::vector<float>& samples);
    static constexpr float kPcmScale = 1.0f / 32767.0f;

    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    // The samples (waiting for a clip made later until they are there).
    std::span<const int16_t> pcm() const {
        if (!ready_.load(std::memory_order_acquire)) Make();
        return {data_, size_};
    }
    bool ready() const { return ready_.load(std::memory_order_acquire); }
    void Prepare() const { pcm(); }       // makes the samples now, on this thread
    // The output holds its own copy: a view's file leaves memory (read again if asked for);
    // samples made in memory stay.
    void LetGo() const;
    std::vector<float> samples() const;  // a float copy, for analysis
    int64_t frames() const {
        if (knownFrames_ >= 0) return knownFrames_;
        return channels_ > 0 ? int64_t(pcm().size()) / channels_ : 0;
    }
    float length() const { return sampleRate_ > 0 ? float(double(frames()) / sampleRate_) : 0.0f; }

    AudioClip(std::string name, std::vector<int16_t> pcm, int sampleRate, int channels);
    AudioClip(std::string name, PcmMaker make, int sampleRate, int channels, int64_t frames = -1);
    AudioClip(std::string name, std::shared_ptr<const MappedFile> file, std::span<const int16_t> pcm, int sampleRate,
              int channels);

private:
    void Make() const;

    std::string name_;
    mutable std::vector<int16_t> pcm_;  // samples made in memory
    std::shared_ptr<const MappedFile> file_;  // or the file they are a view of
    mutable const int16_t* data_ = nullptr;
    mutable size_t size_ = 0;
    int sampleRate_;
    int channels_;
    int64_t knownFrames_ = -1;
    mutable PcmMaker make_;
    mutable std::once_flag made_;
    mutable std::atomic<bool> ready_{false};
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// Named clips. The game's bank is filled at start-up by content/sounds.
class SoundBank {
public:
    void Add(AudioClipPtr clip);  // replaces a clip of the same name
    // nullptr, with one log line per missing name, when the bank has no such clip.
    AudioClipPtr Get(const std::string& name) const;
    bool Has(const std::string& name) const { return clips_.count(name) != 0; }
    std::vector<std::string> Names() const;
    size_t size() const { return clips_.size(); }

private:
    std::map<std::string, AudioClipPtr> clips_;
    mutable std::vector<std::string> reportedMissing_;
};

// 16-bit PCM WAV. Returns false (and logs) when the file cannot be written.
bool WriteWav(const std::string& path, const std::vector<float>& interleaved, int sampleRate, int channels);

// ---- components ----

// How a positional source fades between minDistance and maxDistance.
// Logarithmic: minDistance / distance, held constant beyond maxDistance.
// Linear and Custom: straight line from full volume at minDistance to silence at maxDistance.
enum class AudioRolloffMode { Logarithmic, Linear, Custom };

class AudioServer;

class AudioSource final : public Component {
    WW_COMPONENT(AudioSource)
public:
    AudioClipPtr clip;  // assigning another clip stops the one playing
    float volume = 1.0f;        // 0..1
    float pitch = 1.0f;         // playback rate; clamped to a small positive minimum
    bool loop = false;
    bool mute = false;
    bool playOnAwake = true;    // plays `clip` whenever the source becomes enabled
    float spatialBlend = 0.0f;  // 0: plain 2D (at the listener), 1: fully positional
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    float dopplerLevel = 1.0f;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;

    AudioSource() = default;
    AudioSource(const AudioSource& o);  // a copy starts silent

    // Starts `clip` from the beginning, replacing what this source's clip was playing.
    void Play();
    // Stops the clip and every one-shot of this source.
    void Stop();
    void Pause();
    void UnPause();
    // Plays `oneShot` once over whatever is playing, at volume × volumeScale; leaves `clip` alone.
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
    bool isPlaying() const { return playing_ && !paused_ && clip.get() == playingClip_; }
    bool isPaused() const { return playing_ && paused_ && clip.get() == playingClip_; }
    float time() const { return time_; }  // seconds into `clip`
    void SetTime(float seconds);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioServer;
    bool playing_ = false;
    bool paused_ = false;
    float time_ = 0.0f;
    uint32_t voice_ = 0;  // the clip's voice in the backend, 0 when none
    const AudioClip* playingClip_ = nullptr;
};

// The ears of the scene: the one on the active camera, else the first enabled one found.
class AudioListener final : public Component {
    WW_COMPONENT(AudioListener)
};

// ---- backends ----

// What a backend needs to render one voice this frame; the server does the 3D maths
// (distance, blend, doppler) so every backend sounds the same.
struct VoiceParams {
    float gain = 1.0f;   // final linear gain: volume, mute, master, distance
    float pitch = 1.0f;  // final rate: pitch × doppler
    bool loop = false;
    bool oneShot = false;  // may give way to newer sounds when a device runs out of voices
    // Direction in listener space (x right, y up, z forward), scaled by the spatial blend;
    // zero for 2D sources.
    Vec3 direction{0, 0, 0};
};

class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* Name() const = 0;
    // Starts `clip` at `startTime` seconds; returns a voice id, 0 when nothing can play.
    virtual uint32_t StartVoice(const AudioClipPtr& clip, const VoiceParams& params, float startTime) = 0;
    virtual void UpdateVoice(uint32_t voice, const VoiceParams& params) = 0;
    virtual void PauseVoice(uint32_t voice, bool paused) = 0;
    virtual void StopVoice(uint32_t voice) = 0;
    virtual bool VoiceActive(uint32_t voice) const = 0;  // false once a non-looping voice ends
    virtual float VoiceTime(uint32_t voice) const = 0;
    virtual void SetVoiceTime(uint32_t voice, float seconds) = 0;
    // Once per frame, after every voice got its parameters: `dt` seconds of unscaled time passed.
    virtual void Advance(float dt) = 0;
};

// One entry of the server's play log.
struct AudioEvent {
    enum class Kind { Play, OneShot, Stop };
    std::string clipName;  // empty when the source had no clip
    Kind kind;
    float volume;          // the source's volume (× volumeScale for one-shots)
    std::string objectName;
    double time;           // engine real time
};

// Keeps every voice's state and advances its play position with the frame clock; makes no sound.
class HeadlessAudio : public AudioBackend {
public:
    struct Voice {
        AudioClipPtr clip;
        VoiceParams params;
        float time = 0.0f;
        bool paused = false;
    };
    const char* Name() const override { return "headless"; }
    uint32_t StartVoice(const AudioClipPtr& clip, const VoiceParams& params, float startTime) override;
    void UpdateVoice(uint32_t voice, const VoiceParams& params) override;
    void PauseVoice(uint32_t voice, bool paused) override;
    void StopVoice(uint32_t voice) override;
    bool VoiceActive(uint32_t voice) const override;
    float VoiceTime(uint32_t voice) const override;
    void SetVoiceTime(uint32_t voice, float seconds) override;
    void Advance(float dt) override;

    const Voice* Find(uint32_t voice) const;
    const std::map<uint32_t, Voice>& voices() const { return voices_; }

    // The play log of the current engine's audio server (empty when there is none).
    static const std::vector<AudioEvent>& Log();
    static void ClearLog();

protected:
    std::map<uint32_t, Voice> voices_;  // active ones only
    uint32_t nextId_ = 1;
};

// Renders every voice with a software mixer (stereo, 44.1 kHz, in step with the engine clock)
// into a WAV file that is valid after every frame; nullptr, with a log line, when the file
// cannot be created.
std::unique_ptr<AudioBackend> MakeCaptureBackend(const std::string& wavPath);
// OpenAL Soft on `deviceName` (empty: the default device); nullptr, with one log line, when
// no device can be opened.
std::unique_ptr<AudioBackend> MakeOpenALBackend(const std::string& deviceName = {});

// ---- the server ----

struct AudioOptions {
    enum class Output { Headless, Device, Capture };
    Output output = Output::Headless;
    std::string deviceName;  // Device: empty for the default device
    std::string capturePath; // Capture: the WAV file to write
    float masterVolume = 1.0f;
};

class AudioServer final : public EngineService {
public:
    explicit AudioServer(std::unique_ptr<AudioBackend> backend);
    // The output the options name; Device falls back to headless (one log line) when no output
    // device opens.
    explicit AudioServer(const AudioOptions& options);
    ~AudioServer() override;

    AudioBackend& backend() { return *backend_; }
    const char* backendName() const { return backend_->Name(); }
    HeadlessAudio* headless();  // the backend when it is the headless one

    // Picks the active camera's object; its AudioListener, if enabled, is the listener.
    void SetActiveCameraQuery(std::function<GameObject*()> query) { cameraQuery_ = std::move(query); }
    AudioListener* CurrentListener() const;
    void SetMasterVolume(float v) { masterVolume_ = v; }
    float masterVolume() const { return masterVolume_; }

    const std::vector<AudioEvent>& Log() const { return log_; }
    void ClearLog() { log_.clear(); }
    int Count(const std::string& clipName, AudioEvent::Kind kind) const;
    size_t voiceCount() const { return voices_.size(); }

    void OnLateFrame() override;

    // Used by AudioSource.
    void SourcePlay(AudioSource& s);
    void SourceStop(AudioSource& s, bool record = true);  // record: a Stop entry in the log
    void SourcePause(AudioSource& s, bool paused);
    void SourceOneShot(AudioSource& s, const AudioClipPtr& clip, float volumeScale);
    void SourceSeek(AudioSource& s, float seconds);

private:
    struct Voice {
        uint32_t id;
        Ref<AudioSource> owner;
        bool oneShot;
        float volumeScale;
        AudioClipPtr clip;
        Vec3 lastPosition{0, 0, 0};
        Vec3 velocity{0, 0, 0};
        bool hasLast = false;
    };
    struct Ears {
        Vec3 position{0, 0, 0};
        Quat rotation{1, 0, 0, 0};
        Quat inverseRotation = glm::inverse(Quat{1, 0, 0, 0});  // once a frame, not once per source
        Vec3 velocity{0, 0, 0};
    };
    // `position` is the source's world position, which the caller has to hand.
    VoiceParams Params(const AudioSource& s, float volumeScale, const Vec3& velocity, const Vec3& position) const;
    void Record(const AudioSource& s, const AudioClipPtr& clip, AudioEvent::Kind kind, float volume);
    void UpdateEars(float dt);

    std::unique_ptr<AudioBackend> backend_;
    std::vector<Voice> voices_;
    std::vector<AudioEvent> log_;
    std::function<GameObject*()> cameraQuery_;
    float masterVolume_ = 1.0f;
    Ears ears_;
    bool earsValid_ = false;
};

}  // namespace engine
