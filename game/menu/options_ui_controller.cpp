/*
 * Draws the settings panel from the stored choices and writes each change straight back. Start
 * shows the music, sound, detail and steering settings; each setting's handler then updates its
 * picture or text together with the store, so there is no separate save step. Music and sound use
 * reversed flags, where 0 means on and 1 means off.
 */
#include "game/menu/options_ui_controller.h"

#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/sound_controller.h"
#include "game/menu/render_scale.h"

namespace game {

namespace {
void Draw(const engine::Ref<engine::Image>& image, const engine::Sprite& sprite) {
    if (image) image->sprite = sprite;
}
}  // namespace

void OptionsUIController::Start() {
    setBtns();
    soundController = engine::FindObjectOfType<SoundController>();
    VehicleControlsUpdateUI();
}

void OptionsUIController::setBtns() {
    // A missing key is filled with 0 before the state is read, so a first run shows music switched
    // on.
    if (!engine::Prefs::HasKey(PrefKeys::Music)) Constants::setMusic(0);
    Draw(music_Img, Constants::isMusicOn() ? btnOn_Img : btnOff_Img);
    if (!engine::Prefs::HasKey(PrefKeys::Sound)) Constants::setSound(0);
    Draw(sound_Img, Constants::isSoundOn() ? btnOn_Img : btnOff_Img);
    if (renderScale_Text) renderScale_Text->text = RenderScale::Label(RenderScale::Stored());
}

void OptionsUIController::VehicleControlsUpdateUI() {
    // Anything other than the exact text tilt counts as buttons, so one of the two boxes is
    // checked whatever is stored.
    const bool tilt = Constants::GetVehicleControl() == "tilt";
    Draw(tilt_Img, tilt ? checkboxOn : checkboxOff);
    Draw(button_Img, tilt ? checkboxOff : checkboxOn);
}

void OptionsUIController::MusicClicked() {
    if (Constants::isMusicOn()) {
        Draw(music_Img, btnOff_Img);
        // Stored before the sound controller is called, so the new setting is already in place
        // when it acts.
        Constants::setMusic(1);
        if (soundController) soundController->StopMusicCheck();
    } else {
        Draw(music_Img, btnOn_Img);
        Constants::setMusic(0);
        if (soundController) soundController->MenuMusicPlay();
    }
    Click();
}

void OptionsUIController::SoundClicked() {
    // Stored before the click, so turning effects off is silent and turning them on clicks.
    if (Constants::isSoundOn()) {
        Draw(sound_Img, btnOff_Img);
        Constants::setSound(1);
    } else {
        Draw(sound_Img, btnOn_Img);
        Constants::setSound(0);
    }
    Click();
}

void OptionsUIController::CheckBoxClicked(const std::string& val) {
    const bool tilt = val == "tilt";
    Draw(tilt_Img, tilt ? checkboxOn : checkboxOff);
    Draw(button_Img, tilt ? checkboxOff : checkboxOn);
    // Stores one of two fixed words whatever text came in, which keeps the setting readable by
    // VehicleControlsUpdateUI.
    Constants::SetVehicleControl(tilt ? "tilt" : "buttons");
    Click();
}

void OptionsUIController::RenderScaleClicked() {
    // Steps on from the stored value, then stores, applies and labels that same result, so the
    // view and the text agree.
    const float next = RenderScale::Next(RenderScale::Stored());
    RenderScale::Store(next);
    RenderScale::Apply(engine::Engine::Current(), next);
    if (renderScale_Text) renderScale_Text->text = RenderScale::Label(next);
    Click();
}

void OptionsUIController::BackPressed() {
    Click();
    engine::Resources::UnloadUnusedAssets();
}

void OptionsUIController::Click() {
    if (soundController) soundController->ButtonSoundPlay();
}

void OptionsUIController::RemapRefs(const engine::CloneMap& map) {
    map.Remap(music_Img);
    map.Remap(renderScale_Text);
    map.Remap(sound_Img);
    map.Remap(soundController);
    map.Remap(tilt_Img);
    map.Remap(button_Img);
}

}  // namespace game
