#pragma once
// Small building blocks for the synthesized sound bank: oscillators, filters, envelopes and a
// deterministic noise source. Everything is plain float maths so the bank is identical every run.
#include <cmath>
#include <cstdint>
#include <vector>

namespace content::sounds {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

struct Wave {
    std::vector<float> samples;  // interleaved when stereo
    int rate = 22050;
    int channels = 1;
};

inline float MidiHz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }
inline float Db(float db) { return std::pow(10.0f, db / 20.0f); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
inline float Clamp01(float x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

// xorshift32: fast, and the same sequence on every machine.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    float Uniform() { return float(Next() >> 8) * (1.0f / 16777216.0f); }  // 0..1
    float Bipolar() { return Uniform() * 2.0f - 1.0f; }                    // -1..1
    float Range(float a, float b) { return a + (b - a) * Uniform(); }

private:
    uint32_t s_;
};

// Band-limited step correction for saw and pulse waves (fewer aliasing whistles than naive ones).
inline float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

// Phase-accumulating oscillator; phase in cycles (0..1).
struct Osc {
    float phase = 0;
    float Saw(float hz, float rate) {
        float dt = hz / rate;
        float v = 2.0f * phase - 1.0f - PolyBlep(phase, dt);
        Step(dt);
        return v;
    }
    float Pulse(float hz, float rate, float width = 0.5f) {
        float dt = hz / rate;
        float v = phase < width ? 1.0f : -1.0f;
        v += PolyBlep(phase, dt);
        float t2 = phase - width;
        if (t2 < 0) t2 += 1.0f;
        v -= PolyBlep(t2, dt);
        Step(dt);
        return v - (2.0f * width - 1.0f);  // zero mean at any width
    }
    float Sine(float hz, float rate) {
        float v = std::sin(kTwoPi * phase);
        Step(hz / rate);
        return v;
    }
    float Tri(float hz, float rate) {
        float v = phase < 0.5f ? 4.0f * phase - 1.0f : 3.0f - 4.0f * phase;
        Step(hz / rate);
        return v;
    }
    void Step(float dt) {
        phase += dt;
        phase -= std::floor(phase);
    }
};

// One-pole low-pass; Highpass() gives the complementary output.
struct OnePole {
    float z = 0;
    float Lowpass(float x, float hz, float rate) {
        float a = 1.0f - std::exp(-kTwoPi * hz / rate);
        z += a * (x - z);
        return z;
    }
    float Highpass(float x, float hz, float rate) { return x - Lowpass(x, hz, rate); }
};

// State-variable filter (Chamberlin, two times oversampled for stability up to high cutoffs).
struct Svf {
    float low = 0, band = 0;
    float lastHz = -1, lastRate = 0, f = 0;
    struct Out {
        float low, band, high;
    };
    Out Run(float x, float hz, float q, float rate) {
        if (hz != lastHz || rate != lastRate) {  // most callers hold the cutoff still
            lastHz = hz, lastRate = rate;
            f = 2.0f * std::sin(kPi * std::fmin(hz, rate * 0.24f) / (2.0f * rate));
        }
        float damp = 1.0f / std::fmax(q, 0.5f);
        float high = 0;
        for (int i = 0; i < 2; ++i) {
            high = x - low - damp * band;
            band += f * high;
            low += f * band;
        }
        return {low, band, high};
    }
    float Lp(float x, float hz, float q, float rate) { return Run(x, hz, q, rate).low; }
    float Bp(float x, float hz, float q, float rate) { return Run(x, hz, q, rate).band; }
    float Hp(float x, float hz, float q, float rate) { return Run(x, hz, q, rate).high; }
};

// Two-pole resonator with a gain of one at DC (the classic formant-synthesis element).
struct Resonator {
    float y1 = 0, y2 = 0;
    float Run(float x, float hz, float bw, float rate) {
        float r = std::exp(-kPi * bw / rate);
        float c = -r * r;
        float b = 2.0f * r * std::cos(kTwoPi * hz / rate);
        float a = 1.0f - b - c;
        float y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Attack-decay-sustain-release level at time t of a note held for `hold` seconds.
inline float Adsr(float t, float hold, float a, float d, float s, float r) {
    if (t < 0) return 0;
    float level;
    if (t < a) level = t / a;
    else if (t < a + d) level = 1.0f - (1.0f - s) * (t - a) / d;
    else level = s;
    if (t > hold) {
        float rel = (t - hold) / r;
        if (rel >= 1.0f) return 0.0f;
        float atHold = hold < a ? hold / a : (hold < a + d ? 1.0f - (1.0f - s) * (hold - a) / d : s);
        level = atHold * (1.0f - rel);
    }
    return level;
}

inline float ExpDecay(float t, float tau) { return t < 0 ? 0 : std::exp(-t / tau); }

// Helpers over whole buffers.
void Normalize(std::vector<float>& s, float peak);
void FadeEdges(std::vector<float>& s, int rate, float inSeconds, float outSeconds, int channels = 1);
void RemoveDc(std::vector<float>& s, int rate, int channels = 1);
float Peak(const std::vector<float>& s);
// Subtracts each channel's mean: removes DC without touching a loop's seam.
void RemoveMean(std::vector<float>& s, int channels = 1);

// A simple stereo room (comb and all-pass network). With `circular`, the end of the buffer is run
// through it first, so a looped clip's tail wraps into its own start and the loop stays seamless.
// `wet` is the added level.
void LoopReverb(std::vector<float>& stereo, int rate, float wet, float size, bool circular);

// Feedback echo for a stereo buffer, optionally circular (for loops).
void Echo(std::vector<float>& stereo, int rate, float seconds, float feedback, float wet, bool circular);

}  // namespace content::sounds
