#pragma once
// A fresh process for each case: in-memory preferences, reset statics, a headless engine with
// audio and tweens, and a sound controller whose click can be counted.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/services_setup.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/platform/build_settings.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui.h"
#include "game/core/process_state.h"
#include "game/core/sound_controller.h"

class MenuTest : public ::testing::Test {
protected:
    MenuTest() {
        game::ResetProcessState();
        engine::Prefs::Use(store.get());
        engine::Platform::SetHeadless(true);
        engine::Platform::ClearOpenedURLs();
        wrenchway::InstallCoreServices(eng);
        audio = eng.FindService<engine::AudioServer>();
    }
    ~MenuTest() override {
        engine::Prefs::Use(nullptr);
        engine::Platform::ClearOpenedURLs();
        game::ResetProcessState();
    }

    // A sound controller with a click clip, ready before the screens under test start.
    game::SoundController* AddSoundController() {
        auto* obj = engine::CreateObject("SoundController");
        auto* src = obj->AddComponent<engine::AudioSource>();
        src->playOnAwake = false;
        auto* sc = obj->AddComponent<game::SoundController>();
        auto clip = [](const char* n) { return engine::AudioClip::Create(n, std::vector<float>(64, 0.0f), 44100); };
        sc->btn_sound_clip = clip("click");
        sc->menu_music_clip = clip("menu");
        return sc;
    }
    int Clicks() const { return audio->Count("click", engine::AudioEvent::Kind::OneShot); }

    // An object with a button (and an image, so it can show a picture).
    static engine::GameObject* ButtonObject(const std::string& name, engine::GameObject* parent = nullptr) {
        auto* obj = engine::CreateObject(name, parent);
        obj->AddComponent<engine::RectTransform>();
        obj->AddComponent<engine::Image>();
        obj->AddComponent<engine::Button>();
        return obj;
    }
    static bool Interactable(const engine::Ref<engine::GameObject>& obj) {
        return obj && obj->GetComponent<engine::Button>()->interactable;
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame();
    }

    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    engine::Engine eng;
    engine::AudioServer* audio = nullptr;
};
