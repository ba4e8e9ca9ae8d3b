/*
 * Tests AudioSource and AudioServer on the headless backend, which produces no sound but keeps a
 * table of live voices and a log of play, one-shot and stop events. The tests act on a source,
 * step the engine by whole frames, and then compare the source's own state with the voice
 * parameters and the log. Time passes only through those frames, 60 to the second, so expected
 * positions are frame counts divided by 60. Gain, direction and pitch are read after a frame has
 * carried the source's settings to its voice.
 */
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;

namespace {

// Builds a sine at half amplitude with seconds times rate samples, so 0.1 s at 8000 gives 800. The
// tests rely on the clip's length and identity, not on its waveform.
AudioClipPtr Tone(const std::string& name, float seconds, int rate = 8000) {
    std::vector<float> s(size_t(seconds * float(rate)));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.5f * std::sin(float(i) * 0.3f);
    return AudioClip::Create(name, std::move(s), rate, 1);
}

// Member order matters: audio is created from engine, and headless is bound through audio, so each
// initializer needs the one above it.
struct AudioFixture : ::testing::Test {
    Engine engine;
    AudioServer* audio = engine.AddService(std::make_unique<AudioServer>(AudioOptions{}));
    HeadlessAudio& headless = *audio->headless();

    AudioSource* MakeSource(const std::string& name, AudioClipPtr clip = nullptr) {
        auto* s = CreateObject(name)->AddComponent<AudioSource>();
        // The clip is set after the component is added, so the source has nothing to start on its
        // own and stays silent until a test plays it.
        s->clip = std::move(clip);
        return s;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine.Frame();
    }
    // Finds a voice by clip identity and returns null once it has ended. The pointer refers into
    // the backend's table, so look it up again after running frames.
    const HeadlessAudio::Voice* VoiceOf(const AudioClipPtr& clip) {
        for (auto& [id, v] : headless.voices())
            if (v.clip == clip) return &v;
        return nullptr;
    }
};

}  // namespace

TEST_F(AudioFixture, PlayOneShotAndStopAreLoggedAndKeepState) {
    auto music = Tone("music", 2.0f), click = Tone("click", 0.1f);
    AudioSource* src = MakeSource("SoundController", music);
    src->volume = 0.8f;
    src->loop = true;
    src->Play();
    src->PlayOneShot(click, 0.5f);
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(src->clip, music);  // a one-shot leaves the source's clip alone
    // The exact size also shows that creating the source logged nothing.
    ASSERT_EQ(HeadlessAudio::Log().size(), 2u);
    const AudioEvent& play = HeadlessAudio::Log()[0];
    EXPECT_EQ(play.clipName, "music");
    EXPECT_EQ(play.kind, AudioEvent::Kind::Play);
    EXPECT_FLOAT_EQ(play.volume, 0.8f);
    EXPECT_EQ(play.objectName, "SoundController");
    EXPECT_EQ(HeadlessAudio::Log()[1].kind, AudioEvent::Kind::OneShot);
    // A one-shot's scale multiplies the source volume: 0.8 * 0.5 = 0.4.
    EXPECT_FLOAT_EQ(HeadlessAudio::Log()[1].volume, 0.4f);
    EXPECT_EQ(audio->voiceCount(), 2u);

    Frames(12);  // 0.2 s: the click has ended, the music goes on
    EXPECT_EQ(VoiceOf(click), nullptr);
    const HeadlessAudio::Voice* v = VoiceOf(music);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->params.loop);
    EXPECT_FLOAT_EQ(v->params.gain, 0.8f);
    // The tolerance of 0.02 s is a little more than one frame, 1/60 s.
    EXPECT_NEAR(src->time(), 0.2f, 0.02f);

    src->mute = true;
    src->pitch = 1.5f;
    Frames(1);
    EXPECT_FLOAT_EQ(VoiceOf(music)->params.gain, 0.0f);  // muted still plays, silently
    EXPECT_FLOAT_EQ(VoiceOf(music)->params.pitch, 1.5f);
    EXPECT_TRUE(src->isPlaying());

    // Two more seconds on top of the 0.2 s already played pass the end of the 2.0 s clip, even
    // before the raised pitch is counted.
    Frames(120);  // a loop wraps instead of ending
    EXPECT_TRUE(src->isPlaying());
    EXPECT_LT(src->time(), 2.0f);

    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    EXPECT_EQ(audio->voiceCount(), 0u);
    EXPECT_EQ(audio->Count("music", AudioEvent::Kind::Stop), 1);
}

