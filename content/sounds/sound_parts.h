#pragma once
// Shared by the files that synthesize the bank; not part of the public interface.
#include <string>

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
void AddVoices(engine::SoundBank& bank);
void AddEffects(engine::SoundBank& bank);
void AddVehicle(engine::SoundBank& bank);

}  // namespace content::sounds
