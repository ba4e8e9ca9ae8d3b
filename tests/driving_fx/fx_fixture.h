#pragma once
// A fresh process for each case: in-memory preferences, reset statics, a headless engine with
// audio, scripted input and the pointer service.
#include <gtest/gtest.h>

#include <memory>

#include "app/services_setup.h"
#include "content/cars/car_catalogue.h"
#include "content/cars/driving_hud.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/prefs/prefs.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/core/process_state.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_control.h"

class FxTest : public ::testing::Test {
protected:
    FxTest() {
        game::ResetProcessState();
        engine::Prefs::Use(store.get());
        input = &wrenchway::InstallCoreServices(eng);
        audio = eng.FindService<engine::AudioServer>();
    }
    ~FxTest() override {
        engine::Prefs::Use(nullptr);
        game::ResetProcessState();
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) eng.Frame();
    }
    void Seconds(float s) { Frames(int(s * 60.0f + 0.5f)); }

    // Flat asphalt with its top at y = 0.
    static engine::GameObject* Ground(const char* tag = "asphalt") {
        engine::GameObject* g = engine::CreateObject("Ground");
        g->tag = tag;
        g->transform.SetLocalPosition({0, -0.5f, 0});
        g->AddComponent<engine::BoxCollider>()->size = {600, 1, 600};
        return g;
    }

    // A drivable car (vehicle `index`) on the ground, and the chase camera looking at it.
    struct Rig {
        content::BuiltCar car;
        game::VehicleCamera* cam = nullptr;
        game::VehicleControl* vc() const { return car.control; }
    };
    Rig DriveRig(int index = 1, engine::Vec3 at = {0, 0, 0}) {
        Rig r;
        content::CarOptions o;
        o.position = at;
        r.car = content::BuildCar(index, 0, o);
        r.cam = content::BuildChaseCamera();
        return r;
    }

    std::unique_ptr<engine::PrefStore> store = engine::PrefStore::OpenInMemory();
    engine::Engine eng;
    engine::AudioServer* audio = nullptr;
    engine::ScriptedInput* input = nullptr;
};
