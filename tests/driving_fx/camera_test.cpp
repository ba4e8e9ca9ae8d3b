#include <cmath>

#include "fx_fixture.h"
#include "game/core/constants.h"
#include "game/core/sound_controller.h"
#include "game/driving/vehicle_settings.h"

using namespace engine;
using namespace game;

namespace {
float NeedleAngle(const VehicleCamera& cam) {
    float z = cam.CarUI.tachometerNeedle->transform().localEulerAngles().z;
    return z > 180.0f ? z - 360.0f : z;
}
}  // namespace

TEST_F(FxTest, CameraStartsOnThePlayerCarAndFollowsBehindIt) {
    Ground();
    Rig r = DriveRig(1, {0, 0, 0});
    Frames(2);
    ASSERT_EQ(r.cam->target.get(), r.car.root);
    EXPECT_EQ(r.cam->carScript.get(), r.vc());
    EXPECT_EQ(r.cam->cameraSwitchView.size(), 2u);

    // Turn the car round: the chase view swings the short way and settles behind and above it.
    r.car.root->transform.SetRotation(AngleAxis(170.0f, {0, 1, 0}));
    Seconds(3);
    const Vec3 carPos = r.car.root->transform.position();
    const Vec3 pivot = carPos + Vec3(0, r.cam->height, 0);
    const Vec3 camPos = r.cam->transform().position();
    EXPECT_NEAR(glm::length(camPos - pivot), r.cam->distance, 1e-3f);  // nothing blocks the view
    EXPECT_GT(camPos.z, carPos.z + 3.0f);  // behind a car facing -z
    EXPECT_GT(camPos.y, pivot.y);          // looking down
    EXPECT_NEAR(r.cam->transform().eulerAngles().y, 170.0f, 0.5f);
}

TEST_F(FxTest, SmoothedYawTakesTheShortWayRound) {
    Ground();
    Rig r = DriveRig();
    Frames(2);
    r.cam->transform().SetEulerAngles({20, 350, 0});
    r.car.root->transform.SetRotation(AngleAxis(10.0f, {0, 1, 0}));
    eng.Frame();
    const float yaw = r.cam->transform().eulerAngles().y;
    EXPECT_TRUE(yaw > 350.0f || yaw < 10.0f) << yaw;  // through 0, not back through 180
}

TEST_F(FxTest, ResetWorksOnceEveryTwoSeconds) {
    Ground();
    Rig r = DriveRig();
    Seconds(1);
    Rigidbody* rb = r.car.root->GetComponent<Rigidbody>();
    // Two frames hold at least one physics step, when the push acts.
    auto pressAndLift = [&] {
        float before = rb->velocity().y;
        r.cam->RestCar();
        Frames(2);
        return rb->velocity().y - before;
    };
    EXPECT_GT(pressAndLift(), 3.0f);
    EXPECT_NEAR(r.cam->restTime, 2.0f - 2.0f / 60.0f, 1e-5f);
    Seconds(0.5f);
    EXPECT_LT(pressAndLift(), 0.5f);  // still cooling down: ignored
    Seconds(1.6f);
    EXPECT_EQ(r.cam->restTime, 0.0f);
    // A car on its side is stood up facing the camera's way.
    r.car.root->transform.SetRotation(EulerToQuat({0, 40, 80}));
    EXPECT_GT(pressAndLift(), 3.0f);
    EXPECT_GT(r.car.root->transform.up().y, 0.95f);
}

TEST_F(FxTest, CameraSwitchCyclesThroughBothViewpointsAndTheCKey) {
    Ground();
    Rig r = DriveRig();
    Frames(2);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        r.cam->CameraSwitch();
        seen.push_back(r.cam->Switch);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));
    eng.Frame();
    GameObject* seat = r.cam->cameraSwitchView[0].get();
    EXPECT_NEAR(glm::length(r.cam->transform().position() - seat->transform.position()), 0.0f, 1e-4f);

    input->SetKey(Key::C, true);
    eng.Frame();
    EXPECT_EQ(r.cam->Switch, 2);
    input->SetKey(Key::C, false);
    eng.Frame();
    EXPECT_EQ(r.cam->Switch, 2);  // a held key switches once
}

