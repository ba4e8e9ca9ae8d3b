#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "content/sounds/sound_bank.h"
#include "engine/core/log.h"

using namespace content::sounds;

namespace {
double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

float Percentile(std::vector<float> v, double q) {
    auto at = v.begin() + long(double(v.size() - 1) * q);
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

// A click at the loop point shows as a step (first difference) or a kink (second difference)
// larger than almost any inside the clip; a seamless loop's join looks like any other sample.
::testing::AssertionResult Seamless(const engine::AudioClip& c) {
    const auto& s = c.samples();
    const int ch = c.channels();
    const int64_t n = c.frames();
    for (int k = 0; k < ch; ++k) {
        auto at = [&](int64_t i) { return s[size_t((((i % n) + n) % n) * ch + k)]; };
        std::vector<float> d1, d2;
        for (int64_t i = 2; i < n; ++i) {
            d1.push_back(std::fabs(at(i) - at(i - 1)));
            d2.push_back(std::fabs(at(i) - 2 * at(i - 1) + at(i - 2)));
        }
        float step = std::fabs(at(0) - at(-1));
        float kink = std::max(std::fabs(at(0) - 2 * at(-1) + at(-2)), std::fabs(at(1) - 2 * at(0) + at(-1)));
        float stepLimit = Percentile(d1, 0.999), kinkLimit = Percentile(d2, 0.999);
        if (step > stepLimit || kink > kinkLimit)
            return ::testing::AssertionFailure() << c.name() << " channel " << k << ": step " << step << " (limit "
                                                 << stepLimit << "), kink " << kink << " (limit " << kinkLimit << ")";
    }
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST(SoundBank, EveryListedClipIsBuiltAudibleUnclippedAndLoopsSeamlessly) {
    const engine::SoundBank& bank = Bank();
    EXPECT_EQ(bank.size(), Catalogue().size());
    for (const ClipInfo& info : Catalogue()) {
        SCOPED_TRACE(info.name);
        auto clip = bank.Get(info.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name(), info.name);
        EXPECT_NEAR(clip->length(), info.seconds, 0.06f);
        double sum = 0, mean = 0;
        float peak = 0;
        int pinned = 0;
        for (float v : clip->samples()) {
            ASSERT_TRUE(std::isfinite(v));
            mean += v;
            sum += double(v) * v;
            peak = std::max(peak, std::fabs(v));
            pinned += std::fabs(v) > 0.99f;
        }
        double rms = std::sqrt(sum / double(clip->samples().size()));
        EXPECT_GT(Db(rms), -30.0);  // clearly audible
        EXPECT_LT(peak, 0.99f);     // and never at full scale
        EXPECT_GT(peak, 0.3f);
        EXPECT_EQ(pinned, 0);
        EXPECT_LT(std::fabs(mean / double(clip->samples().size())), 0.01);  // no DC offset eating headroom
        if (info.loop) {
            EXPECT_TRUE(Seamless(*clip));
        } else {
            // One-shots start and end at rest, so they never click.
            EXPECT_LT(std::fabs(clip->samples().front()), 0.02f);
            EXPECT_LT(std::fabs(clip->samples().back()), 0.02f);
        }
    }
}

TEST(SoundBank, SeamCheckCatchesALoopCutShort) {
    auto idle = Bank().Get(kEngineIdle);
    const std::vector<float> whole = idle->samples();
    std::vector<float> cut(whole.begin(), whole.end() - 333);
    auto broken = engine::AudioClip::Create("cut", std::move(cut), idle->sampleRate(), 1);
    EXPECT_FALSE(Seamless(*broken));
}

TEST(SoundBank, BuildsIdenticallyEveryTimeAndReportsMissingNamesOnce) {
    engine::SoundBank again = BuildSoundBank();
    for (const ClipInfo& info : Catalogue()) {
        auto a = Bank().Get(info.name), b = again.Get(info.name);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->samples(), b->samples()) << info.name;
        EXPECT_EQ(a->sampleRate(), b->sampleRate());
        EXPECT_EQ(a->channels(), b->channels());
    }
    engine::log::Capture cap;
    EXPECT_EQ(again.Get("no_such_clip"), nullptr);
    EXPECT_EQ(again.Get("no_such_clip"), nullptr);
    EXPECT_EQ(cap.Count("no_such_clip"), 1);
}

TEST(SoundBank, EngineLayersAndMusicHaveTheirExpectedShape) {
    // Music loops are long stereo pieces; engine layers are mono loops of whole firing cycles.
    for (const char* name : {kMenuMusic, kIngameMusic}) {
        auto m = Bank().Get(name);
        EXPECT_EQ(m->channels(), 2) << name;
        EXPECT_GE(m->length(), 16.0f) << name;
    }
    for (const char* name : {kEngineIdle, kEngineLow, kEngineHigh}) EXPECT_EQ(Bank().Get(name)->channels(), 1) << name;
}

// The cache gives back exactly the synthesized bank; a damaged cache is logged and replaced.
TEST(SoundBank, CacheRoundTripsExactlyAndADamagedFileIsRebuilt) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ww-sound-cache-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::filesystem::path file = dir / "wrenchway" / "sound_bank-test.bin";
    auto same = [](const engine::SoundBank& b) {
        for (const ClipInfo& info : Catalogue()) {
            auto a = Bank().Get(info.name), c = b.Get(info.name);
            if (!a || !c || !std::ranges::equal(a->pcm(), c->pcm()) || a->sampleRate() != c->sampleRate() || a->channels() != c->channels())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(same(LoadOrBuildSoundBank(file)));  // synthesized, then written
    ASSERT_TRUE(std::filesystem::exists(file));
    {
        engine::log::Capture cap;
        EXPECT_TRUE(same(LoadOrBuildSoundBank(file)));
        EXPECT_TRUE(cap.Contains("read from"));
    }
    std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    {
        engine::log::Capture cap;
        EXPECT_TRUE(same(LoadOrBuildSoundBank(file)));
        EXPECT_TRUE(cap.Contains("damaged"));
    }
    EXPECT_TRUE(same(LoadOrBuildSoundBank(file)));  // written again, whole
    std::filesystem::remove_all(dir);
}

// A clip made later is made once, by whichever thread asks first; the others wait for it and get
// the same samples, so a player starting it before the worker is done simply waits.
TEST(AudioClip, MadeLaterOnceWhoeverAsksAndTheOthersWait) {
    std::atomic<int> makes{0};
    auto clip = engine::AudioClip::Later(
        "slow",
        [&] {
            ++makes;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return std::vector<int16_t>(22050 * 2 + 1, 7);  // a stray half frame is dropped
        },
        22050, 2);
    EXPECT_FALSE(clip->ready());
    std::thread worker([&] { clip->Prepare(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FLOAT_EQ(clip->length(), 1.0f);  // waits for the worker
    worker.join();
    EXPECT_TRUE(clip->ready());
    EXPECT_EQ(makes.load(), 1);
    EXPECT_EQ(clip->pcm().size(), size_t(22050 * 2));

    // A clip that knows its length answers without making its samples, and keeps to it.
    for (const size_t made : {size_t(10), size_t(30)}) {
        makes = 0;
        auto known = engine::AudioClip::Later("kept", [&] {
            ++makes;
            return std::vector<int16_t>(made, 5);
        }, 10, 2, 10);
        EXPECT_FLOAT_EQ(known->length(), 1.0f);
        EXPECT_EQ(makes.load(), 0);
        EXPECT_EQ(known->pcm().size(), size_t(20)) << made;
        EXPECT_EQ(known->pcm().back(), made >= 20 ? 5 : 0) << made;  // padded with silence
    }
}

// The music loops are left to be made when first needed; what they become is what the whole bank
// made at once holds, whether synthesized or read from the cache.
TEST(SoundBank, MusicLoopsAreMadeWhenFirstNeeded) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ww-sound-later-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::filesystem::path file = dir / "sound_bank-test.bin";
    for (int pass = 0; pass < 2; ++pass) {  // synthesized and written, then read back
        engine::SoundBank bank = LoadOrBuildSoundBank(file);
        for (const char* name : {kIngameMusic, kMenuMusic}) {
            auto clip = bank.Get(name);
            ASSERT_TRUE(clip);
            if (pass == 1) {
                EXPECT_FALSE(clip->ready()) << name;
            }
            EXPECT_TRUE(std::ranges::equal(clip->pcm(), Bank().Get(name)->pcm())) << name;
        }
    }
    std::filesystem::remove_all(dir);
}

// Read from the cache, every clip knows its length at once and reads its samples only when asked,
// the same samples as synthesized.
TEST(SoundBank, OnDemandClipsReadTheirSamplesWhenAsked) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ww-sound-demand-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const std::filesystem::path file = dir / "sound_bank-test.bin";
    const engine::SoundBank whole = LoadOrBuildSoundBank(file);  // synthesized, then written
    const engine::SoundBank lazy = LoadOrBuildSoundBank(file);
    for (const ClipInfo& c : Catalogue()) {
        auto clip = lazy.Get(c.name);
        ASSERT_TRUE(clip) << c.name;
        EXPECT_EQ(clip->length(), whole.Get(c.name)->length()) << c.name;
        EXPECT_FALSE(clip->ready()) << c.name;
        EXPECT_TRUE(std::ranges::equal(clip->pcm(), whole.Get(c.name)->pcm())) << c.name;
    }
    std::filesystem::remove_all(dir);
}

// The process's bank reads its samples ahead on the worker only for an output that plays them;
// otherwise they stay on disk until asked for. Each case runs in a fresh process (one bank each).
TEST(SoundBank, SamplesAreReadAheadOnlyForAnOutputThatPlaysThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ww-sound-ahead-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    LoadOrBuildSoundBank(SoundCacheFile());  // the cache the process's bank reads
    auto readAhead = [](bool plays) {
        SoundOutputOpened(plays);
        const engine::SoundBank& bank = Bank();
        auto allReady = [&] {
            for (const ClipInfo& c : Catalogue())
                if (c.name != std::string(kIngameMusic) && !bank.Get(c.name)->ready()) return false;
            return true;
        };
        for (int i = 0; i < (plays ? 500 : 30) && !allReady(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const bool noneReady = std::none_of(Catalogue().begin(), Catalogue().end(),
                                            [&](const ClipInfo& c) { return bank.Get(c.name)->ready(); });
        std::_Exit(plays ? (allReady() ? 0 : 1) : (noneReady ? 0 : 2));
    };
    EXPECT_EXIT(readAhead(true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(readAhead(false), ::testing::ExitedWithCode(0), "");
    std::filesystem::remove_all(dir);
}
