// The software mixer behind --audio-out: what the game plays, rendered in engine time to a WAV file.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {
namespace {

constexpr int kRate = 44100;

// The voices_ map and its controls come from HeadlessAudio; here Advance replaces the silent clock
// with real mixing. Render adds each voice into mix_, the sum is converted into out_ and appended
// to the file, and the header is rewritten to match. The object owns the open stream, which must
// not be null, and closes it on destruction.
class CaptureAudio final : public HeadlessAudio {
public:
    CaptureAudio(std::string path, FILE* file) : path_(std::move(path)), file_(file) { WriteHeader(); }
    ~CaptureAudio() override {
        WriteHeader();
        std::fclose(file_);
    }
    const char* Name() const override { return "capture"; }

    // Advance looks at ramps_ just for ids still in voices_, so an entry left behind here would
    // stay for good, and a later voice given the same id after wrap-around would start from its
    // gains.
    void StopVoice(uint32_t voice) override {
        HeadlessAudio::StopVoice(voice);
        ramps_.erase(voice);
    }

    void Advance(float dt) override {
        // Whole frames are rendered and the fraction waits in carry_, so rounding does not make
        // the file drift from engine time. A step of 0.0163 s gives about 718.83 frames: 718 are
        // written and 0.83 is kept, so the next equal step writes 719.
        carry_ += double(std::max(dt, 0.0f)) * kRate;
        int n = int(carry_);
        carry_ -= n;
        if (n <= 0) return;
        mix_.assign(size_t(n) * 2, 0.0f);
        for (auto it = voices_.begin(); it != voices_.end();) {
            if (Render(it->first, it->second, n)) {
                ++it;
            } else {
                ramps_.erase(it->first);
                it = voices_.erase(it);
            }
        }
        // Voices are summed as floats and clamped afterwards, so an overloud mix flattens instead
        // of wrapping around: 0.8 + 0.6 = 1.4 becomes 32767.
        out_.resize(mix_.size());
        for (size_t i = 0; i < mix_.size(); ++i)
            out_[i] = int16_t(std::lrint(std::clamp(mix_[i], -1.0f, 1.0f) * 32767.0f));
        if (std::fwrite(out_.data(), sizeof(int16_t), out_.size(), file_) != out_.size() && !failed_) {
            failed_ = true;
            LogError("audio capture {}: write failed; the file is incomplete", path_);
        }
        frames_ += uint64_t(n);
        // Rewriting the sizes after each block keeps the file readable up to this point even if
        // the destructor does not run.
        WriteHeader();
    }

private:
    // The gains a voice last reached in each channel. They outlive the block so that the next one
    // continues from them.
    struct Ramp {
        float left = 0, right = 0;
        bool started = false;
    };

    // Mixes n output frames of one voice; false once a non-looping voice has ended.
    bool Render(uint32_t id, Voice& v, int n) {
        const AudioClip& c = *v.clip;
        int64_t frames = c.frames();
        if (frames == 0) return false;
        // Balance rather than equal-power: a centred (2D) sound keeps its full level.
        float pan = std::clamp(v.params.direction.x, -1.0f, 1.0f);
        // The side the sound leans towards stays at full gain and the other fades. With gain 1 and
        // pan 0.5, left is 0.5 and right is min(1, 1.5) = 1.
        float gl = v.params.gain * std::min(1.0f, 1.0f - pan);
        float gr = v.params.gain * std::min(1.0f, 1.0f + pan);
        Ramp& r = ramps_[id];
        // A new voice starts at its target gains; gliding up from zero would soften its attack.
        if (!r.started) r = {gl, gr, true};
        if (v.paused) return true;
        // Gains glide across the block so per-frame volume changes do not click.
        float dl = (gl - r.left) / float(n), dr = (gr - r.right) / float(n);
        // Position and step are counted in source frames. A 22050 Hz clip at pitch 1 advances 0.5
        // frames per output frame; a negative pitch counts as 0 and holds the position.
        double pos = double(v.time) * c.sampleRate();
        double step = double(std::max(v.params.pitch, 0.0f)) * c.sampleRate() / kRate;
        const int16_t* s = c.pcm().data();
        int ch = c.channels();
        for (int i = 0; i < n; ++i) {
            if (pos >= double(frames)) {
                if (!v.params.loop) return false;
                pos = std::fmod(pos, double(frames));
            }
            int64_t i0 = int64_t(pos);
            // The second frame for interpolation must stay inside the clip: after the last frame a
            // loop blends into frame 0, and a one-time sound repeats its last frame.
            int64_t i1 = i0 + 1 < frames ? i0 + 1 : (v.params.loop ? 0 : i0);
            float f = float(pos - double(i0));
            const float k = AudioClip::kPcmScale;
            float a = (float(s[i0 * ch]) + float(s[i1 * ch] - s[i0 * ch]) * f) * k;
            float b = ch == 2 ? (float(s[i0 * 2 + 1]) + float(s[i1 * 2 + 1] - s[i0 * 2 + 1]) * f) * k : a;
            r.left += dl;
            r.right += dr;
            mix_[size_t(i) * 2] += a * r.left;
            mix_[size_t(i) * 2 + 1] += b * r.right;
            pos += step;
        }
        // The last step may have reached the end exactly. Checking again here ends the voice in
        // this block, not the next, and keeps the stored time of a loop inside the clip.
        if (pos >= double(frames)) {
            if (!v.params.loop) return false;
            pos = std::fmod(pos, double(frames));
        }
        v.time = float(pos / c.sampleRate());
        return true;
    }

    void WriteHeader() {
        // A frame is two 16-bit samples, 4 bytes. One second gives 44100 * 4 = 176400 data bytes
        // and a RIFF size of 176436.
        uint32_t data = uint32_t(std::min<uint64_t>(frames_ * 4, 0xFFFFFFF0u));
        auto le32 = [](uint8_t* p, uint32_t v) {
            for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
        };
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                         16, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                         4, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
        le32(h + 4, 36 + data);
        le32(h + 24, kRate);
        le32(h + 28, kRate * 4);
        le32(h + 40, data);
        // The write position is saved and restored so that the next samples are appended. On the
        // first call it is 0, and the seek to 44 puts the samples right behind the header.
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof h, file_);
        std::fseek(file_, end > 44 ? end : 44, SEEK_SET);
        std::fflush(file_);
    }

    std::string path_;
    FILE* file_;
    double carry_ = 0;
    uint64_t frames_ = 0;
    bool failed_ = false;
    std::vector<float> mix_;
    std::vector<int16_t> out_;
    std::map<uint32_t, Ramp> ramps_;
};

}  // namespace

// Returns nullptr after logging when there is no file to write to. On success the backend takes
// over the stream.
std::unique_ptr<AudioBackend> MakeCaptureBackend(const std::string& wavPath) {
    FILE* f = wavPath.empty() ? nullptr : std::fopen(wavPath.c_str(), "wb");
    if (!f) {
        LogError("audio capture file '{}' cannot be created ({}); playing without sound", wavPath,
                 wavPath.empty() ? "no path given" : std::strerror(errno));
        return nullptr;
    }
    return std::make_unique<CaptureAudio>(wavPath, f);
}

}  // namespace engine
