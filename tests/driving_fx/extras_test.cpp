#include <cmath>

#include "fx_fixture.h"
#include "game/driving/cam_rotation.h"
#include "game/driving/car_switch.h"
#include "game/driving/character_rotation.h"
#include "game/driving/police_lights.h"

using namespace engine;
using namespace game;

namespace {
// 'R' red on, 'B' blue on, '-' both dark.
char Pattern(const PoliceLights& p) {
    bool red = p.RedLights[0]->enabled(), blue = p.BlueLights[0]->enabled();
    return red && blue ? '!' : red ? 'R' : blue ? 'B' : '-';
}
}  // namespace

TEST_F(FxTest, PoliceLightsFlashTwiceRedTwiceBlueThenPauseAndTheSwitchTogglesThem) {
    Ground();
    content::CarOptions o;
    o.policeLightsOn = true;
    content::BuiltCar car = content::BuildCar(content::kPoliceCarIndex, 0, o);
    VehicleCamera* cam = content::BuildChaseCamera();
    auto* lights = car.root->GetComponentInChildren<PoliceLights>();
    ASSERT_NE(lights, nullptr);
    ASSERT_EQ(lights->RedLights.size(), 2u);
    AudioSource* siren = lights->policeAudioSource.get();
    EXPECT_TRUE(siren->isPlaying());  // a random siren from the start

    eng.SetFrameTime(1.0 / 20.0);  // one phase per frame at the default 20 phases a second
    std::string seen;
    std::vector<int> phases;
    for (int i = 0; i < 14; ++i) {
        eng.Frame();
        seen += Pattern(*lights);
        phases.push_back(lights->lightNum);
    }
    EXPECT_EQ(seen, "R-R-B-B-----R-");
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2}));
    EXPECT_FALSE(siren->mute);

    // The camera's switch: the first press is "on" (already on), the second turns them off.
    cam->PoliceLightSwitch();
    EXPECT_TRUE(lights->activeLight);
    cam->PoliceLightSwitch();
    EXPECT_FALSE(lights->activeLight);
    const int stoppedAt = lights->lightNum;
    eng.Frame();
    EXPECT_EQ(Pattern(*lights), '-');
    EXPECT_TRUE(siren->mute);
    Frames(5);
    EXPECT_EQ(lights->lightNum, stoppedAt);  // the cycle waits while off
    cam->PoliceLightSwitch();
    eng.Frame();
    EXPECT_EQ(lights->lightNum, stoppedAt + 1);
    EXPECT_FALSE(siren->mute);
    EXPECT_TRUE(siren->isPlaying());
    EXPECT_EQ(cam->PLValue, 1);
}

TEST_F(FxTest, PoliceSwitchOnACarWithoutLightsDoesNothing) {
    Ground();
    Rig r = DriveRig(0);
    Frames(1);
    r.cam->PoliceLightSwitch();
    EXPECT_EQ(r.cam->PLValue, 0);
}

TEST_F(FxTest, CarSwitchHandsTheCameraAndTheInputToOneCar) {
    Ground();
    content::BuiltCar a = content::BuildCar(0, 0, {.position = {-6, 0, 0}});
    content::BuiltCar b = content::BuildCar(2, 1, {.position = {6, 0, 0}, .tag = "Untagged"});
    VehicleCamera* cam = content::BuildChaseCamera();
    auto* sw = CreateObject("CarSwitch")->AddComponent<CarSwitch>();
    sw->Cars = {Ref<GameObject>(a.root), Ref<GameObject>(b.root)};
    sw->MyCamera.Reset(&cam->gameObject());
    Frames(2);
    ASSERT_EQ(cam->target.get(), a.root);
    cam->Switch = 2;

    sw->CurrentCarActive(1);
    EXPECT_EQ(cam->target.get(), b.root);
    EXPECT_EQ(cam->Switch, 0);
    ASSERT_EQ(cam->cameraSwitchView.size(), 2u);
    EXPECT_EQ(cam->cameraSwitchView[0].get(), b.control->carSetting.cameraSwitchView[0].get());
    EXPECT_TRUE(b.control->activeControl);
    EXPECT_FALSE(a.control->activeControl);
    eng.Frame();
    EXPECT_EQ(cam->carScript.get(), b.control);  // the gauges and pedals follow the new car

    sw->CurrentCarActive(7);  // outside the list: nobody drives, the camera stays
    EXPECT_FALSE(a.control->activeControl);
    EXPECT_FALSE(b.control->activeControl);
    EXPECT_EQ(cam->target.get(), b.root);
}

TEST_F(FxTest, CamRotationOrbitsAtItsRadius) {
    GameObject* centre = CreateObject("Centre");
    centre->transform.SetLocalPosition({3, 0, 3});
    auto* orbit = CreateObject("Cam")->AddComponent<CamRotation>();
    orbit->transform().SetLocalPosition({3, 0, 10});
    orbit->center.Reset(centre);
    eng.Frame();
    EXPECT_EQ(orbit->cube.get(), centre);
    auto dist = [&] { return glm::length(orbit->transform().position() - centre->transform.position()); };
    EXPECT_NEAR(dist(), 2.0f, 1e-4f);
    Seconds(1);
    EXPECT_NEAR(dist(), 2.0f, 1e-3f);
    // 80 degrees a second about the vertical: a second later it has swung round by 80.
    const Vec3 d = orbit->transform().position() - centre->transform.position();
    EXPECT_NEAR(std::fabs(std::atan2(d.x, d.z)) * kRad2Deg, 80.0f, 2.0f);
}

TEST_F(FxTest, TurntableSwipesSpinsWhenIdleAndHoldsUnderAStillFinger) {
    auto* table = CreateObject("Turntable")->AddComponent<CharacterRotation>();
    auto yaw = [&] {
        float y = table->transform().eulerAngles().y;
        return y > 180 ? y - 360 : y;
    };
    Seconds(1);
    EXPECT_NEAR(yaw(), -0.2f, 1e-3f);  // speed 2 × -0.1 degrees a second
    input->SetTouch(1, {100, 100});
    Frames(2);
    const float held = yaw();
    Frames(10);
    EXPECT_NEAR(yaw(), held, 1e-5f);  // a resting finger: no spin at all
    input->SetTouch(1, {130, 100});  // 30 pixels to the right in one frame
    eng.Frame();
    EXPECT_NEAR(yaw() - held, 1.0f / 60.0f * 30.0f * 2.0f * -0.8f, 1e-3f);
}
