// A drive on the proving ground in a real window (software OpenGL under a virtual X server when
// there is no display): dust on grass, a handbrake slide with smoke, skid marks and brake lights,
// then a crash into the wall and a look at the dented front. Screenshots and the engine sound
// (a WAV from the capture mixer) land in the build folder's test_output.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app/services_setup.h"
#include "content/cars/car_catalogue.h"
#include "content/cars/driving_hud.h"
#include "content/sounds/sound_bank.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/components.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "game/core/constants.h"
#include "game/core/process_state.h"
#include "game/driving/car_effects.h"
#include "game/driving/skidmarks.h"
#include "game/driving/vehicle_camera.h"
#include "tests/render/display.h"

using namespace engine;
using namespace game;

namespace {

using render_test::DistinctColours;
using render_test::OutPath;

}  // namespace

TEST(DrivingWindow, DriveSlideAndCrashOnTheProvingGround) {
    WW_REQUIRE_DISPLAY();
    ResetProcessState();
    auto store = PrefStore::OpenInMemory();
    Prefs::Use(store.get());
    Constants::SetVehicleControl("buttons");

    Engine eng;
    std::string error;
    WindowConfig wc;
    wc.title = "driving test";
    wc.vsync = false;
    auto window = Window::Open(wc, error);
    ASSERT_TRUE(window) << error;
    auto renderer = Renderer::Create(window, error);
    ASSERT_TRUE(renderer) << error;
    Renderer* r = eng.AddService(std::move(renderer));
    Canvas::SetScreenSize(window->width(), window->height());
    AudioOptions ao;
    ao.output = AudioOptions::Output::Capture;
    ao.capturePath = OutPath("driving_engine.wav");
    ScriptedInput& input = wrenchway::InstallCoreServices(eng, ao);
    AudioServer* audio = eng.FindService<AudioServer>();
    audio->SetActiveCameraQuery([] { return Camera::main() ? &Camera::main()->gameObject() : nullptr; });

    content::BuildProvingGround();
    content::BuildSkidmarks();
    content::CarOptions o;
    o.position = {-4, 0, -62};  // on the grass, facing the asphalt
    content::BuiltCar car = content::BuildCar(1, 1, o);
    VehicleCamera* cam = content::BuildChaseCamera();
    cam->gameObject().AddComponent<Skybox>()->material =
        Material::Sky("Day", Color(0.2f, 0.42f, 0.85f), Color(0.78f, 0.86f, 0.95f), Color(0.3f, 0.3f, 0.28f));
    GameObject* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    content::BuildDrivingHud(canvas, cam);
    VehicleControl* vc = car.control;
    auto frames = [&](float seconds) {
        for (int i = 0; i < int(seconds * 60.0f + 0.5f); ++i) eng.Frame();
    };

    // Away on the grass: dust behind the wheels, the revs and the engine pitch climbing.
    frames(0.5f);
    input.SetKey(Key::W, true);
    float lowestPitch = 10, highestPitch = 0;
    for (int i = 0; i < 150; ++i) {
        eng.Frame();
        lowestPitch = std::min(lowestPitch, vc->carSounds.HighEngine->pitch);
        highestPitch = std::max(highestPitch, vc->carSounds.HighEngine->pitch);
    }
    EXPECT_GT(highestPitch, lowestPitch + 0.8f);
    EXPECT_GT(vc->speed, 30.0f);
    ASSERT_TRUE(r->Screenshot(OutPath("driving_dust.png")));
    EXPECT_GT(r->counters().particles, 10);
    EXPECT_NE(cam->CarUI.speedText->text, "0");

    // A handbrake slide on the asphalt: smoke, marks, brake lights.
    frames(1.3f);
    input.SetKey(Key::W, false);
    input.SetKey(Key::Space, true);
    input.SetKey(Key::A, true);
    frames(0.9f);
    ASSERT_TRUE(r->Screenshot(OutPath("driving_slide.png")));
    Skidmarks* marks = FindObjectOfType<Skidmarks>();
    EXPECT_GT(marks->QuadCount(), 20);
    EXPECT_GT(vc->carLights.brakeLights[0]->intensity, 7.0f);
    EXPECT_GT(DistinctColours(OutPath("driving_slide.png")), 200);
    // The same moment from above and to the side: the trail of smoke over the two black marks.
    cam->isAnimate = true;
    const Vec3 c = car.root->transform.position();
    cam->transform().SetPosition(c + Vec3(6, 3, -6));
    cam->transform().LookAt(c);
    frames(0.05f);
    ASSERT_TRUE(r->Screenshot(OutPath("driving_slide_side.png")));
    EXPECT_GT(r->counters().particles, 20);
    cam->isAnimate = false;
    input.ReleaseAll();
    frames(1.5f);

    // Into the wall, then a look at the front.
    Rigidbody* rb = car.root->GetComponent<Rigidbody>();
    car.root->transform.SetPosition({2, 1.1f, 34});
    car.root->transform.SetRotation(Quat(1, 0, 0, 0));
    rb->SetVelocity({0, 0, 0});
    rb->SetAngularVelocity({0, 0, 0});
    frames(0.5f);
    input.SetKey(Key::W, true);
    frames(3.0f);
    input.SetKey(Key::W, false);
    input.SetKey(Key::S, true);
    frames(1.4f);
    input.SetKey(Key::S, false);
    frames(1.0f);
    MeshFilter* body = car.body->GetComponent<MeshFilter>();
    EXPECT_TRUE(body->hasOwnMesh());
    EXPECT_GE(audio->Count(content::sounds::kCarCrash, AudioEvent::Kind::Play), 1);
    cam->isAnimate = true;  // hold the camera where the test puts it
    const Vec3 front = car.root->transform.TransformPoint({0, 0, 2.3f});
    cam->transform().SetPosition(front + car.root->transform.TransformDirection({2.2f, 0.9f, 2.6f}));
    cam->transform().LookAt(front + Vec3(0, -0.4f, 0));
    frames(0.2f);
    ASSERT_TRUE(r->Screenshot(OutPath("driving_dent.png")));
    EXPECT_GT(DistinctColours(OutPath("driving_dent.png")), 200);

    Prefs::Use(nullptr);
    ResetProcessState();
}

