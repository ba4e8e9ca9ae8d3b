/*
 * Checks when the sound controller plays, what it plays and in which way. Music and jingles
 * replace the clip on the audio source, while effects and voices are one-shots on top of it; the
 * audio server's log tells the two kinds apart. The controller is built by hand with a known clip
 * in each slot, so that a test can recognise a sound by its name. The switches come from the
 * preferences, where 0 means on, and a test sets them before it calls the controller.
 */
#include <functional>
#include <set>

#include "game/core/constants.h"
#include "game/core/sound_controller.h"
#include "spine_fixture.h"

using namespace game;

using engine::AudioClip;

namespace {
// A silent clip of 441 samples at 44100 a second, which is 10 ms. Tests go by its name, not its
// content.
engine::AudioClipPtr Clip(const std::string& name) { return AudioClip::Create(name, std::vector<float>(441, 0.0f), 44100); }

class SoundControllerTest : public SpineTest {
protected:
    SoundControllerTest() {
        auto* obj = engine::CreateObject("SoundController");
        source = obj->AddComponent<engine::AudioSource>();
        // Nothing may sound on its own, or the log would hold plays that no test asked for.
        source->playOnAwake = false;
        // The clips last 10 ms, so without looping the source would fall silent between the frames
        // of a test.
        source->loop = true;
        sc = obj->AddComponent<SoundController>();
        sc->menu_music_clip = Clip("menu");
        sc->ingame_music_clip = Clip("ingame");
        sc->btn_sound_clip = Clip("click");
        sc->level_complete = Clip("complete");
        sc->game_over = Clip("gameover");
        sc->greenRing = Clip("ring");
        sc->carCrash = Clip("crash");
        sc->starsCollect = Clip("star");
        sc->GreetingSoundsList = {Clip("greet1"), Clip("greet2"), Clip("greet3")};
        // One entry makes the random pick certain, so tests can name the clip they expect.
        sc->CrashSoundsList = {Clip("voice1")};
        sc->TrafficSoundsList = {Clip("horn1"), Clip("horn2"), Clip("horn3")};
        // The controller gets its first frame with all clips in place. Clearing the log afterwards
        // lets the counts start from zero.
        eng.Frame();
        audio->ClearLog();
    }
    engine::AudioSource* source = nullptr;
    SoundController* sc = nullptr;
};
}  // namespace

// Each operation listens to its own switch only: jingles count as music, voices as sound.
TEST_F(SoundControllerTest, EachOperationObeysItsOwnSwitch) {
    struct Op {
        const char* name;  // called by name, as buttons and scheduled calls do
        const char* clip;
        bool music;  // true: played on the source, obeys music; false: one-shot, obeys sound
    } ops[] = {
        {"MenuMusicPlay", "menu", true},
        {"IngameMusicPlay", "ingame", true},
        {"LevelCompleteSound", "complete", true},
        {"GameOverSound", "gameover", true},
        {"ButtonSoundPlay", "click", false},
        {"StarsSoundPlay", "star", false},
        {"GreenRingSoundPlay", "ring", false},
        {"CarCrashSoundPlay", "crash", false},
        {"CrashSound", "voice1", false},
    };
    // In order: both on, sound off, music off, both off. The last uses 2 to show that any value
    // but 0 counts as off here too.
    struct Switches {
        int sound, music;
    } settings[] = {{0, 0}, {1, 0}, {0, 1}, {2, 2}};
    for (const auto& sw : settings) {
        Constants::setSound(sw.sound);
        Constants::setMusic(sw.music);
        for (const auto& op : ops) {
            audio->ClearLog();
            // The call must find the method by name and return true even when the switch then
            // keeps it silent.
            ASSERT_TRUE(sc->CallMethod(op.name)) << op.name;
            bool expected = op.music ? sw.music == 0 : sw.sound == 0;
            int played = op.music ? Plays(op.clip) : OneShots(op.clip);
            EXPECT_EQ(played, expected ? 1 : 0) << op.name << " sound=" << sw.sound << " music=" << sw.music;
            // The whole log is counted as well, so an operation that played a second clip, or its
            // own clip in the wrong way, would fail.
            EXPECT_EQ(audio->Log().size(), expected ? 1u : 0u) << op.name;
        }
    }
}

