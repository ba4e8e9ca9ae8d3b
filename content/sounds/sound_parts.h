#pragma once
// Shared by the files that synthesize the bank; not part of the public interface.
#include <string>
#include <string_view>
#include <vector>

#include "content/sounds/sound_bank.h"
#include "content/sounds/synth.h"

namespace content::sounds {

inline void Put(engine::SoundBank& bank, const char* name, Wave w) {
    bank.Add(engine::AudioClip::Create(name, std::move(w.samples), w.rate, w.channels));
}

// Final stage of music and jingles: gentle saturation, then the given peak.
inline void Master(std::vector<float>& s, float peak) {
    Normalize(s, 1.0f);
    const float drive = 1.4f, norm = 1.0f / std::tanh(drive);
    for (float& v : s) v = std::tanh(v * drive) * norm;
    Normalize(s, peak);
}

void AddMusic(engine::SoundBank& bank);
// The music loops (kMenuMusic, kIngameMusic) are made when first needed, in this format.
inline constexpr int kMusicRate = 22050, kMusicChannels = 2;
bool MadeWhenNeeded(std::string_view name);
std::vector<int16_t> MakeMusic(std::string_view name);  // empty for another name
void AddVoices(engine::SoundBank& bank);
void AddEffects(engine::SoundBank& bank);
void AddVehicle(engine::SoundBank& bank);

}  // namespace content::sounds
