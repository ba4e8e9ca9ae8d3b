// Music loops and result jingles: a tiny sequencer over hand-written note lists.
#include <algorithm>
#include <map>
#include <tuple>

#include "content/sounds/sound_parts.h"

namespace content::sounds {
namespace {

// AddMusic registers the deferred loops with kMusicRate while the samples come from buffers sized
// with this constant, so the two must stay equal or pitch and length drift.
constexpr int kRate = kMusicRate;
constexpr float kMusicPeak = 0.75f;  // music sits a little under the effects and voices

// Steps count from the start of the song, not of the bar: step 20 is the fifth sixteenth of the
// second bar.
struct Note {
    float step;  // sixteenth notes from the start
    float len;   // in sixteenths
    int midi;
    float vel = 1.0f;
};

// A stereo bus; in loop mode everything that rings past the end wraps to the start.
class Bus {
public:
    Bus(size_t frames, bool loop) : frames_(frames), loop_(loop), s_(frames * 2, 0.0f) {}
    // Adds one mono note to both channels in place. A negative start is moved to zero, and the
    // start is cut down to a whole frame.
    void Mix(double startSeconds, const std::vector<float>& mono, float gain, float pan) {
        size_t start = size_t(std::max(0.0, startSeconds) * kRate);
        // The centre keeps full gain on both sides, and panning only lowers the far side: pan 0.35
        // gives left 0.65 and right 1.0 times the gain. Pan must stay within -1 to 1, or one
        // factor turns negative and inverts that channel.
        float gl = gain * std::min(1.0f, 1.0f - pan), gr = gain * std::min(1.0f, 1.0f + pan);
        for (size_t i = 0; i < mono.size(); ++i) {
            size_t f = start + i;
            if (f >= frames_) {
                if (!loop_) break;
                // The remainder, rather than one subtraction, also handles a note longer than the
                // whole bus, which then wraps several times. The bus must have at least one frame.
                f %= frames_;
            }
            s_[f * 2] += mono[i] * gl;
            s_[f * 2 + 1] += mono[i] * gr;
        }
    }
    // Runs over this bus's own length, so the other bus must be at least as long. The songs build
    // both from the same len.
    void Add(const Bus& o, float gain) {
        for (size_t i = 0; i < s_.size(); ++i) s_[i] += o.s_[i] * gain;
    }
    // Hands out the buffer itself so effects can work in place and the finished song can be moved
    // out. After that move the bus must not be mixed into again.
    std::vector<float>& samples() { return s_; }
    bool loop() const { return loop_; }

private:
    // Counts stereo frames; s_ holds two floats for each, left then right.
    size_t frames_;
    bool loop_;
    std::vector<float> s_;
};

size_t Frames(float seconds) { return size_t(seconds * kRate); }

// Songs repeat the same notes many times; each distinct (instrument, note, length) renders once.
class NoteCache {
public:
    // Calls render only when the key is new. The instrument number is all that separates two
    // renderers given the same note and length, so each renderer sharing a cache needs its own
    // number.
    template <class F>
    const std::vector<float>& Get(int instrument, int midi, float hold, F render) {
        // The length is rounded to whole milliseconds to avoid comparing floats: a hold of 0.25 s
        // becomes 250. Holds that round alike share the first one's rendering.
        auto key = std::make_tuple(instrument, midi, int(std::lround(hold * 1000.0f)));
        auto it = cache_.find(key);
        if (it == cache_.end()) it = cache_.emplace(key, render()).first;
        // Inserting into a std::map doesn't move its existing entries, so a reference returned
        // earlier stays valid as the cache grows.
        return it->second;
    }

private:
    std::map<std::tuple<int, int, int>, std::vector<float>> cache_;
};

// ---- instruments: each renders one note (with its release) as mono ----

std::vector<float> Bass(int midi, float hold) {
    float hz = MidiHz(float(midi));
    // The buffer outlasts the hold by more than the release passed last to Adsr, 0.08 s against
    // 0.06 s, so the note isn't chopped off. The other pitched instruments keep the same margin;
    // lengthen both together.
    std::vector<float> out(Frames(hold + 0.08f));
    Osc a, b;
    Svf f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        // The pulse runs at half the frequency, an octave below the saw, to add weight. The two
        // weights sum to 1.
        float x = a.Saw(hz, kRate) * 0.6f + b.Pulse(hz * 0.5f, kRate, 0.5f) * 0.4f;
        float cut = 280.0f + 1500.0f * ExpDecay(t, 0.09f);
        out[i] = f.Lp(x, cut, 1.6f, kRate) * Adsr(t, hold, 0.004f, 0.12f, 0.75f, 0.06f);
    }
    return out;
}

// FM electric piano: bright attack that mellows, like a tine.
std::vector<float> Keys(int midi, float hold, float bright = 1.0f) {
    float hz = MidiHz(float(midi));
    std::vector<float> out(Frames(hold + 0.5f));
    // This is six times the tine's 0.05 s decay, after which the loop skips its sine to save work.
    const size_t tineEnd = Frames(0.3f);
    float pc = 0, pt = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        // The modulation depth falls from 2.6 towards 0.4, which takes the brightness out of the
        // attack. A bright of 0.6 scales the start to 1.56.
        float index = (0.4f + 2.2f * ExpDecay(t, 0.18f)) * bright;
        float osc = std::sin(kTwoPi * pc);  // modulator at the carrier's own frequency
        float v = std::sin(kTwoPi * pc + osc * index);
        if (i < tineEnd) {
            v += std::sin(kTwoPi * pt) * 0.12f * ExpDecay(t, 0.05f);
            pt += hz * 7.0f / kRate;
            pt -= std::floor(pt);
        }
        pc += hz / kRate;
        // Phases are kept in cycles from 0 to 1, because a float that kept growing would lose
        // precision on long notes.
        pc -= std::floor(pc);
        out[i] = v * Adsr(t, hold, 0.003f, 0.9f, 0.35f, 0.35f) * ExpDecay(t, 2.5f);
    }
    return out;
}

