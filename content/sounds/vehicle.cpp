// Car sounds: the three engine layers, boost, gear change, and tyres on each surface.
#include <algorithm>

#include "content/sounds/sound_parts.h"

namespace content::sounds {
namespace {

constexpr int kRate = 22050;

// Renders `len` + `overlap` seconds of a continuous sound, then folds the overlap back over the
// start: the last sample leads straight into the first, so noisy loops have no seam.
template <class Gen>
Wave NoiseLoop(float len, Gen gen) {
    const float overlap = 0.25f;
    size_t n = size_t(len * kRate), x = size_t(overlap * kRate);
    std::vector<float> raw(n + x);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = gen(float(i) / kRate);
    std::vector<float> out(raw.begin(), raw.begin() + long(n));
    for (size_t i = 0; i < x; ++i) {
        float u = (float(i) + 0.5f) / float(x);
        out[i] = raw[i] * std::sin(u * kPi * 0.5f) + raw[n + i] * std::cos(u * kPi * 0.5f);
    }
    RemoveMean(out);
    return {std::move(out), kRate, 1};
}

struct EngineVoice {
    float firingHz;   // firings per second at pitch 1; × loop length must be a multiple of 4
    float resonance;  // exhaust note
    float resonance2;
    float decay;      // of each firing pulse, seconds
    float noise;      // combustion roughness
    float lowpass;
    float lope;       // uneven idle
    uint32_t seed;
};

// A four-cylinder engine as a train of exhaust pulses. Every firing is a decaying resonant pop
// with a little noise; the four cylinders differ slightly, and the pattern repeats exactly over
// the loop, which also wraps pulses that ring past the end. All three layers share the recipe,
// so blending them while their pitch moves sounds like one engine.
Wave Engine(const EngineVoice& v) {
    const float len = 1.0f;
    size_t n = size_t(len * kRate);
    int firings = int(std::lround(v.firingHz * len));
    std::vector<float> out(n, 0.0f);
    Rng rng(v.seed);
    const float cyl[4] = {1.0f, 0.82f, 0.94f, 0.76f};
    size_t pulse = size_t(std::min(v.decay * 8.0f, 0.9f / v.firingHz * 4.0f) * kRate);
    std::vector<float> grain(pulse);
    for (int f = 0; f < firings; ++f) {
        float t0 = float(f) / v.firingHz;
        float amp = cyl[f % 4] * (1.0f + v.lope * std::sin(kTwoPi * 2.0f * t0)) * rng.Range(0.92f, 1.08f);
        float detune = rng.Range(0.97f, 1.03f);
        OnePole nlp;
        for (size_t i = 0; i < pulse; ++i) {
            float t = float(i) / kRate;
            float env = ExpDecay(t, v.decay) * std::min(1.0f, t * 3000.0f);
            float pop = std::sin(kTwoPi * v.resonance * detune * t) + 0.45f * std::sin(kTwoPi * v.resonance2 * detune * t);
            float rough = nlp.Lowpass(rng.Bipolar(), v.resonance2 * 2.0f, kRate) * v.noise;
            grain[i] = (pop + rough) * env * amp;
        }
        size_t s0 = size_t(t0 * kRate);
        for (size_t i = 0; i < pulse; ++i) out[(s0 + i) % n] += grain[i];
    }
    // Crank rumble at half the firing rate gives the beat its weight.
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) / kRate;
        out[i] += 0.35f * std::sin(kTwoPi * v.firingHz * 0.5f * t) + 0.2f * std::sin(kTwoPi * v.firingHz * t);
    }
    // Exhaust muffler: a low-pass run twice around the loop so its state meets itself.
    Svf lp;
    std::vector<float> y(n);
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) y[i] = lp.Lp(out[i], v.lowpass, 0.8f, kRate);
    OnePole dc;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) out[i] = dc.Highpass(y[i], 25.0f, kRate);
    Normalize(out, 0.7f);
    return {std::move(out), kRate, 1};
}

Wave Boost() {
    Rng rng(401);
    Svf band, hiss;
    OnePole rumble;
    Wave w = NoiseLoop(2.0f, [&](float t) {
        float x = rng.Bipolar();
        float sweep = 1100.0f + 500.0f * std::sin(kTwoPi * 0.5f * t) + 200.0f * std::sin(kTwoPi * 3.0f * t);
        float roar = band.Bp(x, sweep, 1.6f, kRate);
        float air = hiss.Hp(x, 4500.0f, 0.7f, kRate) * 0.25f;
        float low = rumble.Lowpass(x, 160.0f, kRate) * 2.5f;
        float flutter = 1.0f + 0.15f * std::sin(kTwoPi * 11.0f * t);
        return (roar + air + low) * flutter;
    });
    Normalize(w.samples, 0.7f);
    return w;
}

