// Short shouted words by formant synthesis: a buzzing glottal source and breath noise through
// a cascade of vocal-tract resonances whose frequencies glide from vowel to vowel.
#include <algorithm>

#include "content/sounds/sound_parts.h"

namespace content::sounds {
namespace {

constexpr int kRate = 22050;

// One point of a word's trajectory; values glide linearly to the next point.
struct Key {
    float t;
    float f1, f2, f3;  // formants of a typical adult male, Hz
    float voice;       // glottal level 0..1
    float f0;          // voice pitch, Hz
    float breath = 0.03f;  // aspiration through the tract ("h")
    float hiss = 0.0f;     // frication outside the tract ("ch", bursts)
    float hissHz = 3000.0f;
};

struct Speaker {
    float formantScale;  // ~1.15 for a higher, shorter vocal tract
    float pitchScale;
    uint32_t seed;
};

Key Interp(const std::vector<Key>& k, float t) {
    if (t <= k.front().t) return k.front();
    if (t >= k.back().t) return k.back();
    size_t i = 1;
    while (k[i].t < t) ++i;
    const Key &a = k[i - 1], &b = k[i];
    float u = (t - a.t) / std::max(b.t - a.t, 1e-6f);
    return {t, Lerp(a.f1, b.f1, u), Lerp(a.f2, b.f2, u), Lerp(a.f3, b.f3, u), Lerp(a.voice, b.voice, u),
            Lerp(a.f0, b.f0, u), Lerp(a.breath, b.breath, u), Lerp(a.hiss, b.hiss, u), Lerp(a.hissHz, b.hissHz, u)};
}

Wave Say(const std::vector<Key>& keys, const Speaker& sp) {
    float len = keys.back().t + 0.05f;
    std::vector<float> out(size_t(len * kRate));
    Osc glottis, vibrato;
    Resonator r[5];
    Svf fric;
    OnePole jitterLp, shimmerLp, breathLp;
    Rng rng(sp.seed);
    float lastTract = 0;
    const float s = sp.formantScale;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        Key k = Interp(keys, t);
        // A living voice never holds a perfectly steady pitch or level.
        float jitter = jitterLp.Lowpass(rng.Bipolar(), 30.0f, kRate) * 0.35f;
        float shimmer = 1.0f + shimmerLp.Lowpass(rng.Bipolar(), 40.0f, kRate) * 0.6f;
        float f0 = k.f0 * sp.pitchScale * (1.0f + 0.012f * vibrato.Sine(5.2f, kRate) + 0.02f * jitter);
        float buzz = glottis.Saw(f0, kRate) * k.voice * shimmer;
        float noise = rng.Bipolar();
        float breath = breathLp.Lowpass(noise, 5000.0f, kRate) * k.breath * 1.5f;
        float x = buzz + breath;
        x = r[0].Run(x, k.f1 * s, 60.0f + 0.04f * k.f1, kRate);
        x = r[1].Run(x, k.f2 * s, 80.0f + 0.03f * k.f2, kRate);
        x = r[2].Run(x, k.f3 * s, 130.0f, kRate);
        x = r[3].Run(x, 3400.0f * s, 220.0f, kRate);
        x = r[4].Run(x, 4300.0f * s, 300.0f, kRate);
        // Lips radiate highs better than lows: a first difference brightens the tract's output.
        float lips = x - 0.85f * lastTract;
        lastTract = x;
        float h = fric.Bp(noise, k.hissHz * s, 2.5f, kRate) * k.hiss * 0.6f;
        out[i] = lips + h;
    }
    RemoveDc(out, kRate);
    FadeEdges(out, kRate, 0.004f, 0.03f);
    Normalize(out, 0.8f);
    return {std::move(out), kRate, 1};
}

// Vowel targets (male formants).
struct Vowel {
    float f1, f2, f3;
};
constexpr Vowel kE{530, 1840, 2480};    // "eh"
constexpr Vowel kI{290, 2250, 2950};    // "ee"
constexpr Vowel kO{520, 880, 2400};     // "oh"
constexpr Vowel kU{340, 800, 2300};     // "oo"
constexpr Vowel kA{730, 1150, 2450};    // "ah"
constexpr Vowel kUh{640, 1190, 2390};   // "uh"
constexpr Vowel kW{300, 620, 2200};     // lips rounded
constexpr Vowel kL{380, 1100, 2650};    // "l"
constexpr Vowel kM{260, 1000, 2200};    // lips closed, nasal hum
constexpr Vowel kN{260, 1650, 2600};    // tongue up, nasal hum

Key K(float t, Vowel v, float voice, float f0, float breath = 0.03f) { return {t, v.f1, v.f2, v.f3, voice, f0, breath}; }
Key Hiss(float t, Vowel v, float level, float hz) { return {t, v.f1, v.f2, v.f3, 0.0f, 150.0f, 0.02f, level, hz}; }

Wave Hey() {
    return Say({K(0.00f, kE, 0, 230, 0), K(0.015f, kE, 0, 230, 0.7f), K(0.07f, kE, 0.25f, 235, 0.5f),
                K(0.11f, kE, 1, 240, 0.05f), K(0.22f, kE, 1, 265), K(0.32f, kI, 0.9f, 255), K(0.40f, kI, 0.6f, 205),
                K(0.47f, kI, 0, 175)},
               {1.15f, 1.0f, 101});
}

Wave Hello() {
    return Say({K(0.00f, kE, 0, 130, 0), K(0.015f, kE, 0, 130, 0.7f), K(0.07f, kE, 0.3f, 132, 0.4f),
                K(0.10f, kE, 1, 135, 0.04f), K(0.19f, kE, 1, 142), K(0.24f, kL, 0.6f, 150), K(0.29f, kL, 0.65f, 160),
                K(0.34f, kO, 1, 185), K(0.50f, kO, 0.95f, 165), K(0.60f, kU, 0.7f, 140), K(0.68f, kU, 0, 120)},
               {1.0f, 1.0f, 102});
}

Wave Welcome() {
    return Say({K(0.00f, kW, 0, 215), K(0.03f, kW, 0.6f, 215), K(0.09f, kW, 0.85f, 225), K(0.15f, kE, 1, 240),
                K(0.24f, kE, 1, 236), K(0.28f, kL, 0.65f, 228), K(0.32f, kL, 0.6f, 222), K(0.335f, kL, 0, 220),
                Hiss(0.37f, kUh, 0, 2000), Hiss(0.375f, kUh, 1.0f, 2000), Hiss(0.39f, kUh, 0.2f, 2000),
                K(0.40f, kUh, 0.15f, 215, 0.5f), K(0.44f, kUh, 1, 210, 0.05f), K(0.53f, kUh, 1, 200),
                K(0.58f, kM, 0.55f, 190), K(0.72f, kM, 0.45f, 170), K(0.80f, kM, 0, 160)},
               {1.12f, 1.0f, 103});
}

Wave Whoa() {
    return Say({K(0.00f, kW, 0, 150, 0.1f), K(0.03f, kW, 0.7f, 155, 0.1f), K(0.10f, kW, 0.9f, 180, 0.08f),
                K(0.20f, kO, 1, 215, 0.08f), K(0.34f, kA, 1, 200, 0.06f), K(0.54f, kO, 0.85f, 150, 0.06f),
                K(0.70f, kO, 0, 115, 0.05f)},
               {1.0f, 1.0f, 104});
}

Wave OhNo() {
    return Say({K(0.00f, kO, 0, 250), K(0.03f, kO, 1, 265), K(0.18f, kU, 0.9f, 245), K(0.23f, kN, 0.5f, 232),
                K(0.31f, kN, 0.5f, 228), K(0.36f, kO, 1, 240), K(0.55f, kO, 0.95f, 200), K(0.72f, kU, 0.6f, 165),
                K(0.82f, kU, 0, 150)},
               {1.13f, 1.0f, 105});
}

Wave Ouch() {
    return Say({K(0.00f, kA, 0, 190), K(0.02f, kA, 1, 200), K(0.13f, kA, 1, 185), K(0.22f, kU, 0.85f, 165),
                K(0.27f, kU, 0.2f, 155), K(0.285f, kU, 0, 150), Hiss(0.30f, kI, 0, 3200), Hiss(0.31f, kI, 1.0f, 3200),
                Hiss(0.42f, kI, 0.8f, 3000), Hiss(0.50f, kI, 0, 2800)},
               {1.0f, 1.0f, 106});
}

}  // namespace

void AddVoices(engine::SoundBank& bank) {
    Put(bank, kGreeting1, Hey());
    Put(bank, kGreeting2, Hello());
    Put(bank, kGreeting3, Welcome());
    Put(bank, kCrashVoice1, Whoa());
    Put(bank, kCrashVoice2, OhNo());
    Put(bank, kCrashVoice3, Ouch());
}

}  // namespace content::sounds