std::vector<float> Pad(int midi, float hold) {
    float hz = MidiHz(float(midi));
    std::vector<float> out(Frames(hold + 0.7f));
    Osc o[3];
    // Different start phases keep the three saws from jumping together at the first sample.
    o[1].phase = 0.33f, o[2].phase = 0.66f;
    Svf f;
    // The outer two saws sit about eight cents above and below the note, so they beat slowly
    // against the middle one.
    const float det[3] = {1.0f, 1.0047f, 0.9953f};
    float cut = 900.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float x = 0;
        for (int k = 0; k < 3; ++k) x += o[k].Saw(hz * det[k], kRate);
        // The cutoff moves between 400 and 1400 Hz. Time counts from the note's own start, so one
        // cached rendering serves each repeat of a chord tone.
        if (i % 64 == 0) cut = 900.0f + 500.0f * std::sin(kTwoPi * 0.25f * t);  // slow sweep, control rate
        out[i] = f.Lp(x / 3.0f, cut, 0.9f, kRate) * Adsr(t, hold, 0.35f, 0.4f, 0.8f, 0.6f);
    }
    return out;
}

std::vector<float> Lead(int midi, float hold, float width = 0.3f) {
    float hz = MidiHz(float(midi));
    std::vector<float> out(Frames(hold + 0.15f));
    Osc a, b, vib;
    Svf f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        // Vibrato waits 0.15 s and then grows over 0.25 s to 1.2 percent of the pitch: at 0.275 s
        // the depth is 0.006. Short notes therefore stay almost steady.
        float depth = t < 0.15f ? 0.0f : std::min(1.0f, (t - 0.15f) * 4.0f) * 0.012f;
        float h = hz * (1.0f + depth * vib.Sine(5.5f, kRate));
        float x = a.Pulse(h, kRate, width) * 0.6f + b.Saw(h * 1.003f, kRate) * 0.4f;
        float cut = 2200.0f + 1800.0f * ExpDecay(t, 0.08f);
        out[i] = f.Lp(x, cut, 1.2f, kRate) * Adsr(t, hold, 0.008f, 0.15f, 0.7f, 0.12f);
    }
    return out;
}

// Short brass-like chord hit.
std::vector<float> Stab(int midi, float hold) {
    float hz = MidiHz(float(midi));
    std::vector<float> out(Frames(hold + 0.1f));
    Osc a, b;
    Svf f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float x = a.Saw(hz, kRate) + b.Saw(hz * 1.006f, kRate);
        float cut = 700.0f + 2600.0f * ExpDecay(t, 0.06f);
        out[i] = f.Lp(x * 0.5f, cut, 1.4f, kRate) * Adsr(t, hold, 0.006f, 0.1f, 0.45f, 0.08f);
    }
    return out;
}