// The two switches are set apart here: the jingle follows the music switch and takes over the
// source, while the click follows the sound switch and stays out.
TEST_F(SoundControllerTest, SoundOffMusicOnPlaysJingleButNoClick) {
    Constants::setSound(1);
    sc->LevelCompleteSound();
    sc->ButtonSoundPlay();
    EXPECT_EQ(Plays("complete"), 1);
    EXPECT_EQ(OneShots("click"), 0);
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->clip->name(), "complete");
}

TEST_F(SoundControllerTest, MusicOffSoundOnPlaysVoicesButNoMusicOrJingle) {
    sc->MenuMusicPlay();
    Constants::setMusic(1);
    sc->IngameMusicPlay();
    sc->GameOverSound();
    sc->GreetingSound();
    sc->CrashSound();
    // The greeting is picked at random from three clips, so it is the sum of their counts that
    // must be 1.
    EXPECT_EQ(Plays("ingame") + Plays("gameover"), 0);
    EXPECT_EQ(OneShots("voice1"), 1);
    EXPECT_EQ(OneShots("greet1") + OneShots("greet2") + OneShots("greet3"), 1);
    EXPECT_EQ(source->clip->name(), "menu");  // untouched by the refused music calls

    // Switching music off through the options screen silences the source at once...
    sc->StopMusicCheck();
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(audio->Count("menu", engine::AudioEvent::Kind::Stop), 1);
    // ...and switching it back on restarts the menu music.
    Constants::setMusic(0);
    // Capturing must begin before the call, or its message would be missed.
    engine::log::Capture cap;
    sc->StopMusicCheck();
    EXPECT_TRUE(source->isPlaying());
    // One play from the start of the test and one from switching the music back on.
    EXPECT_EQ(Plays("menu"), 2);
    EXPECT_TRUE(cap.Contains("menu music"));
}

TEST_F(SoundControllerTest, EffectsPlayOverTheMusicWithoutReplacingIt) {
    sc->MenuMusicPlay();
    sc->ButtonSoundPlay();
    sc->StarsSoundPlay();
    EXPECT_TRUE(source->isPlaying());
    EXPECT_EQ(source->clip->name(), "menu");
    // The log holds the menu music, the click and the star, in that order, so index 1 below is the
    // click.
    ASSERT_EQ(audio->Log().size(), 3u);
    EXPECT_FLOAT_EQ(audio->Log()[1].volume, source->volume);  // full volume scale
    sc->IngameMusicPlay();
    EXPECT_EQ(source->clip->name(), "ingame");
}

// With 60 even picks from three clips, the chance of missing one of them is below one in ten
// billion, so a failure points to the picking and not to bad luck.
TEST_F(SoundControllerTest, RandomPicksCoverTheListAndStayInside) {
    std::set<std::string> heard;
    for (int i = 0; i < 60; ++i) sc->TrafficSound();
    for (const auto& e : audio->Log()) heard.insert(e.clipName);
    EXPECT_EQ(heard, (std::set<std::string>{"horn1", "horn2", "horn3"}));

    audio->ClearLog();
    // In a list of one, the index can just be 0; a range that reached one too far would soon show
    // in ten picks.
    for (int i = 0; i < 10; ++i) sc->CrashSound();
    EXPECT_EQ(OneShots("voice1"), 10);

    engine::log::Capture cap;
    sc->GreetingSoundsList.clear();
    sc->GreetingSound();  // an empty list is scene content gone wrong: logged, not indexed
    EXPECT_TRUE(cap.Contains("GreetingSoundsList is empty"));
}

// The first controller wins and each later copy removes itself. The copies made here have no
// clips, so music that goes on playing can't come from them.
TEST_F(SoundControllerTest, LaterCopyRemovesItselfAndTheFirstSurvivesSceneLoads) {
    eng.RegisterScene("Next", [] {
        auto* copy = engine::CreateObject("SoundController");
        copy->AddComponent<engine::AudioSource>()->playOnAwake = false;
        copy->AddComponent<SoundController>();
    });
    sc->MenuMusicPlay();
    // The second load matters: it shows that a copy going away did not clear objCreated, for
    // otherwise the next copy would take itself for the first.
    for (int i = 0; i < 2; ++i) {
        engine::SceneManager::LoadScene("Next");
        Frames(2);
        auto all = engine::FindObjectsOfType<SoundController>();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0], sc);
        EXPECT_TRUE(source->isPlaying());
    }
    EXPECT_TRUE(SoundController::objCreated);
}
