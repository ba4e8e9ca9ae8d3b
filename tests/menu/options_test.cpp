/*
 * Checks the options panel, the stored render scale and the privacy button through what each
 * leaves behind: preference values, sprite names on the images, click sounds and opened addresses.
 * The panel tests call Build to wire a controller to named sprites, then call its click handlers
 * directly. Preferences a test wants honoured at start must be stored before Build, because the
 * first drawing happens inside it.
 */
#include "engine/platform/build_settings.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/menu/options_ui_controller.h"
#include "game/menu/policy_ui.h"
#include "game/menu/render_scale.h"
#include "menu_fixture.h"

using namespace game;

using engine::Prefs;

namespace {

class OptionsTest : public MenuTest {
protected:
    // Sprites are set by name, so Drawn can tell from the name alone which picture the controller
    // chose. With withSound false no controller is made and sc stays null.
    void Build(bool withSound = true) {
        if (withSound) sc = AddSoundController();
        auto* panel = engine::CreateObject("Settings");
        options = panel->AddComponent<OptionsUIController>();
        options->btnOn_Img = "switch_on";
        options->btnOff_Img = "switch_off";
        options->checkboxOn = "box_on";
        options->checkboxOff = "box_off";
        auto image = [&](const char* n) { return engine::CreateObject(n, panel)->AddComponent<engine::Image>(); };
        options->music_Img = image("Music");
        options->sound_Img = image("Sound");
        options->tilt_Img = image("Tilt");
        options->button_Img = image("Buttons");
        // The controller gets one frame to start and draw its switches before a test looks at
        // them.
        Frames(1);
        // Cleared last, so that sounds from start-up are not counted with the clicks a test
        // causes.
        audio->ClearLog();
    }
    std::string Drawn(const engine::Ref<engine::Image>& img) const { return img->sprite.name; }
    // Needs Build with sound, since it goes through sc. A playing source is not enough: its clip
    // must also be the one named menu.
    bool MusicPlaying() const {
        auto* src = sc->GetComponent<engine::AudioSource>();
        return src->isPlaying() && src->clip && src->clip->name() == "menu";
    }

    SoundController* sc = nullptr;
    OptionsUIController* options = nullptr;
};

TEST_F(OptionsTest, FreshInstallStoresBothSwitchesOnAndTicksTilt) {
    Build();
    // The fallback of -1 tells a stored 0, which means on, from a key that was never written.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Music, -1), 0);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound, -1), 0);
    EXPECT_EQ(Drawn(options->music_Img), "switch_on");
    EXPECT_EQ(Drawn(options->sound_Img), "switch_on");
    EXPECT_EQ(Drawn(options->tilt_Img), "box_on");
    EXPECT_EQ(Drawn(options->button_Img), "box_off");
    // Tilt is drawn as the default here without being stored, unlike the two switches above.
    EXPECT_FALSE(Prefs::HasKey(PrefKeys::VehicleControl));
}

TEST_F(OptionsTest, StoredSettingsAreDrawnAsTheyAre) {
    Prefs::SetInt(PrefKeys::Music, 1);
    Prefs::SetInt(PrefKeys::Sound, 2);  // any value but 0 is off
    Prefs::SetString(PrefKeys::VehicleControl, "");
    Build();
    EXPECT_EQ(Drawn(options->music_Img), "switch_off");
    EXPECT_EQ(Drawn(options->sound_Img), "switch_off");
    EXPECT_EQ(Drawn(options->tilt_Img), "box_off");
    EXPECT_EQ(Drawn(options->button_Img), "box_on");
    // Drawing must not tidy the value: the 2 stays a 2 and is not rewritten as 1.
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound), 2);
}

TEST_F(OptionsTest, SwitchesStoreFirstSoTurningSoundOffIsSilent) {
    Build();
    // The new value is stored before the click is played, so switching off gives no sound (0
    // clicks) and switching on again gives one. The sound is on for the music presses below, so
    // those are heard.
    options->SoundClicked();
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound), 1);
    EXPECT_EQ(Drawn(options->sound_Img), "switch_off");
    EXPECT_EQ(Clicks(), 0);
    options->SoundClicked();
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound), 0);
    EXPECT_EQ(Drawn(options->sound_Img), "switch_on");
    EXPECT_EQ(Clicks(), 1);

    // Music is started by hand so that the switch has something to stop; the second press must
    // both store 0 and start the menu clip again.
    sc->MenuMusicPlay();
    ASSERT_TRUE(MusicPlaying());
    options->MusicClicked();
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Music), 1);
    EXPECT_EQ(Drawn(options->music_Img), "switch_off");
    EXPECT_FALSE(MusicPlaying());
    EXPECT_EQ(Clicks(), 2);
    options->MusicClicked();
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Music), 0);
    EXPECT_TRUE(MusicPlaying());
}

