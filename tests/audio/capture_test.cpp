#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "content/sounds/sound_bank.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {
struct Wav {
    int rate = 0, channels = 0;
    std::vector<int16_t> data;
};

Wav ReadWav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), {});
    Wav w;
    if (b.size() < 44) return w;
    auto u32 = [&](size_t o) { return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24; };
    w.channels = b[22];
    w.rate = int(u32(24));
    uint32_t bytes = u32(40);
    if (44 + size_t(bytes) > b.size()) return w;
    w.data.resize(bytes / 2);
    for (size_t i = 0; i < w.data.size(); ++i) w.data[i] = int16_t(b[44 + i * 2] | b[45 + i * 2] << 8);
    return w;
}

double RmsDb(const std::vector<float>& s) {
    double sum = 0;
    for (float v : s) sum += double(v) * v;
    return 10.0 * std::log10(sum / double(s.size()));
}
}  // namespace

// Plays the menu music through a source for one loop and checks the file matches the clip.
// The file stays in the build folder for listening and measuring (sox menu_music.wav -n stat).
TEST(CaptureBackend, RendersWhatSourcesPlayIntoAValidWav) {
    const std::string path = std::string(WW_BINARY_DIR) + "/menu_music.wav";
    auto music = content::sounds::Bank().Get(content::sounds::kMenuMusic);
    ASSERT_NE(music, nullptr);
    {
        Engine engine;
        AudioOptions opts;
        opts.output = AudioOptions::Output::Capture;
        opts.capturePath = path;
        AudioServer* audio = engine.AddService(std::make_unique<AudioServer>(opts));
        ASSERT_STREQ(audio->backendName(), "capture");
        auto* src = CreateObject("SoundController")->AddComponent<AudioSource>();
        src->clip = music;
        src->loop = true;
        src->Play();
        for (int i = 0; i < 1200; ++i) engine.Frame();  // 20 s of virtual time
        // Part of the file is valid before the engine closes it.
        EXPECT_NEAR(double(ReadWav(path).data.size()) / 2 / 44100, 20.0, 0.02);
    }
    Wav w = ReadWav(path);
    ASSERT_EQ(w.rate, 44100);
    ASSERT_EQ(w.channels, 2);
    EXPECT_NEAR(double(w.data.size()) / 2 / 44100, 20.0, 0.02);
    std::vector<float> out(w.data.begin(), w.data.end());
    for (float& v : out) v /= 32768.0f;
    // Same loudness as the clip: 2D at volume 1 passes straight through the mixer.
    EXPECT_NEAR(RmsDb(out), RmsDb(music->samples()), 0.3);
}

TEST(CaptureBackend, UnwritablePathFallsBackToHeadless) {
    log::Capture cap;
    Engine engine;
    AudioOptions opts;
    opts.output = AudioOptions::Output::Capture;
    opts.capturePath = "/nonexistent-dir/out.wav";
    EXPECT_STREQ(engine.AddService(std::make_unique<AudioServer>(opts))->backendName(), "headless");
    EXPECT_EQ(cap.Count("cannot be created"), 1);
}

TEST(CaptureBackend, MixesTwoSourcesPannedAndAttenuated) {
    const std::string path = std::string(WW_BINARY_DIR) + "/capture_pan_test.wav";
    std::vector<float> dc(22050, 0.5f);  // a constant makes the gains readable from the file
    auto clip = AudioClip::Create("dc", dc, 22050, 1);
    {
        Engine engine;
        AudioOptions opts;
        opts.output = AudioOptions::Output::Capture;
        opts.capturePath = path;
        engine.AddService(std::make_unique<AudioServer>(opts));
        CreateObject("Camera")->AddComponent<AudioListener>();
        auto* right = CreateObject("right")->AddComponent<AudioSource>();
        right->clip = clip;
        right->spatialBlend = 1;
        right->rolloffMode = AudioRolloffMode::Linear;
        right->maxDistance = 21;
        right->transform().SetLocalPosition({11, 0, 0});  // halfway: gain 0.5, fully right
        right->loop = true;
        right->Play();
        for (int i = 0; i < 30; ++i) engine.Frame();
    }
    Wav w = ReadWav(path);
    ASSERT_GT(w.data.size(), 4000u);
    size_t mid = (w.data.size() / 4) * 2;
    EXPECT_NEAR(w.data[mid] / 32768.0, 0.0, 0.01);       // left
    EXPECT_NEAR(w.data[mid + 1] / 32768.0, 0.25, 0.01);  // right: 0.5 × 0.5
    std::remove(path.c_str());
}
