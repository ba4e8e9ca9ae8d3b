/*
 * Base for the tests that need the game's preferences, statics and sound. Its constructor does all
 * the setup, so a derived fixture can create objects or register scenes in its own constructor.
 */
#pragma once
// A fresh process for each case: in-memory preferences, reset statics, an engine with the
// headless audio server.
#include <gtest/gtest.h>

#include <memory>

#include "app/services_setup.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "game/core/process_state.h"

class SpineTest : public ::testing::Test {
protected:
    SpineTest() {
        game::ResetProcessState();
        // Prefs gets a plain pointer; the store itself belongs to the fixture.
        engine::Prefs::Use(store.get());
        engine::Platform::SetHeadless(true);
        wrenchway::InstallCoreServices(eng);
        audio = eng.FindService<engine::AudioServer>();
    }
    ~SpineTest() override {
        // Runs before the members are destroyed, so Prefs never points to a store that is gone.
        engine::Prefs::Use(nullptr);
        game::ResetProcessState();
    }

    int Plays(const std::string& clip) const { return audio->Count(clip, engine::AudioEvent::Kind::Play); }
    int OneShots(const std::string& clip) const { return audio->Count(clip, engine::AudioEvent::Kind::OneShot); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame();
    }

    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    // Declared after the store and therefore destroyed before it.
    engine::Engine eng;
    engine::AudioServer* audio = nullptr;
};