// The match is exact and case-sensitive: "Tilt" is stored as "buttons". The last row picks tilt
// once more to show that a fallback does not stick.
TEST_F(OptionsTest, SteeringChoiceStoresTiltOnlyForExactTilt) {
    Build();
    struct Case {
        const char* val;
        const char* stored;
    } cases[] = {{"buttons", "buttons"}, {"tilt", "tilt"}, {"Tilt", "buttons"}, {"", "buttons"}, {"tilt", "tilt"}};
    int clicks = 0;
    for (const auto& c : cases) {
        options->CheckBoxClicked(c.val);
        const bool tilt = std::string(c.stored) == "tilt";
        EXPECT_EQ(Constants::GetVehicleControl(), c.stored) << c.val;
        EXPECT_EQ(Drawn(options->tilt_Img), tilt ? "box_on" : "box_off") << c.val;
        EXPECT_EQ(Drawn(options->button_Img), tilt ? "box_off" : "box_on") << c.val;
        // Each call clicks once, even when the stored choice does not change, as between the third
        // and fourth rows.
        EXPECT_EQ(Clicks(), ++clicks);
    }
}

// Here sc is null, so the handlers and BackPressed have to work with no sound controller in the
// scene.
TEST_F(OptionsTest, WithoutASoundControllerSettingsAreStillStored) {
    Build(false);
    options->MusicClicked();
    options->SoundClicked();
    options->CheckBoxClicked("buttons");
    options->BackPressed();
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Music), 1);
    EXPECT_EQ(Prefs::GetInt(PrefKeys::Sound), 1);
    EXPECT_EQ(Constants::GetVehicleControl(), "buttons");
}

TEST_F(OptionsTest, AnOddStoredDetailReadsAsFullSize) {
    // A missing key reads as 1, whereas a stored 0 reads as kAuto in the table below, so the two
    // must not be merged.
    EXPECT_FLOAT_EQ(RenderScale::Stored(), 1.0f);  // never chosen
    // Values out of range are not clamped to the nearest limit: 0.3 reads as 1.0, not 0.5, and so
    // do 2.0 and -1.0.
    struct Case {
        float stored;
        float read;
    } cases[] = {{0.7f, 0.7f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {0.0f, RenderScale::kAuto},
                 {0.3f, 1.0f}, {2.0f, 1.0f}, {-1.0f, 1.0f}};
    for (const auto& c : cases) {
        Prefs::SetFloat(PrefKeys::RenderScale, c.stored);
        EXPECT_FLOAT_EQ(RenderScale::Stored(), c.read) << c.stored;
    }
}

// Nine accounts share seven pages; the addresses come from the build settings.
TEST_F(MenuTest, PrivacyPolicyButtonOpensTheAccountsPage) {
    // These settings are shared by the whole process, so they are replaced here and emptied again
    // at the end of the test.
    engine::BuildSettings::Use(engine::BuildSettings::Parse(R"(
[links.privacy_policy]
Korbel = "https://korbel.test/privacy"
OrvantaStudios = "https://orvanta.test/privacy"
Drusel = "https://drusel.test/privacy"
Mirrow = "https://mirrow.test/privacy"
Quorin = "https://quorin.test/privacy"
Hestle = "https://hestle.test/privacy"
Nimtho = "https://nimtho.test/privacy"
)",
                                                            "test settings"));
    using A = PolicyUI::Accounts;
    // Elbrin and Ulvane have no entry of their own above and open the Mirrow and Hestle pages.
    // None and the out-of-list value 42 open nothing.
    struct Case {
        A account;
        const char* opened;  // nullptr: nothing opens
    } cases[] = {
        {A::None, nullptr},
        {A::Korbel, "https://korbel.test/privacy"},
        {A::OrvantaStudios, "https://orvanta.test/privacy"},
        {A::Drusel, "https://drusel.test/privacy"},
        {A::Mirrow, "https://mirrow.test/privacy"},
        {A::Elbrin, "https://mirrow.test/privacy"},
        {A::Quorin, "https://quorin.test/privacy"},
        {A::Hestle, "https://hestle.test/privacy"},
        {A::Ulvane, "https://hestle.test/privacy"},
        {A::Nimtho, "https://nimtho.test/privacy"},
        {A(42), nullptr},
    };
    auto* policy = engine::CreateObject("Policy")->AddComponent<PolicyUI>();
    for (const auto& c : cases) {
        // Cleared for each account, so the comparison below proves that one press opened exactly
        // one address.
        engine::Platform::ClearOpenedURLs();
        policy->accountName = c.account;
        policy->PrivacyPolicyBtn();
        if (c.opened) {
            EXPECT_EQ(engine::Platform::OpenedURLs(), std::vector<std::string>{c.opened}) << int(c.account);
        } else {
            EXPECT_TRUE(engine::Platform::OpenedURLs().empty()) << int(c.account);
        }
    }
    engine::BuildSettings::Use({});
}

}  // namespace
