// OpenAL Soft reads ALSOFT_DRIVERS when first used, so this binary picks the "null" output: it
// opens without a sound card and mixes in real time, which exercises the real backend anywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {
const bool kNullDriver = [] { return setenv("ALSOFT_DRIVERS", "null", 1) == 0; }();

AudioClipPtr Noise(const std::string& name, float seconds, int channels) {
    std::vector<float> s(size_t(seconds * 22050) * size_t(channels));
    uint32_t x = 1;
    for (float& v : s) {
        x = x * 1664525u + 1013904223u;
        v = float(int32_t(x)) / 2147483648.0f * 0.5f;
    }
    return AudioClip::Create(name, std::move(s), 22050, channels);
}
}  // namespace

TEST(OpenALBackend, MissingDeviceFallsBackToHeadlessWithOneLogLine) {
    ASSERT_TRUE(kNullDriver);
    log::Capture cap;
    Engine engine;
    AudioOptions opts;
    opts.output = AudioOptions::Output::Device;
    opts.deviceName = "wrenchway-no-such-device";
    AudioServer* audio = engine.AddService(std::make_unique<AudioServer>(opts));
    EXPECT_STREQ(audio->backendName(), "headless");
    EXPECT_EQ(cap.Lines().size(), 1u);
    EXPECT_EQ(cap.Count("playing without sound"), 1);

    auto* src = CreateObject("s")->AddComponent<AudioSource>();
    src->clip = Noise("n", 0.2f, 1);
    src->Play();  // the game goes on as if it had sound
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(audio->Count("n", AudioEvent::Kind::Play), 1);
}

TEST(OpenALBackend, PlaysLoopsOneShotsAndStereoThroughTheDevice) {
    ASSERT_TRUE(kNullDriver);
    Engine engine;
    AudioOptions opts;
    opts.output = AudioOptions::Output::Device;
    AudioServer* audio = engine.AddService(std::make_unique<AudioServer>(opts));
    if (std::string(audio->backendName()) != "openal") GTEST_SKIP() << "OpenAL null output unavailable";

    auto loopClip = Noise("engine", 0.5f, 1), music = Noise("music", 0.5f, 2), shot = Noise("shot", 0.05f, 1);
    auto* car = CreateObject("car")->AddComponent<AudioSource>();
    car->clip = loopClip;
    car->loop = true;
    car->spatialBlend = 1;
    car->transform().localPosition = {3, 0, 4};
    car->Play();
    auto* ui = CreateObject("ui")->AddComponent<AudioSource>();
    ui->clip = music;
    ui->Play();
    // More one-shots than the device has sources: the oldest one-shots give way, loops stay.
    for (int i = 0; i < 100; ++i) ui->PlayOneShot(shot, 0.5f);
    engine.Frame();
    EXPECT_TRUE(car->isPlaying());
    EXPECT_TRUE(ui->isPlaying());
    EXPECT_LE(audio->voiceCount(), 64u);
    car->pitch = 2.0f;
    car->SetTime(0.25f);
    for (int i = 0; i < 10; ++i) engine.Frame();
    EXPECT_TRUE(car->isPlaying());

    // The short clips end on the device's own clock.
    for (int i = 0; i < 100 && ui->isPlaying(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        engine.Frame();
    }
    EXPECT_FALSE(ui->isPlaying());
    EXPECT_TRUE(car->isPlaying());
    car->Stop();
    EXPECT_EQ(audio->voiceCount(), 0u);
}