TEST_F(FxTest, GaugesShowSpeedRevsGearAndBoost) {
    Ground();
    GameObject* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    Rig r = DriveRig();
    content::BuildDrivingHud(canvas, r.cam);
    Frames(2);
    VehicleControl* car = r.vc();
    struct Case {
        bool automatic;
        float speed;
        int gear;
        bool neutral;
        float rpm;
        const char* speedText;
        const char* letter;
        Color color;
        float needle;
    };
    const Color white = Color::White(), red = Color::Red(), green = Color::Green();
    const Case cases[] = {
        {true, 0.0f, 0, false, 0, "0", "N", white, 175},       // standstill
        {true, 0.9f, 1, false, 500, "0", "N", white, 150},     // creeping in first
        {true, 12.7f, 0, false, 1000, "12", "R", red, 125},    // reversing
        {true, 64.2f, 3, false, 5200, "64", "3", green, -85},  // driving
        {true, 80.0f, 4, false, 9000, "80", "4", green, -90},  // needle pinned
        {false, 0.0f, 0, false, 0, "0", "R", red, 175},        // manual reverse at standstill
        {false, 0.0f, 0, true, 0, "0", "N", white, 175},       // manual neutral
        {false, 33.0f, 2, false, 2500, "33", "2", green, 50},
    };
    eng.SetTimeScale(0);  // no physics steps: the fields stay as set
    for (const Case& c : cases) {
        car->carSetting.automaticGear = c.automatic;
        car->speed = c.speed;
        car->currentGear = c.gear;
        car->NeutralGear = c.neutral;
        car->motorRPM = c.rpm;
        car->powerShift = 40;
        eng.Frame();
        SCOPED_TRACE(c.letter + std::string(" at ") + std::to_string(c.speed));
        EXPECT_EQ(r.cam->CarUI.speedText->text, c.speedText);
        EXPECT_EQ(r.cam->CarUI.GearText->text, c.letter);
        EXPECT_EQ(r.cam->CarUI.GearText->color, c.color);
        EXPECT_NEAR(NeedleAngle(*r.cam), c.needle, 0.01f);
        EXPECT_FLOAT_EQ(r.cam->CarUI.barShiftGUI->transform().localScale().x, 0.4f);
    }
}

TEST_F(FxTest, FieldOfViewFollowsSpeedBetweenItsLimits) {
    Ground();
    Rig r = DriveRig();
    Frames(2);
    eng.SetTimeScale(0);
    Camera* cam = r.cam->GetComponent<Camera>();
    for (auto [speed, fov] : {std::pair{0.0f, 60.0f}, {150.0f, 75.0f}, {300.0f, 90.0f}, {500.0f, 90.0f}}) {
        r.vc()->speed = speed;
        eng.Frame();
        EXPECT_FLOAT_EQ(cam->fieldOfView, fov) << speed;
    }
}

TEST_F(FxTest, LineOfSightStopsAtAWallOnlyWhenTheMaskHasItsLayer) {
    Ground();
    Rig r = DriveRig();
    GameObject* wall = CreateObject("Wall");
    wall->transform.SetLocalPosition({0, 2, -3.5f});  // its near face 3 m behind the pivot
    wall->AddComponent<BoxCollider>()->size = {10, 4, 1};
    // A thin sign just above the line of sight: a ray passes under it, the camera would not.
    GameObject* sign = CreateObject("Sign");
    sign->transform.SetLocalPosition({0, 1.25f, -2.0f});
    sign->AddComponent<BoxCollider>()->size = {3, 0.3f, 0.1f};
    sign->SetActive(false);
    Frames(2);
    const Vec3 pivot(0, 1, 0), back(0, 0, -1);
    struct Case {
        int mask;
        float distance;
    };
    const float full = r.cam->distance, radius = r.cam->lineOfSightRadius;
    for (const Case& c : {Case{content::kCameraBlockingMask, 3.0f - radius}, Case{0, full}, Case{LayerBit(5), full}}) {
        r.cam->lineOfSightMask = c.mask;
        EXPECT_NEAR(r.cam->AdjustLineOfSight(pivot, back), c.distance, 1e-2f) << c.mask;
    }
    r.cam->lineOfSightMask = content::kCameraBlockingMask;
    sign->SetActive(true);
    EXPECT_LT(r.cam->AdjustLineOfSight(pivot, back), 2.0f);
    EXPECT_FALSE(Physics::Raycast(pivot, back, 1.9f, content::kCameraBlockingMask));
    sign->SetActive(false);

    // The chase view uses it: the camera sits clear in front of the wall, and once the wall is
    // gone it backs out over a moment rather than jumping.
    Seconds(1);
    const auto behind = [&] {
        return glm::length(r.cam->transform().position() - (r.car.root->transform.position() + Vec3(0, r.cam->height, 0)));
    };
    EXPECT_GT(r.cam->transform().position().z, -3.0f + radius - 0.05f);
    Destroy(wall);
    Frames(2);
    EXPECT_LT(behind(), full - 0.3f);
    Seconds(1);
    EXPECT_GT(behind(), full - 0.2f);
}

