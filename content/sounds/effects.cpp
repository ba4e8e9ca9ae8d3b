// Interface and gameplay effects: clicks, chimes, pickups, the crash, horns and sirens.
#include <algorithm>

#include "content/sounds/sound_parts.h"

namespace content::sounds {
namespace {

std::vector<float> Buffer(float seconds, int rate) { return std::vector<float>(size_t(seconds * float(rate)), 0.0f); }

// Adds a decaying FM bell (inharmonic partials: reads as glass or metal, not a test tone).
void Bell(std::vector<float>& out, int rate, float start, float hz, float decay, float gain, float ratio = 3.5f,
          float index = 1.8f) {
    size_t s0 = size_t(start * float(rate));
    size_t n = std::min(out.size() - std::min(out.size(), s0), size_t(decay * 7.0f * float(rate)));
    float pc = 0, pm = 0;
    for (size_t i = 0; i < n; ++i) {
        float t = float(i) / float(rate);
        float env = ExpDecay(t, decay) * std::min(1.0f, t * 2000.0f);
        float m = std::sin(kTwoPi * pm) * index * ExpDecay(t, decay * 0.5f);
        out[s0 + i] += std::sin(kTwoPi * pc + m) * env * gain;
        pc += hz / float(rate);
        pm += hz * ratio / float(rate);
        pc -= std::floor(pc), pm -= std::floor(pm);
    }
}

Wave ButtonClick() {
    const int rate = 44100;
    auto out = Buffer(0.08f, rate);
    Rng rng(201);
    Osc blip, body;
    Svf hp;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float tick = hp.Hp(rng.Bipolar(), 2500.0f, 0.7f, float(rate)) * ExpDecay(t, 0.002f);
        float tone = blip.Sine(1500.0f - 400.0f * Clamp01(t / 0.02f), float(rate)) * ExpDecay(t, 0.012f);
        float thump = body.Sine(420.0f, float(rate)) * ExpDecay(t, 0.006f);
        out[i] = tick * 0.6f + tone * 0.5f + thump * 0.4f;
    }
    FadeEdges(out, rate, 0.0005f, 0.01f);
    Normalize(out, 0.7f);
    return {std::move(out), rate, 1};
}

Wave GreenRing() {
    const int rate = 44100;
    auto out = Buffer(0.7f, rate);
    Bell(out, rate, 0.0f, MidiHz(88), 0.18f, 0.5f, 2.0f, 1.2f);   // E6
    Bell(out, rate, 0.07f, MidiHz(95), 0.25f, 0.55f, 2.0f, 1.2f); // B6
    Bell(out, rate, 0.07f, MidiHz(107), 0.12f, 0.12f, 3.5f, 0.8f);
    FadeEdges(out, rate, 0.0f, 0.08f);
    Normalize(out, 0.75f);
    return {std::move(out), rate, 1};
}

Wave StarPickup() {
    const int rate = 44100;
    auto out = Buffer(0.9f, rate);
    const int notes[] = {84, 88, 91, 96, 100};
    for (int k = 0; k < 5; ++k) Bell(out, rate, 0.045f * float(k), MidiHz(float(notes[k])), 0.16f + 0.03f * float(k), 0.4f, 2.0f, 1.0f);
    // Sparkle: a fizz of tiny high pings.
    Rng rng(211);
    for (int k = 0; k < 14; ++k) {
        float t = 0.15f + 0.045f * float(k) + rng.Range(0.0f, 0.03f);
        Bell(out, rate, t, rng.Range(4000.0f, 7500.0f), 0.03f, 0.12f * (1.0f - float(k) / 16.0f), 1.41f, 0.6f);
    }
    FadeEdges(out, rate, 0.0f, 0.1f);
    Normalize(out, 0.75f);
    return {std::move(out), rate, 1};
}

Wave Coin() {
    const int rate = 44100;
    auto out = Buffer(0.45f, rate);
    Osc sq;
    Svf lp;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float hz = t < 0.07f ? MidiHz(83) : MidiHz(88);  // B5 then E6
        float env = t < 0.07f ? 1.0f : ExpDecay(t - 0.07f, 0.12f);
        out[i] = lp.Lp(sq.Pulse(hz, float(rate), 0.5f), 5000.0f, 0.7f, float(rate)) * env;
    }
    FadeEdges(out, rate, 0.001f, 0.05f);
    Normalize(out, 0.6f);
    return {std::move(out), rate, 1};
}

Wave CarCrash() {
    const int rate = 22050;
    auto out = Buffer(1.6f, rate);
    Rng rng(221);
    // The impact: a deep thud with a burst of low noise.
    Osc thud;
    OnePole lowNoise;
    Svf crunch;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float body = thud.Sine(34.0f + 60.0f * ExpDecay(t, 0.05f), float(rate)) * ExpDecay(t, 0.22f);
        float burst = lowNoise.Lowpass(rng.Bipolar(), 350.0f, float(rate)) * ExpDecay(t, 0.09f) * 3.0f;
        // Crumpling sheet metal: band noise that crackles as it dies.
        float crackle = rng.Uniform() < 0.25f ? 1.0f : 0.3f;
        float metal = crunch.Bp(rng.Bipolar(), 1400.0f + 900.0f * ExpDecay(t, 0.1f), 1.2f, float(rate)) *
                      ExpDecay(t, 0.28f) * crackle;
        out[i] = body * 0.9f + burst * 0.6f + metal * 0.7f;
    }
    // Ringing panels: inharmonic partials struck at once and again as the body settles.
    const float partials[] = {317, 523, 781, 1093, 1462, 1987, 2611, 3350};
    for (int hit = 0; hit < 3; ++hit) {
        float t0 = hit == 0 ? 0.0f : rng.Range(0.05f, 0.35f);
        for (float p : partials)
            Bell(out, rate, t0, p * rng.Range(0.97f, 1.03f), rng.Range(0.06f, 0.3f), 0.09f / float(hit + 1), 1.0f, 0.3f);
    }
    // Falling glass and bits: scattered small pings, thinning out.
    for (int k = 0; k < 16; ++k) {
        float t = 0.12f + 1.1f * std::pow(float(k) / 16.0f, 1.6f) + rng.Range(0.0f, 0.04f);
        Bell(out, rate, t, rng.Range(2500.0f, 6500.0f), rng.Range(0.015f, 0.05f), 0.14f * (1.0f - float(k) / 20.0f), 1.37f, 1.0f);
    }
    for (int k = 0; k < 5; ++k) {  // a piece of trim bouncing
        float t = 0.3f + 0.16f * float(k) * (1.0f - 0.08f * float(k));
        Bell(out, rate, t, rng.Range(180.0f, 260.0f), 0.03f, 0.25f * (1.0f - 0.17f * float(k)), 2.3f, 2.0f);
    }
    RemoveDc(out, rate);
    FadeEdges(out, rate, 0.0005f, 0.3f);
    Normalize(out, 0.9f);
    return {std::move(out), rate, 1};
}

