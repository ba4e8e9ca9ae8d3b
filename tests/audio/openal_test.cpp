// OpenAL Soft reads ALSOFT_DRIVERS when first used, so this binary picks the "null" output: it
// opens without a sound card and mixes in real time, which exercises the real backend anywhere.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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
    car->transform().SetLocalPosition({3, 0, 4});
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

namespace {
// Resident kilobytes of this process's mappings of `file`.
long ResidentKb(const std::filesystem::path& file) {
    std::ifstream smaps("/proc/self/smaps");
    long kb = 0;
    bool ours = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find('-') < line.find(' '))  // a mapping's first line: "from-to perms ... path"
            ours = line.find(file.native()) != std::string::npos;
        else if (ours && line.rfind("Rss:", 0) == 0)
            kb += std::stol(line.substr(4));
    }
    return kb;
}
}  // namespace

// A clip that is a view of a file: once the device holds its copy, the clip's pages leave this
// process's memory, and the clip still reads the same samples.
TEST(OpenALBackend, AClipOfAMappedFileLetsItsPagesGoOnceUploaded) {
    ASSERT_TRUE(kNullDriver);
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("ww-mapped-clip-" + std::to_string(::getpid()) + ".bin");
    std::vector<int16_t> samples(22 * 2048);  // whole pages
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(i * 7919 % 65536 - 32768);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()), std::streamsize(samples.size() * sizeof(int16_t)));
    std::string why;
    auto mapped = MappedFile::Open(file, why);
    ASSERT_TRUE(mapped) << why;
    std::filesystem::remove(file);  // the mapping keeps it
    const auto* first = reinterpret_cast<const int16_t*>(mapped->bytes().data());
    auto clip = AudioClip::View("mapped", mapped, {first, samples.size()}, 22050, 1);
    EXPECT_FALSE(clip->ready());
    EXPECT_TRUE(std::ranges::equal(clip->pcm(), samples));
    EXPECT_GE(ResidentKb(file), 80);  // all of it was read

    Engine engine;
    AudioOptions opts;
    opts.output = AudioOptions::Output::Device;
    AudioServer* audio = engine.AddService(std::make_unique<AudioServer>(opts));
    if (std::string(audio->backendName()) != "openal") GTEST_SKIP() << "OpenAL null output unavailable";
    auto* src = CreateObject("s")->AddComponent<AudioSource>();
    src->clip = clip;
    src->loop = true;
    src->Play();
    engine.Frame();
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(ResidentKb(file), 0);
    EXPECT_TRUE(std::ranges::equal(clip->pcm(), samples));  // read back from the file
}
