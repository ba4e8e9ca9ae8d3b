#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "content/sounds/sound_bank.h"
#include "engine/core/log.h"

using namespace content::sounds;

namespace {
double Db(double x) { return 20.0 * std::log10(std::max(x, 1e-12)); }

// Every channel's step from the last frame to the first, against the steps inside the clip:
// a seamless loop's seam is no bigger than its 99.9th-percentile step.
void ExpectSeamless(const engine::AudioClip& c) {
    const auto& s = c.samples();
    int ch = c.channels();
    int64_t n = c.frames();
    for (int k = 0; k < ch; ++k) {
        std::vector<float> steps;
        steps.reserve(size_t(n));
        for (int64_t i = 1; i < n; ++i) steps.push_back(std::fabs(s[size_t(i * ch + k)] - s[size_t((i - 1) * ch + k)]));
        std::nth_element(steps.begin(), steps.begin() + long(steps.size() * 999 / 1000), steps.end());
        float p999 = steps[steps.size() * 999 / 1000];
        float seam = std::fabs(s[size_t(k)] - s[size_t((n - 1) * ch + k)]);
        EXPECT_LE(seam, std::max(p999, 1e-3f)) << c.name() << " channel " << k;
    }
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
        double sum = 0;
        float peak = 0;
        int pinned = 0;
        for (float v : clip->samples()) {
            ASSERT_TRUE(std::isfinite(v));
            sum += double(v) * v;
            peak = std::max(peak, std::fabs(v));
            pinned += std::fabs(v) > 0.99f;
        }
        double rms = std::sqrt(sum / double(clip->samples().size()));
        EXPECT_GT(Db(rms), -30.0);  // clearly audible
        EXPECT_LT(peak, 0.99f);     // and never at full scale
        EXPECT_GT(peak, 0.3f);
        EXPECT_EQ(pinned, 0);
        if (info.loop) {
            ExpectSeamless(*clip);
        } else {
            // One-shots start and end at rest, so they never click.
            EXPECT_LT(std::fabs(clip->samples().front()), 0.02f);
            EXPECT_LT(std::fabs(clip->samples().back()), 0.02f);
        }
    }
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
