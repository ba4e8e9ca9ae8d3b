/*
 * Shapes whole buffers of interleaved float samples in place: scaling to a peak, fading the edges,
 * removing offset, adding reverb or echo. The two room effects gather their delayed signal in a
 * separate buffer and add it to the dry sound only at the end. Scaling belongs last, since the
 * other steps change the peak.
 */
#include "content/sounds/synth.h"

#include <algorithm>

namespace content::sounds {

float Peak(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

void Normalize(std::vector<float>& s, float peak) {
    float p = Peak(s);
    // A silent or empty buffer has a peak of 0, so it is left alone rather than divided by zero.
    if (p <= 1e-9f) return;
    float g = peak / p;
    for (float& v : s) v *= g;
}

void FadeEdges(std::vector<float>& s, int rate, float inSeconds, float outSeconds, int channels) {
    size_t frames = s.size() / size_t(channels);
    // Ramps are capped at the buffer's length, and a ramp of 0 frames skips its loop, so nothing
    // is divided by zero. At 22050 Hz, 0.004 s gives 88 frames: frame 0 is multiplied by 0, frame
    // 44 by 0.5.
    size_t fin = std::min(frames, size_t(inSeconds * float(rate)));
    size_t fout = std::min(frames, size_t(outSeconds * float(rate)));
    for (size_t i = 0; i < fin; ++i)
        for (int c = 0; c < channels; ++c) s[i * size_t(channels) + size_t(c)] *= float(i) / float(fin);
    for (size_t i = 0; i < fout; ++i)
        for (int c = 0; c < channels; ++c)
            s[(frames - 1 - i) * size_t(channels) + size_t(c)] *= float(i) / float(fout);
}

void RemoveDc(std::vector<float>& s, int rate, int channels) {
    for (int c = 0; c < channels; ++c) {
        OnePole lp;
        for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) s[i] = lp.Highpass(s[i], 20.0f, float(rate));
    }
}

void RemoveMean(std::vector<float>& s, int channels) {
    size_t frames = s.size() / size_t(channels);
    if (frames == 0) return;
    for (int c = 0; c < channels; ++c) {
        double sum = 0;
        for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) sum += s[i];
        float mean = float(sum / double(frames));
        for (size_t i = size_t(c); i < s.size(); i += size_t(channels)) s[i] -= mean;
    }
}

namespace {

struct Comb {
    std::vector<float> buf;
    size_t i = 0;
    float store = 0;
    float Run(float x, float feedback, float damp) {
        float y = buf[i];
        store = y * (1.0f - damp) + store * damp;
        buf[i] = x + store * feedback;
        if (++i == buf.size()) i = 0;
        return y;
    }
};

struct Allpass {
    std::vector<float> buf;
    size_t i = 0;
    float Run(float x) {
        float b = buf[i];
        float y = -x + b;
        buf[i] = x + b * 0.5f;
        if (++i == buf.size()) i = 0;
        return y;
    }
};

}  // namespace

void LoopReverb(std::vector<float>& stereo, int rate, float wet, float size, bool circular) {
    static const int kComb[4] = {1116, 1188, 1277, 1356};
    static const int kAll[2] = {556, 341};
    const float scale = float(rate) / 44100.0f;
    Comb combs[2][4];
    Allpass alls[2][2];
    for (int ch = 0; ch < 2; ++ch) {
        int spread = ch * 23;
        // The tables hold lengths for 44100 Hz. At 22050 Hz the first comb gets 558 samples on the
        // left and 569 on the right; that offset is all that separates the sides, as both are fed
        // the same mono mix.
        for (int k = 0; k < 4; ++k) combs[ch][k].buf.assign(size_t(float(kComb[k] + spread) * scale), 0.0f);
        for (int k = 0; k < 2; ++k) alls[ch][k].buf.assign(size_t(float(kAll[k] + spread) * scale), 0.0f);
    }
    const float feedback = 0.7f + 0.28f * Clamp01(size);
    const float damp = 0.3f;
    size_t frames = stereo.size() / 2;
    std::vector<float> out(stereo.size());
    // For a loop, first run over the last seconds so the tail ringing into frame 0 is in the state.
    size_t warm = std::min(frames, size_t(5 * rate));
    // Both passes read the untouched input. The first only primes the delay lines, since the
    // second rewrites every frame of out; without circular it is skipped and the room starts
    // silent.
    for (int pass = circular ? 0 : 1; pass < 2; ++pass) {
        for (size_t f = pass == 0 ? frames - warm : 0; f < frames; ++f) {
            float in = (stereo[f * 2] + stereo[f * 2 + 1]) * 0.5f * 0.2f;
            for (int ch = 0; ch < 2; ++ch) {
                float acc = 0;
                for (auto& c : combs[ch]) acc += c.Run(in, feedback, damp);
                for (auto& a : alls[ch]) acc = a.Run(acc);
                out[f * 2 + size_t(ch)] = acc;
            }
        }
    }
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] += out[i] * wet;
}

void Echo(std::vector<float>& stereo, int rate, float seconds, float feedback, float wet, bool circular) {
    // At least one frame, so that line is never empty and w stays valid.
    size_t d = std::max<size_t>(1, size_t(seconds * float(rate)));
    std::vector<float> line(d * 2, 0.0f);
    size_t frames = stereo.size() / 2;
    std::vector<float> out(stereo.size());
    size_t w = 0;
    size_t warm = std::min(frames, size_t(4 * rate));
    for (int pass = circular ? 0 : 1; pass < 2; ++pass) {
        for (size_t f = pass == 0 ? frames - warm : 0; f < frames; ++f) {
            // Ping-pong: each repeat crosses to the other side.
            float l = line[w * 2], r = line[w * 2 + 1];
            out[f * 2] = l;
            out[f * 2 + 1] = r;
            // With feedback 0.4, a click of 1 on the left is heard on the right after d frames at
            // 0.5, then on the left after 2d at 0.2, each times wet.
            line[w * 2] = stereo[f * 2 + 1] * 0.5f + r * feedback;
            line[w * 2 + 1] = stereo[f * 2] * 0.5f + l * feedback;
            if (++w == d) w = 0;
        }
    }
    for (size_t i = 0; i < stereo.size(); ++i) stereo[i] += out[i] * wet;
}

}  // namespace content::sounds
