#include "content/cars/surfaces.h"
#include "content/sounds/sound_bank.h"
#include "engine/render/particles.h"
#include "fx_fixture.h"
#include "game/driving/car_effects.h"

using namespace engine;
using namespace game;

namespace {
float Intensity(const std::vector<Ref<Light>>& lights) { return lights.empty() ? -1.0f : lights[0]->intensity; }
}  // namespace

// The hooks run with the controller's state of the moment; here the state is set by hand and
// the hook called as the controller would.
class EffectsTest : public FxTest {
protected:
    EffectsTest() {
        ground = Ground(content::surfaces::kGravel);
        rig = DriveRig(1);
        Frames(2);
        fx = rig.car.root->GetComponent<CarEffects>();
        // No frames run from here on, so nothing overwrites the state under test; outside a
        // physics step the hooks see the frame time as their step.
    }
    VehicleControl& car() { return *rig.vc(); }
    WheelHit HitOn(GameObject* g, float sideways) {
        WheelHit h;
        h.point = {0, 0, 0};
        h.sidewaysSlip = sideways;
        h.collider = g ? g->GetComponent<BoxCollider>() : nullptr;
        return h;
    }
    GameObject* ground = nullptr;
    Rig rig;
    CarEffects* fx = nullptr;
};

TEST_F(EffectsTest, BrakeAndReverseLightTargets) {
    struct Case {
        const char* what;
        bool brake;
        float accel;
        float speed;
        int gear;
        float brakeLights, reverseLights;
    };
    const Case cases[] = {
        {"reversing, back pedal mirrored, still slow", false, 1.0f, 0.5f, 0, 8, 0},
        {"reversing past speed 1", false, 1.0f, 1.5f, 0, 0, 0},
        {"reversing past speed 2", false, 1.0f, 2.5f, 0, 0, 8},
        {"back pedal in a forward gear", false, -1.0f, 20.0f, 1, 8, 0},
        {"handbrake while driving", true, 0.0f, 30.0f, 2, 8, 0},
        {"driving on", false, 1.0f, 30.0f, 2, 0, 0},
        {"standing in first", false, 0.0f, 0.5f, 1, 8, 0},
        {"braking in reverse gear", false, -1.0f, 5.0f, 0, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car().brake = c.brake, car().accel = c.accel, car().speed = c.speed, car().currentGear = c.gear;
        for (int i = 0; i < 20; ++i) fx->UpdateLights(car());
        EXPECT_EQ(Intensity(car().carLights.brakeLights), c.brakeLights);
        EXPECT_EQ(Intensity(car().carLights.reverseLights), c.reverseLights);
        EXPECT_EQ(car().carLights.brakeLights[0]->enabled(), c.brakeLights != 0);
        EXPECT_EQ(car().carLights.reverseLights[0]->enabled(), c.reverseLights != 0);
    }
    // The lamp moves half a unit per step and is on as soon as it is not dark.
    car().speed = 30, car().accel = 1, car().currentGear = 2, car().brake = false;
    for (int i = 0; i < 20; ++i) fx->UpdateLights(car());
    car().brake = true;
    fx->UpdateLights(car());
    EXPECT_FLOAT_EQ(Intensity(car().carLights.brakeLights), 0.5f);
    EXPECT_TRUE(car().carLights.brakeLights[0]->enabled());
}

TEST_F(EffectsTest, EngineLayersFollowTheRevs) {
    CarSounds& s = car().carSounds;
    auto run = [&](float rpm, float accel, int steps) {
        car().motorRPM = rpm, car().accel = accel, car().shiftTime = 0;
        for (int i = 0; i < steps; ++i) fx->UpdateEngineSound(car());
    };
    run(500, 0, 1);
    EXPECT_FLOAT_EQ(car().Pitch, 1.2f);  // idle
    run(2500, 0, 1);
    EXPECT_FLOAT_EQ(car().Pitch, 2.2f);  // shift-up speed
    EXPECT_FLOAT_EQ(s.HighEngine->pitch, 2.2f);

    run(1500, 1.0f, 200);  // accelerating: the high layer takes over
    EXPECT_NEAR(s.HighEngine->volume, 1.0f, 1e-3f);
    EXPECT_NEAR(s.LowEngine->volume, 0.0f, 1e-3f);
    run(1500, 0.0f, 200);  // steady, no throttle: the low layer comes back
    EXPECT_NEAR(s.LowEngine->volume, 0.5f, 1e-3f);
    EXPECT_NEAR(s.HighEngine->volume, 0.0f, 1e-3f);
    EXPECT_NEAR(s.IdleEngine->volume, 1.8f - 1.7f, 1e-3f);

    // While a gear change sounds, throttle does not bring the high layer in.
    car().motorRPM = 1500, car().accel = 1, car().shiftTime = 1.0f;
    for (int i = 0; i < 200; ++i) fx->UpdateEngineSound(car());
    EXPECT_NEAR(s.HighEngine->volume, 0.0f, 1e-3f);

    // At or below 100 rpm the pitch bottoms out at 1 and pitches are left alone.
    s.HighEngine->pitch = 3.0f;
    run(50, 0, 200);
    EXPECT_FLOAT_EQ(car().Pitch, 1.0f);
    EXPECT_FLOAT_EQ(s.HighEngine->pitch, 3.0f);
    EXPECT_NEAR(s.IdleEngine->volume, 1.0f, 1e-3f);
    EXPECT_NEAR(s.LowEngine->volume, 0.5f, 1e-3f);
    EXPECT_TRUE(s.IdleEngine->isPlaying());  // the layers never stop
}

TEST_F(EffectsTest, GearChangeSoundOnlyForAcceptedShifts) {
    const int before = audio->Count(content::sounds::kGearChange, AudioEvent::Kind::Play);
    car().shiftDelay = 0;
    car().currentGear = 1;
    car().ShiftUp();
    car().ShiftUp();  // within a second of the last: refused
    EXPECT_EQ(car().currentGear, 2);
    car().currentGear = int(car().carSetting.gears.size()) - 1;
    car().shiftDelay = 0;
    car().ShiftUp();  // top gear: refused
    EXPECT_EQ(audio->Count(content::sounds::kGearChange, AudioEvent::Kind::Play) - before, 1);
}

TEST_F(EffectsTest, BoostSoundAndFlamesRiseWhileBoostingAndFadeAfter) {
    AudioSource* nitro = car().carSounds.nitro.get();
    ParticleSystem* flame = car().carParticles.shiftParticle1.get();
    car().powerShift = 80;
    for (int i = 0; i < 200; ++i) fx->UpdateBoost(car(), true);
    EXPECT_TRUE(nitro->isPlaying());
    EXPECT_NEAR(nitro->volume, 1.0f, 1e-3f);
    EXPECT_NEAR(flame->emissionRate, 50.0f, 0.05f);
    car().powerShift = 0;  // held but empty: no flames
    for (int i = 0; i < 200; ++i) fx->UpdateBoost(car(), true);
    EXPECT_NEAR(flame->emissionRate, 0.0f, 0.05f);
    for (int i = 0; i < 20; ++i) fx->UpdateBoost(car(), false);
    EXPECT_TRUE(nitro->isPlaying());  // fading by 2 per second
    EXPECT_NEAR(nitro->volume, 1.0f / 3.0f, 1e-3f);
    for (int i = 0; i < 20; ++i) fx->UpdateBoost(car(), false);
    EXPECT_EQ(nitro->volume, 0.0f);
    EXPECT_FALSE(nitro->isPlaying());
}

TEST_F(EffectsTest, WheelEffectDustSmokeAndSurfaceSounds) {
    GameObject* untagged = CreateObject("Kerb");
    untagged->AddComponent<BoxCollider>();
    const auto table = content::surfaces::HitGroundTable();
    const HitGround& gravel = table[4];
    ASSERT_EQ(gravel.tag, content::surfaces::kGravel);

    // First contact makes the wheel's effect object, with a positional sound.
    car().speed = 8, car().brake = false, car().accel = 0.5f;
    fx->WheelOnGround(car(), 0, HitOn(ground, 0.1f));
    GameObject* effect = car().Particle[0].get();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->name, "WheelParticle");
    EXPECT_EQ(effect->transform.parent(), &rig.car.root->transform);
    AudioSource* sound = CarEffects::WheelSound(car(), 0);
    ParticleSystem* dust = CarEffects::WheelParticles(car(), 0);
    ASSERT_TRUE(sound && dust);
    EXPECT_EQ(sound->maxDistance, 50.0f);
    EXPECT_EQ(sound->spatialBlend, 1.0f);
    EXPECT_EQ(sound->dopplerLevel, 5.0f);
    EXPECT_EQ(sound->rolloffMode, AudioRolloffMode::Custom);
    // Rolling above speed 5 on gravel: dust at half volume with the gravel's sound and colour.
    EXPECT_TRUE(dust->enableEmission);
    EXPECT_EQ(sound->volume, 0.5f);
    EXPECT_EQ(sound->clip, gravel.groundSound);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(dust->startColor, gravel.brakeColor);
    // A sideways slide on it switches to the skid sound; in the air the dust stops.
    fx->WheelOnGround(car(), 0, HitOn(ground, 2.0f));
    EXPECT_EQ(sound->clip, gravel.brakeSound);
    fx->WheelInAir(car(), 0);
    EXPECT_FALSE(dust->enableEmission);

    struct Case {
        const char* what;
        int wheel;
        bool brake;
        float accel, speed, slip;
        bool smoke;
        float volume;  // -1: left as it was
    };
    const Case cases[] = {
        {"rear wheel, handbrake", 2, true, 0.0f, 3.0f, 0.0f, true, 10.0f},
        {"front wheel, handbrake", 1, true, 0.0f, 3.0f, 0.0f, false, -1},
        {"front wheel, handbrake and back pedal", 1, true, -1.0f, 3.0f, 0.0f, true, 10.0f},
        {"rear wheel, handbrake, crawling", 3, true, 0.0f, 0.8f, 0.0f, false, -1},
        {"rear wheel gripping", 3, false, 1.0f, 3.0f, 0.3f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        car().brake = c.brake, car().accel = c.accel, car().speed = c.speed;
        AudioSource* a = CarEffects::WheelSound(car(), c.wheel);
        const AudioClipPtr clipBefore = a ? a->clip : nullptr;
        fx->WheelOnGround(car(), c.wheel, HitOn(untagged, c.slip));
        a = CarEffects::WheelSound(car(), c.wheel);
        ParticleSystem* p = CarEffects::WheelParticles(car(), c.wheel);
        ASSERT_TRUE(p && a);
        EXPECT_EQ(p->enableEmission, c.smoke);
        if (c.volume >= 0) {
            EXPECT_EQ(a->volume, c.volume);
        }
        EXPECT_EQ(a->clip, clipBefore);  // no surface entry: the clip is left alone
    }
}

TEST_F(EffectsTest, NoTemplateNoWheelEffects) {
    car().carParticles.brakeParticlePerfab.Reset();
    car().speed = 10;
    fx->WheelOnGround(car(), 2, HitOn(ground, 3.0f));
    EXPECT_FALSE(car().Particle[2]);
}

TEST_F(FxTest, ReversingWithTheBackPedalLightsTheWayTheDriverExpects) {
    Ground();
    Rig r = DriveRig(0);
    Seconds(1);  // settled, standing: the brake lights glow below speed 1
    VehicleControl* car = r.vc();
    EXPECT_EQ(car->carLights.brakeLights[0]->intensity, 8.0f);
    r.cam->CarAccelBack(-1.0f);
    float brakeWhileSlow = -1, brakeAfter = -1;
    for (int i = 0; i < 240; ++i) {
        eng.Frame();
        if (car->speed < 0.5f) brakeWhileSlow = car->carLights.brakeLights[0]->intensity;
    }
    brakeAfter = car->carLights.brakeLights[0]->intensity;
    EXPECT_EQ(brakeWhileSlow, 8.0f);
    EXPECT_GT(car->speed, 2.0f);
    EXPECT_EQ(car->currentGear, 0);
    EXPECT_EQ(brakeAfter, 0.0f);  // the mirrored pedal drives: no brake lights once moving
    EXPECT_EQ(car->carLights.reverseLights[0]->intensity, 8.0f);
    EXPECT_TRUE(car->carLights.reverseLights[0]->enabled());
    // Pushing the forward pedal while rolling back brakes: the brake lights come on.
    r.cam->CarAccelBack(0.0f);
    r.cam->CarAccelForward(1.0f);
    Seconds(0.4f);
    EXPECT_EQ(car->carLights.brakeLights[0]->intensity, 8.0f);
}