// An electric horn: a buzzing diaphragm (narrow pulses) through the horn's resonances.
Wave Horn(const std::vector<float>& tones, const std::vector<std::pair<float, float>>& blasts, float len, float reso,
          uint32_t seed) {
    const int rate = 22050;
    auto out = Buffer(len, rate);
    std::vector<Osc> osc(tones.size());
    Svf r1, r2;
    Rng rng(seed);
    for (size_t k = 0; k < osc.size(); ++k) osc[k].phase = rng.Uniform();
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / rate;
        float env = 0, since = 0;
        for (auto [start, dur] : blasts) {
            if (t >= start && t < start + dur + 0.06f) {
                float a = Clamp01((t - start) / 0.012f);
                float r = t > start + dur ? 1.0f - (t - start - dur) / 0.06f : 1.0f;
                env = std::max(env, a * r);
                since = t - start;
            }
        }
        float sag = 1.0f - 0.03f * ExpDecay(since, 0.03f);  // the diaphragm settles into pitch
        float x = 0;
        for (size_t k = 0; k < osc.size(); ++k) x += osc[k].Pulse(tones[k] * sag, float(rate), 0.2f);
        x /= float(osc.size());
        float y = r1.Bp(x, reso, 2.0f, float(rate)) + 0.5f * r2.Bp(x, reso * 2.2f, 3.0f, float(rate)) + 0.25f * x;
        out[i] = std::tanh(y * 2.0f) * env;
    }
    RemoveDc(out, rate);
    FadeEdges(out, rate, 0.001f, 0.02f);
    Normalize(out, 0.55f);  // horns are dense; this keeps them level with the voices
    return {std::move(out), rate, 1};
}

// Frequency curve over one siren cycle, played with exact whole cycles so the loop has no seam.
template <class Curve>
Wave Siren(float cycle, int cycles, Curve curve) {
    const int rate = 22050;
    float len = cycle * float(cycles);
    size_t n = size_t(len * rate);
    // Scale the sweep so the wave completes a whole number of periods over the loop.
    double total = 0;
    for (size_t i = 0; i < n; ++i) total += curve(std::fmod(float(i) / rate, cycle) / cycle) / rate;
    double fix = std::round(total) / total;
    std::vector<float> wave(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        float u = std::fmod(float(i) / rate, cycle) / cycle;
        float p = float(phase - std::floor(phase));
        // Rounded square: odd harmonics, like a siren driver into a horn speaker.
        wave[i] = std::tanh(3.0f * std::sin(kTwoPi * p)) * 0.8f + 0.2f * std::sin(kTwoPi * 2.0f * p);
        phase += curve(u) * fix / rate;
    }
    // The horn's resonance runs around the loop twice so its state matches at the seam.
    std::vector<float> out(n);
    Svf horn;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < n; ++i) out[i] = horn.Bp(wave[i], 1600.0f, 0.8f, float(rate)) * 0.7f + wave[i] * 0.3f;
    Normalize(out, 0.55f);
    return {std::move(out), rate, 1};
}

}  // namespace

void AddEffects(engine::SoundBank& bank) {
    Put(bank, kButtonClick, ButtonClick());
    Put(bank, kGreenRing, GreenRing());
    Put(bank, kStarPickup, StarPickup());
    Put(bank, kCoin, Coin());
    Put(bank, kCarCrash, CarCrash());
    Put(bank, kHorn1, Horn({415.0f, 523.0f}, {{0.0f, 0.5f}}, 0.6f, 1100.0f, 301));
    Put(bank, kHorn2, Horn({174.6f, 220.0f, 261.6f}, {{0.0f, 0.95f}}, 1.05f, 700.0f, 302));
    Put(bank, kHorn3, Horn({466.0f, 587.0f}, {{0.0f, 0.11f}, {0.2f, 0.13f}}, 0.42f, 1300.0f, 303));
    // Wail: a slow rise and a longer fall. Yelp: the same sweep, fast.
    Put(bank, kSirenWail, Siren(4.0f, 1, [](float u) {
            return u < 0.45f ? 620.0 + 760.0 * std::sin(double(u / 0.45f) * 1.5707963) : 620.0 + 760.0 * (1.0 - (u - 0.45) / 0.55);
        }));
    Put(bank, kSirenYelp, Siren(0.32f, 5, [](float u) {
            return u < 0.5f ? 700.0 + 900.0 * double(u / 0.5f) : 700.0 + 900.0 * (1.0 - (u - 0.5) / 0.5);
        }));
}

}  // namespace content::sounds