std::vector<float> Kick() {
    std::vector<float> out(Frames(0.4f));
    Osc o;
    // A fixed seed gives the same click on each build, which keeps the bank reproducible. The
    // other drums take their seed from the caller for the same reason.
    Rng rng(11);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float hz = 48.0f + 120.0f * ExpDecay(t, 0.03f);
        float body = o.Sine(hz, kRate) * ExpDecay(t, 0.22f);
        float click = rng.Bipolar() * ExpDecay(t, 0.003f) * 0.4f;
        // tanh rounds off the peak and keeps the result within -1 and 1 however hard the sum is
        // driven.
        out[i] = std::tanh((body + click) * 1.6f);
    }
    return out;
}

std::vector<float> Snare(uint32_t seed) {
    std::vector<float> out(Frames(0.32f));
    Osc o;
    Svf f;
    Rng rng(seed);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float tone = o.Sine(185.0f + 40.0f * ExpDecay(t, 0.02f), kRate) * ExpDecay(t, 0.06f) * 0.6f;
        // The noise decays more slowly than the tone, 0.11 s against 0.06 s, so the hit ends as a
        // rattle rather than a pitch.
        float n = f.Hp(rng.Bipolar(), 1400.0f, 0.8f, kRate) * ExpDecay(t, 0.11f);
        out[i] = tone + n * 0.8f;
    }
    return out;
}

std::vector<float> Clap(uint32_t seed) {
    std::vector<float> out(Frames(0.25f));
    Svf f;
    Rng rng(seed);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        // Three quick slaps, then the room.
        float env = 0;
        for (int k = 0; k < 3; ++k) env = std::max(env, ExpDecay(t - 0.011f * float(k), 0.006f));
        // Slaps start at 0, 11 and 22 ms and the tail at 33 ms. Taking the maximum lets each new
        // one take over without piling onto the one dying away.
        env = std::max(env, 0.6f * ExpDecay(t - 0.033f, 0.07f));
        out[i] = f.Bp(rng.Bipolar(), 1250.0f, 1.8f, kRate) * env * 1.6f;
    }
    return out;
}

std::vector<float> Hat(uint32_t seed, float decay) {
    // The length follows the decay: 0.025 s gives a 0.16 s closed hat, and 0.16 s gives a 0.97 s
    // open one.
    std::vector<float> out(Frames(decay * 6.0f + 0.01f));
    Svf f;
    Osc m[4];
    // The frequencies aren't whole multiples of one another, so the pulses clang instead of
    // forming a clear pitch.
    const float hz[4] = {2400.0f, 3517.0f, 4232.0f, 5901.0f};
    Rng rng(seed);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        float metal = 0;
        for (int k = 0; k < 4; ++k) metal += m[k].Pulse(hz[k], kRate);
        float x = rng.Bipolar() * 0.7f + metal * 0.15f;
        out[i] = f.Hp(x, 6500.0f, 1.0f, kRate) * ExpDecay(t, decay);
    }
    return out;
}

std::vector<float> Cymbal(uint32_t seed) {
    std::vector<float> out(Frames(2.0f));
    Svf f;
    Rng rng(seed);
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        // The last factor is a 2.5 ms ramp from zero that softens the onset of the noise.
        out[i] = f.Hp(rng.Bipolar(), 4200.0f, 0.7f, kRate) * ExpDecay(t, 0.55f) * std::min(1.0f, t * 400.0f);
    }
    return out;
}

struct Chord {
    int bass;
    int tones[3];
};

// ---- menu: C major, 96 BPM, eight bars ----