TEST(DrivingWindow, TheFiveCarsSideBySide) {
    WW_REQUIRE_DISPLAY();
    Engine eng;
    std::string error;
    WindowConfig wc;
    wc.title = "cars";
    wc.vsync = false;
    auto window = Window::Open(wc, error);
    ASSERT_TRUE(window) << error;
    auto renderer = Renderer::Create(window, error);
    ASSERT_TRUE(renderer) << error;
    Renderer* r = eng.AddService(std::move(renderer));
    content::BuildProvingGround();
    for (int i = 0; i < content::CarCount(); ++i) {
        content::CarOptions o;
        o.use = content::CarOptions::Use::Showroom;
        o.position = {float(i - 2) * 3.6f, 0, 0};
        o.yaw = 35.0f;  // towards the camera, three-quarter view
        o.policeLightsOn = true;
        content::BuildCar(i, (i + 1) % int(content::CarColors().size()), o);
    }
    GameObject* cam = CreateObject("Main Camera");
    cam->AddComponent<Camera>()->fieldOfView = 50;
    cam->AddComponent<Skybox>()->material =
        Material::Sky("Day", Color(0.2f, 0.42f, 0.85f), Color(0.78f, 0.86f, 0.95f), Color(0.3f, 0.3f, 0.28f));
    cam->transform.SetLocalPosition({0, 4.5f, 13});
    cam->transform.LookAt({0, 0.6f, 0});
    for (int i = 0; i < 10; ++i) eng.Frame();
    ASSERT_TRUE(r->Screenshot(OutPath("cars_lineup.png")));
    EXPECT_GT(DistinctColours(OutPath("cars_lineup.png")), 200);
}