Wave GearChange() {
    std::vector<float> out(size_t(0.25f * kRate));
    Rng rng(411);
    Osc thump;
    Svf click;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float body = thump.Sine(55.0f + 70.0f * ExpDecay(t, 0.015f), kRate) * ExpDecay(t, 0.045f);
        // Two metallic clicks: the lever leaving one gate and the dog teeth engaging the next.
        float c1 = ExpDecay(t, 0.006f), c2 = 0.6f * ExpDecay(t - 0.085f, 0.008f) * (t >= 0.085f);
        float metal = click.Bp(rng.Bipolar(), 2300.0f, 3.0f, kRate) * (c1 + c2);
        float ring = (std::sin(kTwoPi * 830.0f * t) + 0.6f * std::sin(kTwoPi * 1370.0f * t)) * ExpDecay(t - 0.085f, 0.03f) *
                     (t >= 0.085f) * 0.25f;
        out[i] = body * 0.9f + metal * 0.8f + ring;
    }
    FadeEdges(out, kRate, 0.0005f, 0.04f);
    Normalize(out, 0.8f);
    return {std::move(out), kRate, 1};
}

Wave RollAsphalt() {
    Rng rng(421);
    OnePole hum, hum2;
    Svf tread;
    Wave w = NoiseLoop(2.0f, [&](float t) {
        float x = rng.Bipolar();
        float low = hum2.Lowpass(hum.Lowpass(x, 260.0f, kRate), 260.0f, kRate) * 6.0f;
        float whine = tread.Bp(x, 780.0f, 4.0f, kRate) * 0.5f;
        float texture = 1.0f + 0.12f * std::sin(kTwoPi * 7.0f * t) + 0.08f * std::sin(kTwoPi * 13.0f * t);
        return (low + whine) * texture;
    });
    Normalize(w.samples, 0.6f);
    return w;
}

Wave RollGravel() {
    Rng rng(431);
    OnePole rumble;
    Svf grit;
    float grainEnv = 0, grainHz = 2000;
    Wave w = NoiseLoop(2.0f, [&](float) {
        float x = rng.Bipolar();
        // Stones: random short bursts, each with its own colour.
        if (rng.Uniform() < 350.0f / kRate) {
            grainEnv = rng.Range(0.4f, 1.0f);
            grainHz = rng.Range(1200.0f, 5000.0f);
        }
        grainEnv *= 0.9965f;
        float stones = grit.Bp(x, grainHz, 2.5f, kRate) * grainEnv * 2.0f;
        float low = rumble.Lowpass(x, 300.0f, kRate) * 2.5f;
        return stones + low;
    });
    Normalize(w.samples, 0.6f);
    return w;
}

Wave RollGrass() {
    Rng rng(441);
    Svf blades;
    OnePole soft, swell;
    Wave w = NoiseLoop(2.0f, [&](float t) {
        float x = rng.Bipolar();
        // Blades brushing the tyre: band noise in irregular strokes.
        float strokes = 0.55f + 0.45f * std::sin(kTwoPi * 5.0f * t + 2.0f * std::sin(kTwoPi * 1.3f * t));
        float brush = blades.Bp(x, 3200.0f, 1.2f, kRate) * strokes;
        float rustle = soft.Lowpass(x, 900.0f, kRate) * 0.7f;
        float gust = 0.7f + 0.3f * swell.Lowpass(rng.Bipolar(), 3.0f, kRate) * 30.0f;
        return (brush + rustle) * std::clamp(gust, 0.2f, 1.4f);
    });
    Normalize(w.samples, 0.55f);
    return w;
}

Wave Skid() {
    Rng rng(451);
    OnePole wobble, flutter;
    Svf rub;
    float phase = 0;
    Wave w = NoiseLoop(2.0f, [&](float) {
        // Rubber stick-slip: a squeal whose pitch wanders, over a rough scrub.
        float wob = wobble.Lowpass(rng.Bipolar(), 6.0f, kRate) * 60.0f;
        float hz = 980.0f * (1.0f + std::clamp(wob, -0.06f, 0.06f));
        phase += hz / kRate;
        phase -= std::floor(phase);
        float squeal = std::sin(kTwoPi * phase) + 0.35f * std::sin(kTwoPi * 2.0f * phase) + 0.15f * std::sin(kTwoPi * 3.0f * phase);
        float amp = 0.8f + 0.2f * std::clamp(flutter.Lowpass(rng.Bipolar(), 20.0f, kRate) * 20.0f, -1.0f, 1.0f);
        float scrub = rub.Bp(rng.Bipolar(), 1800.0f, 0.9f, kRate) * 0.5f;
        return squeal * amp * 0.6f + scrub;
    });
    Normalize(w.samples, 0.65f);
    return w;
}

}  // namespace

void AddVehicle(engine::SoundBank& bank) {
    Put(bank, kEngineIdle, Engine({36.0f, 160.0f, 420.0f, 0.009f, 0.5f, 900.0f, 0.12f, 501}));
    Put(bank, kEngineLow, Engine({48.0f, 210.0f, 560.0f, 0.007f, 0.7f, 1600.0f, 0.05f, 502}));
    Put(bank, kEngineHigh, Engine({72.0f, 300.0f, 900.0f, 0.005f, 1.0f, 2800.0f, 0.02f, 503}));
    Put(bank, kBoost, Boost());
    Put(bank, kGearChange, GearChange());
    Put(bank, kRollAsphalt, RollAsphalt());
    Put(bank, kRollGravel, RollGravel());
    Put(bank, kRollGrass, RollGrass());
    Put(bank, kSkid, Skid());
}

}  // namespace content::sounds