TEST_F(FxTest, SteeringModeMovesAndHidesTheControlsAndTheSettingsPopupStoresIt) {
    GameObject* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    auto* sc = CreateObject("SoundController")->AddComponent<SoundController>();
    sc->gameObject().AddComponent<AudioSource>()->playOnAwake = false;
    sc->btn_sound_clip = AudioClip::Create("click", std::vector<float>(64, 0.0f), 44100);
    Ground();
    Constants::SetVehicleControl("tilt");
    Rig r = DriveRig();
    content::DrivingHud hud = content::BuildDrivingHud(canvas, r.cam);
    Frames(2);
    auto backX = [&] { return hud.back->transform().localPosition().x; };
    EXPECT_EQ(r.cam->v_Control, VehicleCamera::vehicleConrtrol::TiltControl);
    EXPECT_FALSE(hud.left->gameObject().activeSelf());
    EXPECT_FALSE(hud.right->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(backX(), -448.4f);

    hud.settingsPopup->SetActive(true);
    eng.Frame();
    auto* settings = hud.settingsPopup->GetComponent<VehicleSettings>();
    settings->ControlSelection("buttons");
    EXPECT_EQ(Constants::GetVehicleControl(), "buttons");
    EXPECT_EQ(r.cam->v_Control, VehicleCamera::vehicleConrtrol::ButtonsControl);
    EXPECT_TRUE(hud.left->gameObject().activeSelf());
    EXPECT_TRUE(hud.right->gameObject().activeSelf());
    EXPECT_FLOAT_EQ(backX(), 275.0f);
    EXPECT_FALSE(hud.settingsPopup->activeSelf());
    EXPECT_EQ(audio->Count("click", AudioEvent::Kind::OneShot), 1);

    // Back to tilt: the next frame's steering is the lateral reading, unclamped.
    settings->ControlSelection("tilt");
    EXPECT_FLOAT_EQ(backX(), -448.4f);
    input->SetAcceleration({1.2f, 0, 0});
    eng.Frame();
    EXPECT_FLOAT_EQ(r.vc()->steerAmount, 1.2f);
    settings->ControlSelection("anything");  // not "tilt" means buttons
    EXPECT_EQ(Constants::GetVehicleControl(), "buttons");
}

TEST_F(FxTest, OnScreenKeysAndTheKeyboardPressTheSameControls) {
    Constants::SetVehicleControl("buttons");
    GameObject* canvas = CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    canvas->AddComponent<RectTransform>();
    Ground();
    Rig r = DriveRig();
    content::DrivingHud hud = content::BuildDrivingHud(canvas, r.cam);
    Frames(2);
    VehicleControl* car = r.vc();

    // Held on-screen keys: pressed on the way down, let go on the way up.
    hud.forward->onPointerDown.Invoke();
    hud.right->onPointerDown.Invoke();
    hud.handbrake->onPointerDown.Invoke();
    Frames(3);  // no key changes: the keyboard leaves the held controls alone
    EXPECT_EQ(car->accelFwd, 1.0f);
    EXPECT_GT(car->steerAmount, 0.0f);  // held steering builds up, not all at once
    EXPECT_LT(car->steerAmount, 0.5f);
    EXPECT_TRUE(car->brake);
    Seconds(0.5f);
    EXPECT_EQ(car->steerAmount, 1.0f);  // the handbrake holds the car: full lock at a standstill
    hud.forward->onPointerUp.Invoke();
    hud.right->onPointerUp.Invoke();
    hud.handbrake->onPointerUp.Invoke();
    EXPECT_EQ(car->accelFwd, 0.0f);
    EXPECT_FALSE(car->brake);
    Seconds(0.25f);
    EXPECT_EQ(car->steerAmount, 0.0f);

    // Keys act as held controls in touch mode.
    input->SetKey(Key::S, true);
    input->SetKey(Key::A, true);
    input->SetKey(Key::Space, true);
    input->SetKey(Key::LeftShift, true);
    eng.Frame();
    EXPECT_EQ(car->accelBack, -1.0f);
    EXPECT_LT(car->steerAmount, 0.0f);
    EXPECT_TRUE(car->brake);
    EXPECT_TRUE(car->shift);
    input->ReleaseAll();
    Seconds(0.25f);
    EXPECT_EQ(car->accelBack, 0.0f);
    EXPECT_EQ(car->steerAmount, 0.0f);
    EXPECT_FALSE(car->brake);
    EXPECT_FALSE(car->shift);

    // In tilt mode the keys leave the steering to the tilt.
    Constants::SetVehicleControl("tilt");
    r.cam->SetButtonsPosition();
    input->SetAcceleration({0.3f, 0, 0});
    input->SetKey(Key::A, true);
    eng.Frame();
    EXPECT_FLOAT_EQ(car->steerAmount, 0.3f);
}