TEST_F(AudioFixture, NonLoopingClipEndsAndPlayRestartsFromTheStart) {
    auto jingle = Tone("jingle", 0.5f);
    AudioSource* src = MakeSource("s", jingle);
    src->Play();
    Frames(15);
    EXPECT_TRUE(src->isPlaying());
    src->Pause();
    // One second of pause is longer than the whole 0.5 s clip, so a position that kept running
    // would show.
    Frames(60);
    EXPECT_TRUE(src->isPaused());
    EXPECT_NEAR(src->time(), 0.25f, 0.02f);  // paused time does not run
    src->UnPause();
    // 20 frames are 0.33 s, which added to the 0.25 s played before the pause pass the clip's 0.5
    // s. At the end the position returns to zero.
    Frames(20);
    EXPECT_FALSE(src->isPlaying());
    EXPECT_FLOAT_EQ(src->time(), 0.0f);
    EXPECT_EQ(audio->voiceCount(), 0u);

    src->Play();
    src->Play();  // replaces, never stacks
    EXPECT_EQ(audio->voiceCount(), 1u);
    // One Play from the start of the test and two from here; UnPause adds no entry.
    EXPECT_EQ(audio->Count("jingle", AudioEvent::Kind::Play), 3);

    // Swapping the clip stops the old one ("play if silent" then starts the new one).
    auto other = Tone("other", 0.5f);
    src->clip = other;
    // The source reports silence as soon as the clip is swapped, and the old voice is checked a
    // frame later.
    EXPECT_FALSE(src->isPlaying());
    Frames(1);
    EXPECT_EQ(audio->voiceCount(), 0u);
    src->Play();
    EXPECT_EQ(VoiceOf(other)->clip, other);
}

TEST_F(AudioFixture, LifecycleSilencesWithoutStopEntriesAndCopiesStartSilent) {
    auto loopClip = Tone("engine", 1.0f);
    AudioSource* src = MakeSource("car");
    src->loop = true;
    src->clip = loopClip;
    src->gameObject().SetActive(false);
    src->gameObject().SetActive(true);  // enabling with playOnAwake starts the clip
    EXPECT_TRUE(src->isPlaying());
    EXPECT_EQ(audio->Count("engine", AudioEvent::Kind::Play), 1);

    GameObject* copy = Instantiate(src->gameObject());
    AudioSource* copied = copy->GetComponent<AudioSource>();
    EXPECT_TRUE(copied->isPlaying());  // its own playOnAwake, not the original's voice
    EXPECT_EQ(audio->voiceCount(), 2u);

    src->gameObject().SetActive(false);
    EXPECT_FALSE(src->isPlaying());
    // The remaining voice belongs to the copy, which deactivating the original must not touch.
    EXPECT_EQ(audio->voiceCount(), 1u);
    log::Capture cap;
    src->Play();  // an inactive source cannot play
    EXPECT_FALSE(src->isPlaying());
    Destroy(copy);
    // Frames are run so that the destruction takes effect before the voices are counted.
    Frames(2);
    EXPECT_EQ(audio->voiceCount(), 0u);
    // Deactivating and destroying end the voices without a Stop entry, so the log's stops stand
    // for explicit Stop calls.
    EXPECT_EQ(audio->Count("engine", AudioEvent::Kind::Stop), 0);
    EXPECT_TRUE(headless.voices().empty());
}

