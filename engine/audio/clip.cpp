/*
 * Creates 16-bit audio clips, keeps them by name in a bank and writes float samples out as WAV
 * files. A clip either owns its samples from the start, views a mapped file, or holds a function
 * that produces them later. View, Later and FromPcm check the format before constructing, and the
 * first two hand bad input to FromPcm, which turns an unsupported format into an empty clip. For
 * the file and function kinds, Make does the remaining work once and then sets ready_.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/audio/audio.h"
#include "engine/core/log.h"

namespace engine {

// The samples are already here, so ready_ starts true and nothing is left for Make.
AudioClip::AudioClip(std::string name, std::vector<int16_t> pcm, int sampleRate, int channels)
    : name_(std::move(name)), pcm_(std::move(pcm)), data_(pcm_.data()), size_(pcm_.size()), sampleRate_(sampleRate),
      channels_(channels), ready_(true) {}

// Holding file_ keeps the mapping alive for as long as data_ points into it. The division needs a
// non-zero channel count, which View has checked.
AudioClip::AudioClip(std::string name, std::shared_ptr<const MappedFile> file, std::span<const int16_t> pcm,
                     int sampleRate, int channels)
    : name_(std::move(name)), file_(std::move(file)), data_(pcm.data()), size_(pcm.size()), sampleRate_(sampleRate),
      channels_(channels), knownFrames_(int64_t(pcm.size()) / channels) {}

std::shared_ptr<AudioClip> AudioClip::View(std::string name, std::shared_ptr<const MappedFile> file,
                                           std::span<const int16_t> pcm, int sampleRate, int channels) {
    // Without a file to hold, nothing would keep the span's memory alive, so the samples are
    // copied into an owning clip. A bad format takes the same path and ends as an empty clip.
    if (sampleRate <= 0 || (channels != 1 && channels != 2) || !file)
        return FromPcm(std::move(name), {pcm.begin(), pcm.end()}, sampleRate, channels);
    return std::make_shared<AudioClip>(std::move(name), std::move(file),
                                       pcm.first(pcm.size() - pcm.size() % size_t(channels)), sampleRate, channels);
}

// Affects file-backed clips alone. data_ remains valid, because the next read brings the pages
// back from the file; owned samples stay in memory.
void AudioClip::LetGo() const {
    if (file_) file_->Drop();
}

AudioClip::AudioClip(std::string name, PcmMaker make, int sampleRate, int channels, int64_t frames)
    : name_(std::move(name)), sampleRate_(sampleRate), channels_(channels), knownFrames_(frames), make_(std::move(make)) {}

// A frames value of -1 means the length is not known until the function has run; other negative
// values are folded into it. Make relies on a non-empty function, hence the check.
std::shared_ptr<AudioClip> AudioClip::Later(std::string name, PcmMaker make, int sampleRate, int channels,
                                            int64_t frames) {
    if (sampleRate <= 0 || (channels != 1 && channels != 2) || !make) return FromPcm(std::move(name), {}, sampleRate, channels);
    return std::make_shared<AudioClip>(std::move(name), std::move(make), sampleRate, channels, std::max<int64_t>(frames, -1));
}

// Threads that call this together wait until the first has finished, so make_ does not run twice.
// If make_ throws, call_once leaves the flag unset and the next call tries again.
void AudioClip::Make() const {
    std::call_once(made_, [this] {
        if (file_) {
            // A view already has its pointer and size, so it is enough to ask for the pages to be
            // read ahead.
            file_->WillNeed(data_, size_ * sizeof(int16_t));
            ready_.store(true, std::memory_order_release);
            return;
        }
        std::vector<int16_t> pcm = make_();
        // The length may have been relied on before the samples existed, so it wins over what
        // make_ returned. With 100 stereo frames promised and 190 samples delivered, 10 zeros are
        // added to reach 200; a longer result is cut.
        if (knownFrames_ >= 0)
            pcm.resize(size_t(knownFrames_) * size_t(channels_));  // the length it promised
        else
            pcm.resize(pcm.size() - pcm.size() % size_t(channels_));  // as FromPcm: whole frames only
        pcm_ = std::move(pcm);
        data_ = pcm_.data();
        size_ = pcm_.size();
        // Frees whatever the function captured. ready_ is stored last, with release order, so a
        // thread that reads it as true with acquire order also sees the pointer and size.
        make_ = nullptr;
        ready_.store(true, std::memory_order_release);
    });
}

// NaN would pass through the clamp and has no defined integer result, so non-finite samples become
// silence. The scale is symmetric: 1 gives 32767 and -1 gives -32767.
int16_t AudioClip::ToPcm(float s) {
    if (!std::isfinite(s)) return 0;
    return int16_t(std::lrint(std::clamp(s, -1.0f, 1.0f) * 32767.0f));
}

std::shared_ptr<AudioClip> AudioClip::FromPcm(std::string name, std::vector<int16_t> pcm, int sampleRate,
                                              int channels) {
    if (sampleRate <= 0 || (channels != 1 && channels != 2)) {
        LogWarning("audio clip {}: unsupported format ({} Hz, {} channels); using an empty clip", name,
                   sampleRate, channels);
        // The caller still gets a non-null clip, with a rate and channel count that are safe to
        // divide by.
        return std::make_shared<AudioClip>(std::move(name), std::vector<int16_t>{}, 44100, 1);
    }
    // A partial last frame would read past the end when stereo.
    pcm.resize(pcm.size() - pcm.size() % size_t(channels));
    return std::make_shared<AudioClip>(std::move(name), std::move(pcm), sampleRate, channels);
}

std::vector<int16_t> AudioClip::ToPcm(const std::vector<float>& samples) {
    std::vector<int16_t> pcm(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) pcm[i] = ToPcm(samples[i]);
    return pcm;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, const std::vector<float>& samples, int sampleRate,
                                             int channels) {
    return FromPcm(std::move(name), ToPcm(samples), sampleRate, channels);
}

std::vector<float> AudioClip::samples() const {
    std::span<const int16_t> pcm = this->pcm();
    std::vector<float> out(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) out[i] = float(pcm[i]) * kPcmScale;
    return out;
}

// A clip with the same name is replaced in the bank, while others who share the old one keep it. A
// null clip is ignored.
void SoundBank::Add(AudioClipPtr clip) {
    if (!clip) return;
    std::string name = clip->name();
    clips_[name] = std::move(clip);
}

AudioClipPtr SoundBank::Get(const std::string& name) const {
    auto it = clips_.find(name);
    if (it != clips_.end()) return it->second;
    // Each missing name is warned about once, so a sound requested every frame does not flood the
    // log.
    if (std::find(reportedMissing_.begin(), reportedMissing_.end(), name) == reportedMissing_.end()) {
        reportedMissing_.push_back(name);
        LogWarning("sound bank has no clip named {}", name);
    }
    return nullptr;
}

std::vector<std::string> SoundBank::Names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (auto& [name, clip] : clips_) out.push_back(name);
    return out;
}

namespace {
// Low byte first whatever the host's byte order, as WAV requires: 0x1234 is stored as 34 12.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v & 0xff));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t((v >> (8 * i)) & 0xff));
}
}  // namespace

// The whole file is built in memory and written in one go. For 44100 Hz stereo the header gets
// 44100 * 2 * 2 = 176400 bytes per second and 4 bytes per frame. Failures are logged and return
// false.
bool WriteWav(const std::string& path, const std::vector<float>& interleaved, int sampleRate, int channels) {
    if (sampleRate <= 0 || channels <= 0) {
        LogError("WAV {}: bad format", path);
        return false;
    }
    uint32_t dataBytes = uint32_t(interleaved.size() * 2);
    std::vector<uint8_t> b;
    b.reserve(44 + dataBytes);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put32(b, 36 + dataBytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);  // PCM
    Put16(b, uint16_t(channels));
    Put32(b, uint32_t(sampleRate));
    Put32(b, uint32_t(sampleRate * channels * 2));
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataBytes);
    for (float s : interleaved) {
        float c = std::clamp(s, -1.0f, 1.0f);
        // Going through int16_t first keeps the two's complement bits of negative samples: -1.0
        // becomes -32767, stored as 0x8001.
        Put16(b, uint16_t(int16_t(std::lrint(c * 32767.0f))));
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        LogError("WAV {} cannot be written: {}", path, std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the expression so that it runs even after a failed write. It also
    // flushes buffered bytes, so a full disk may show up only here.
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) LogError("WAV {}: write failed", path);
    return ok;
}

}  // namespace engine