Wave MenuMusic() {
    const float bpm = 96.0f, step = 60.0f / bpm / 4.0f;
    const int bars = 8;
    const float len = step * 16.0f * float(bars);  // 20 s
    // The melody has its own bus so that the echo touches it alone. Both buses wrap and have equal
    // length, as Add needs.
    Bus dry(Frames(len), true), lead(Frames(len), true);
    // One row per bar. The tones are inverted so that each voice moves at most four semitones
    // between bars.
    const Chord chords[bars] = {{36, {60, 64, 67}}, {35, {59, 62, 67}}, {33, {60, 64, 69}}, {41, {60, 65, 69}},
                                {36, {60, 64, 67}}, {43, {59, 62, 67}}, {41, {60, 65, 69}}, {43, {59, 62, 65}}};
    // Steps run to 128, the end of bar eight. The last note starts at 19.375 s and lasts 0.725 s
    // with its release, so its final 0.1 s wraps to the loop's start.
    const Note melody[] = {
        {0, 4, 76}, {4, 2, 79}, {6, 2, 81}, {8, 4, 79}, {12, 2, 76}, {14, 2, 74},
        {16, 6, 74}, {22, 2, 71}, {24, 4, 74}, {28, 4, 79},
        {32, 4, 72}, {36, 2, 76}, {38, 2, 81}, {40, 4, 79}, {44, 4, 76},
        {48, 4, 77}, {52, 2, 76}, {54, 2, 74}, {56, 6, 72}, {62, 2, 69},
        {64, 4, 76}, {68, 2, 79}, {70, 2, 84}, {72, 4, 83}, {76, 2, 79}, {78, 2, 76},
        {80, 4, 74}, {84, 2, 79}, {86, 2, 83}, {88, 4, 81}, {92, 4, 79},
        {96, 4, 81}, {100, 2, 79}, {102, 2, 77}, {104, 4, 76}, {108, 2, 72}, {110, 2, 74},
        {112, 8, 74}, {120, 2, 71}, {122, 2, 72}, {124, 4, 74},
    };
    // Times come from the absolute step rather than a running sum, so rounding can't build up over
    // the song.
    auto at = [&](float s) { return double(s * step); };
    NoteCache cache;
    // The return type is spelled out because a lambda would otherwise deduce a plain vector and
    // copy the cached note on each call.
    auto bass = [&](int m, float h) -> const std::vector<float>& { return cache.Get(0, m, h, [&] { return Bass(m, h); }); };
    auto keys = [&](int m, float h) -> const std::vector<float>& { return cache.Get(1, m, h, [&] { return Keys(m, h); }); };
    auto pad = [&](int m, float h) -> const std::vector<float>& { return cache.Get(2, m, h, [&] { return Pad(m, h); }); };
    auto kick = Kick();
    auto snare = Snare(21);
    auto hatC = Hat(31, 0.025f), hatO = Hat(37, 0.16f);
    auto crash = Cymbal(41);
    for (int bar = 0; bar < bars; ++bar) {
        float b0 = float(bar * 16);
        const Chord& c = chords[bar];
        // Bass: root with an octave bounce and a passing fifth.
        const float bs[] = {0, 3, 6, 8, 10, 11, 14};
        // Semitone offsets paired by index with bs: a root of 36 plays 36, 36, 48, 36, 36, 48, 43.
        const int bo[] = {0, 0, 12, 0, 0, 12, 7};
        for (int k = 0; k < 7; ++k) dry.Mix(at(b0 + bs[k]), bass(c.bass + bo[k], step * 1.6f), 0.42f, 0.0f);
        // Keys arpeggio in sixteenths, up and back.
        const int order[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        // The second half of the bar repeats the pattern an octave up: tones 60, 64, 67 start as
        // 60, 64, 67, 64 and return as 72, 76, 79, 76.
        for (int k = 0; k < 16; ++k) {
            int tone = c.tones[order[k % 8]] + (k >= 8 ? 12 : 0);
            float pan = (k % 2 ? 0.35f : -0.35f);
            dry.Mix(at(b0 + float(k)), keys(tone, step * 0.9f), k % 4 == 0 ? 0.16f : 0.11f, pan);
        }
        // With its tail a pad lasts about 3.04 s against a 2.5 s bar, so chords overlap, and the
        // last one blends into the first through the wrap.
        for (int k = 0; k < 3; ++k) dry.Mix(at(b0), pad(c.tones[k] - 12, step * 15.0f), 0.07f, (k - 1.0f) * 0.6f);
        // Drums.
        dry.Mix(at(b0), kick, 0.55f, 0.0f);
        dry.Mix(at(b0 + 7), kick, 0.3f, 0.0f);
        dry.Mix(at(b0 + 8), kick, 0.5f, 0.0f);
        dry.Mix(at(b0 + 4), snare, 0.32f, 0.05f);
        dry.Mix(at(b0 + 12), snare, 0.32f, 0.05f);
        // Hats fall on eighths, louder off the beat. The open one at step 14 rings on into the
        // next bar.
        for (int k = 0; k < 16; k += 2) dry.Mix(at(b0 + float(k)), k == 14 ? hatO : hatC, k % 4 ? 0.16f : 0.1f, 0.3f);
        if (bar % 4 == 0) dry.Mix(at(b0), crash, 0.12f, -0.3f);
    }
    for (const Note& n : melody) lead.Mix(at(n.step), Lead(n.midi, n.len * step * 0.92f), 0.2f * n.vel, 0.1f);
    // The delay is three sixteenths, about 0.47 s, so repeats land on the grid. This must come
    // before Add, or the drums and bass would echo too.
    Echo(lead.samples(), kRate, step * 3.0f, 0.35f, 0.35f, true);
    dry.Add(lead, 1.0f);
    LoopReverb(dry.samples(), kRate, 0.35f, 0.6f, true);
    // Taking out the mean shifts the samples, so it comes before Master sets the final peak.
    RemoveMean(dry.samples(), 2);
    Master(dry.samples(), kMusicPeak);
    return {std::move(dry.samples()), kRate, 2};
}

// ---- in game: A minor, 120 BPM, twelve bars, more drive ----

Wave IngameMusic() {
    const float bpm = 120.0f, step = 60.0f / bpm / 4.0f;
    const int bars = 12;
    const float len = step * 16.0f * float(bars);  // 24 s
    Bus dry(Frames(len), true), lead(Frames(len), true);
    // The melody is written against these rows, so change them together: bar index 7 has an E
    // major chord, and steps 112 to 127 use its G sharp, 80 and 68.
    const Chord chords[bars] = {{33, {57, 60, 64}}, {41, {57, 60, 65}}, {36, {55, 60, 64}}, {43, {55, 59, 62}},
                                {33, {57, 60, 64}}, {41, {57, 60, 65}}, {36, {55, 60, 64}}, {40, {56, 59, 64}},
                                {41, {57, 60, 65}}, {43, {55, 59, 62}}, {33, {57, 60, 64}}, {40, {56, 59, 64}}};
    const Note melody[] = {
        {0, 3, 69}, {3, 3, 72}, {6, 2, 76}, {8, 4, 81}, {12, 2, 79}, {14, 2, 76},
        {16, 3, 77}, {19, 3, 76}, {22, 2, 72}, {24, 6, 69}, {30, 2, 72},
        {32, 3, 67}, {35, 3, 72}, {38, 2, 76}, {40, 4, 79}, {44, 2, 76}, {46, 2, 74},
        {48, 6, 74}, {54, 2, 71}, {56, 4, 74}, {60, 4, 79},
        {64, 3, 81}, {67, 3, 79}, {70, 2, 76}, {72, 2, 81}, {74, 2, 83}, {76, 4, 84},
        {80, 3, 84}, {83, 3, 81}, {86, 2, 77}, {88, 4, 81}, {92, 2, 79}, {94, 2, 77},
        {96, 3, 76}, {99, 3, 79}, {102, 2, 84}, {104, 4, 83}, {108, 4, 79},
        {112, 6, 80}, {118, 2, 76}, {120, 4, 71}, {124, 4, 68},
        {128, 2, 69}, {130, 2, 72}, {132, 4, 77}, {136, 2, 76}, {138, 2, 77}, {140, 4, 81},
        {144, 2, 79}, {146, 2, 71}, {148, 4, 74}, {152, 2, 79}, {154, 2, 81}, {156, 4, 83},
        {160, 4, 84}, {164, 2, 83}, {166, 2, 81}, {168, 4, 76}, {172, 2, 72}, {174, 2, 76},
        {176, 4, 71}, {180, 2, 68}, {182, 2, 71}, {184, 6, 76},
    };
    auto at = [&](float s) { return double(s * step); };
    NoteCache cache;
    auto bass = [&](int m, float h) -> const std::vector<float>& { return cache.Get(0, m, h, [&] { return Bass(m, h); }); };
    auto pad = [&](int m, float h) -> const std::vector<float>& { return cache.Get(2, m, h, [&] { return Pad(m, h); }); };
    // Numbers need to be unique only within one song, as each song has its own cache.
    auto stab = [&](int m, float h) -> const std::vector<float>& { return cache.Get(3, m, h, [&] { return Stab(m, h); }); };
    auto kick = Kick();
    auto snare = Snare(23);
    auto clap = Clap(29);
    auto hatC = Hat(33, 0.02f), hatO = Hat(39, 0.14f);
    auto crash = Cymbal(43);
    for (int bar = 0; bar < bars; ++bar) {
        float b0 = float(bar * 16);
        const Chord& c = chords[bar];
        const float bs[] = {0, 2, 4, 6, 8, 10, 12, 14};
        const int bo[] = {0, 0, 12, 0, 7, 0, 12, 10};
        // A note with its tail lasts 0.2425 s and the next begins after 0.25 s, so the bass line
        // stays detached.
        for (int k = 0; k < 8; ++k) dry.Mix(at(b0 + bs[k]), bass(c.bass + bo[k], step * 1.3f), 0.4f, 0.0f);
        // Off-beat stabs, a little to each side.
        for (int k = 2; k < 16; k += 4)
            for (int t = 0; t < 3; ++t) dry.Mix(at(b0 + float(k)), stab(c.tones[t], step * 0.8f), 0.07f, (t - 1.0f) * 0.7f);
        for (int t = 0; t < 3; ++t) dry.Mix(at(b0), pad(c.tones[t], step * 15.0f), 0.05f, (t - 1.0f) * 0.6f);
        for (int k = 0; k < 16; k += 4) dry.Mix(at(b0 + float(k)), kick, 0.55f, 0.0f);
        dry.Mix(at(b0 + 4), snare, 0.3f, 0.05f);
        dry.Mix(at(b0 + 12), snare, 0.3f, 0.05f);
        dry.Mix(at(b0 + 12), clap, 0.18f, -0.1f);
        // A soft pickup into the next bar. In the last bar it starts at 23.875 s, so its tail
        // wraps under the loop's first beat.
        if (bar % 2 == 1) dry.Mix(at(b0 + 15), snare, 0.14f, 0.05f);
        // Each sixteenth has a hat, open on steps 2, 6, 10 and 14. Those are even steps, so they
        // take the lower gain.
        for (int k = 0; k < 16; ++k)
            dry.Mix(at(b0 + float(k)), (k % 4 == 2) ? hatO : hatC, k % 2 ? 0.13f : 0.08f, 0.35f);
        if (bar % 4 == 0) dry.Mix(at(b0), crash, 0.13f, -0.35f);
    }
    for (const Note& n : melody) lead.Mix(at(n.step), Lead(n.midi, n.len * step * 0.9f, 0.25f), 0.18f * n.vel, -0.1f);
    Echo(lead.samples(), kRate, step * 3.0f, 0.3f, 0.3f, true);
    dry.Add(lead, 1.0f);
    LoopReverb(dry.samples(), kRate, 0.28f, 0.5f, true);
    RemoveMean(dry.samples(), 2);
    Master(dry.samples(), kMusicPeak);
    return {std::move(dry.samples()), kRate, 2};
}

// ---- jingles ----

Wave LevelComplete() {
    const float len = 2.6f;
    // No wrapping here: whatever would ring past 2.6 s is dropped. The length also appears in
    // Catalogue and should change with it.
    Bus bus(Frames(len), false);
    // Rising fanfare, then a held major chord with a bell sparkle on top.
    const int run[] = {72, 76, 79, 84};
    for (int k = 0; k < 4; ++k) {
        bus.Mix(0.1 * k, Stab(run[k], 0.09f), 0.22f, -0.2f + 0.13f * float(k));
        bus.Mix(0.1 * k, Lead(run[k] + 12, 0.08f, 0.5f), 0.09f, 0.1f);
    }
    // Pan spreads the chord around note 66: 60 lands at -0.5 and 72 at 0.5. The hit at 0.42 s
    // follows the run's last note at 0.3 s.
    for (int t : {60, 64, 67, 72}) bus.Mix(0.42, Stab(t, 1.2f), 0.12f, (t - 66) / 12.0f);
    bus.Mix(0.42, Lead(84, 1.1f, 0.4f), 0.16f, 0.0f);
    bus.Mix(0.42, Bass(36, 1.1f), 0.4f, 0.0f);
    for (int k = 0; k < 6; ++k) bus.Mix(0.5 + 0.08 * k, Keys(96 + (k % 3) * 4, 0.05f, 0.6f), 0.1f, k % 2 ? 0.5f : -0.5f);
    auto snare = Snare(51);
    for (int k = 0; k < 4; ++k) bus.Mix(0.1 * k, snare, 0.12f + 0.04f * float(k), 0.0f);
    bus.Mix(0.42, Kick(), 0.5f, 0.0f);
    bus.Mix(0.42, Cymbal(53), 0.2f, 0.2f);
    LoopReverb(bus.samples(), kRate, 0.4f, 0.55f, false);
    // The half-second fade brings the reverb down to silence before the buffer ends, avoiding a
    // click there.
    FadeEdges(bus.samples(), kRate, 0.002f, 0.5f, 2);
    Master(bus.samples(), 0.85f);
    return {std::move(bus.samples()), kRate, 2};
}

// A muted brass "wah wah wah waaah" falling by semitones.
std::vector<float> Trombone(int midi, float hold, bool wobble) {
    float hz = MidiHz(float(midi));
    std::vector<float> out(Frames(hold + 0.12f));
    Osc a, vib;
    Svf f;
    for (size_t i = 0; i < out.size(); ++i) {
        float t = float(i) / kRate;
        // Starts a quarter semitone sharp and reaches the true pitch after 0.08 s; at 0.04 s it is
        // still an eighth of a semitone high.
        float bend = std::exp2(-0.25f * Clamp01(t / 0.08f) / 12.0f + 0.25f / 12.0f);  // slides in from above
        // The wobble starts at 0.2 s and deepens steadily to 2 percent at 1.2 s.
        float wob = wobble ? 0.02f * vib.Sine(5.0f, kRate) * Clamp01(t - 0.2f) : 0.0f;
        float x = a.Saw(hz * bend * (1.0f + wob), kRate);
        // The mute opens and closes: the "wah".
        float open = wobble ? 0.5f + 0.5f * std::sin(kTwoPi * 2.5f * t - 1.5f) : Clamp01(t / 0.12f);
        out[i] = f.Lp(x, 350.0f + 1300.0f * open, 2.5f, kRate) * Adsr(t, hold, 0.03f, 0.1f, 0.85f, 0.1f);
    }
    return out;
}

Wave GameOver() {
    const float len = 2.8f;
    Bus bus(Frames(len), false);
    const int notes[] = {67, 66, 65};
    for (int k = 0; k < 3; ++k) {
        bus.Mix(0.05 + 0.42 * k, Trombone(notes[k] - 12, 0.34f, false), 0.5f, 0.0f);
        bus.Mix(0.05 + 0.42 * k, Bass(notes[k] - 24, 0.3f), 0.25f, 0.0f);
    }
    // This continues the series: 0.05 plus three gaps of 0.42 is 1.31 s, and 52 is one semitone
    // below the third note's 53. Changing the spacing above means changing this time too.
    bus.Mix(1.31, Trombone(52, 1.2f, true), 0.55f, 0.0f);
    bus.Mix(1.31, Bass(40, 1.1f), 0.3f, 0.0f);
    bus.Mix(1.31, Kick(), 0.35f, 0.0f);
    LoopReverb(bus.samples(), kRate, 0.3f, 0.5f, false);
    FadeEdges(bus.samples(), kRate, 0.002f, 0.3f, 2);
    Master(bus.samples(), 0.85f);
    return {std::move(bus.samples()), kRate, 2};
}

}  // namespace

// Renders a whole song on each call and returns an empty list for a name that isn't one of the two
// loops. Rate and channels aren't returned, so AddMusic states them itself.
std::vector<int16_t> MakeMusic(std::string_view name) {
    if (name == kMenuMusic) return engine::AudioClip::ToPcm(MenuMusic().samples);
    if (name == kIngameMusic) return engine::AudioClip::ToPcm(IngameMusic().samples);
    return {};
}

// The deferred lambda captures only a pointer to a constant name, so it can run long after this
// returns. The two jingles are rendered right here.
void AddMusic(engine::SoundBank& bank) {
    // The two loops are the bulk of the synthesis: made after the rest, when first needed.
    for (const char* loop : {kMenuMusic, kIngameMusic})
        bank.Add(engine::AudioClip::Later(loop, [loop] { return MakeMusic(loop); }, kMusicRate, kMusicChannels));
    Put(bank, kLevelComplete, LevelComplete());
    Put(bank, kGameOver, GameOver());
}

}  // namespace content::sounds