TEST_F(AudioFixture, SpatialGainDirectionAndDoppler) {
    GameObject* ears = CreateObject("Camera");
    ears->AddComponent<AudioListener>();
    GameObject* other = CreateObject("OtherCamera");
    other->AddComponent<AudioListener>();
    other->transform.SetLocalPosition({1000, 0, 0});
    // With two listeners in the scene, the query decides which one hears. The other sits 1000
    // units away, where distance gains would come out differently.
    audio->SetActiveCameraQuery([ears] { return ears; });
    EXPECT_EQ(audio->CurrentListener(), ears->GetComponent<AudioListener>());

    struct Case {
        const char* what;
        float blend;
        AudioRolloffMode mode;
        Vec3 at;
        float gain;
    };
    // With distances 1 to 50, linear gain is (50 - d) / 49, so 25.5 gives 0.5. Logarithmic gain is
    // min / d, so 2 gives 0.5, capped at 1 inside min. A blend of 0.5 mixes full 2D gain with the
    // silent 3D gain at 80, giving 0.5.
    const Case cases[] = {
        {"2D ignores distance", 0.0f, AudioRolloffMode::Linear, {0, 0, 30}, 1.0f},
        {"linear halfway", 1.0f, AudioRolloffMode::Linear, {0, 0, 25.5f}, 0.5f},
        {"linear past max is silent", 1.0f, AudioRolloffMode::Linear, {0, 0, 80}, 0.0f},
        {"custom fades like linear", 1.0f, AudioRolloffMode::Custom, {0, 0, 25.5f}, 0.5f},
        {"log at twice min", 1.0f, AudioRolloffMode::Logarithmic, {0, 0, 2}, 0.5f},
        {"log inside min is full", 1.0f, AudioRolloffMode::Logarithmic, {0, 0, 0.5f}, 1.0f},
        {"half blend", 0.5f, AudioRolloffMode::Linear, {0, 0, 80}, 0.5f},
    };
    for (const Case& c : cases) {
        // A new clip per case lets VoiceOf pick out this case's voice, since the looping sources
        // of earlier cases are still playing.
        auto clip = Tone(c.what, 1.0f);
        AudioSource* s = MakeSource(c.what, clip);
        s->loop = true;
        s->spatialBlend = c.blend;
        s->rolloffMode = c.mode;
        s->minDistance = 1;
        s->maxDistance = 50;
        s->transform().SetLocalPosition(c.at);
        s->Play();
        Frames(1);
        EXPECT_NEAR(VoiceOf(clip)->params.gain, c.gain, 1e-3f) << c.what;
        if (c.blend == 0) {
            EXPECT_EQ(VoiceOf(clip)->params.direction, Vec3(0)) << c.what;
        }
    }

    // A source on the listener's right is heard on the right, after the listener turns too.
    auto side = Tone("side", 1.0f);
    AudioSource* s = MakeSource("side", side);
    s->loop = true;
    s->spatialBlend = 1;
    s->transform().SetLocalPosition({5, 0, 0});
    s->Play();
    Frames(1);
    EXPECT_GT(VoiceOf(side)->params.direction.x, 0.99f);
    // Direction is relative to the listener, so half a turn about y moves the unmoved source from
    // right to left.
    ears->transform.SetEulerAngles({0, 180, 0});
    Frames(1);
    EXPECT_LT(VoiceOf(side)->params.direction.x, -0.99f);

    // Approaching raises the pitch; the doppler level scales it; level 0 turns it off.
    s->transform().SetLocalPosition({0, 0, 40});
    s->maxDistance = 500;
    // Absorbs the jump to the new place, so that it is not measured as speed in the first doppler
    // reading.
    Frames(1);
    auto pitchWhileMoving = [&](float level) {
        s->dopplerLevel = level;
        s->transform().SetLocalPosition(s->transform().localPosition() - Vec3(0, 0, 0.5f));  // 30 m/s towards the listener
        Frames(1);
        return VoiceOf(side)->params.pitch;
    };
    // The initializers run left to right, so the source steps closer three times, from 40 to 38.5.
    // The speed is the same each time and only the doppler level differs.
    float p1 = pitchWhileMoving(1), p5 = pitchWhileMoving(5), p0 = pitchWhileMoving(0);
    EXPECT_GT(p1, 1.05f);
    EXPECT_GT(p5, p1);
    EXPECT_FLOAT_EQ(p0, 1.0f);
}

TEST(AudioServerSetup, SourcesWorkWithoutAServerAndInstallIsIdempotent) {
    Engine engine;
    // No server has been added to this engine yet, so the source has to keep its playing state by
    // itself.
    auto* src = CreateObject("s")->AddComponent<AudioSource>();
    src->clip = Tone("c", 0.1f);
    src->Play();
    EXPECT_TRUE(src->isPlaying());  // state is kept even when nothing can sound
    src->Stop();
    AudioServer* a = engine.AddService(std::make_unique<AudioServer>(AudioOptions{}));
    EXPECT_EQ(engine.FindService<AudioServer>(), a);
    EXPECT_STREQ(a->backendName(), "headless");
}
