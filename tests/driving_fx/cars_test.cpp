/*
 * Builds cars through content::BuildCar and checks that they come back complete, distinct and
 * drivable. Two tests loop over the whole catalogue, first inspecting parts and sizes, then
 * driving each car by writing to its VehicleControl directly, with no camera involved. Another
 * checks the surface table on its own, and the last covers showroom builds, which carry no control
 * or rigid body, and the fallback for bad indexes.
 */
#include <set>
#include <tuple>

#include "content/cars/surfaces.h"
#include "engine/core/log.h"
#include "fx_fixture.h"
#include "game/driving/car_effects.h"
#include "game/driving/police_lights.h"
#include "game/driving/vehicle_damage.h"

using namespace engine;
using namespace game;

TEST_F(FxTest, FiveDifferentCarsEachFullyEquippedAndDrivable) {
    Ground();
    std::set<std::string> names;
    std::set<float> lengths, heights, wheelSizes;
    for (int i = 0; i < content::CarCount(); ++i) {
        SCOPED_TRACE(content::CarName(i));
        content::BuiltCar car = content::BuildCar(i, i, {.position = {float(i) * 12.0f, 0, 0}, .tag = "Untagged"});
        ASSERT_TRUE(car.root && car.body && car.control);
        names.insert(content::CarName(i));
        const Bounds b = car.body->GetComponent<MeshFilter>()->sharedMesh->bounds();
        // Sizes are stored as rounded tenths, so 4.23 and 4.18 both become 42 and count as one
        // length; only differences that survive the rounding make the set grow.
        lengths.insert(std::round(b.size().z * 10));
        heights.insert(std::round(b.size().y * 10));
        wheelSizes.insert(car.control->carWheels.setting.Radius);
        EXPECT_GT(car.body->GetComponent<MeshFilter>()->sharedMesh->vertexCount(), 1000);  // dense enough to dent
        // The paint index equals the car index in this loop, so each car must wear its own entry
        // of the colour list.
        EXPECT_EQ(car.body->sharedMaterial()->color, content::CarColors()[size_t(i)]);

        const VehicleControl& vc = *car.control;
        EXPECT_EQ(vc.carSetting.cameraSwitchView.size(), 2u);
        EXPECT_FALSE(vc.carLights.brakeLights.empty());
        EXPECT_FALSE(vc.carLights.reverseLights.empty());
        EXPECT_TRUE(vc.carSounds.IdleEngine && vc.carSounds.LowEngine && vc.carSounds.HighEngine);
        EXPECT_TRUE(vc.carSounds.nitro && vc.carSounds.switchGear);
        EXPECT_TRUE(vc.carParticles.brakeParticlePerfab && vc.carParticles.shiftParticle1 && vc.carParticles.shiftParticle2);
        EXPECT_GE(vc.carSetting.hitGround.size(), 4u);
        EXPECT_NE(car.root->GetComponent<CarEffects>(), nullptr);
        EXPECT_NE(car.root->GetComponent<VehicleDamage>(), nullptr);
        // Comparing two booleans checks both directions: the police car must have the lights and
        // every other car must lack them.
        EXPECT_EQ(car.root->GetComponentInChildren<PoliceLights>() != nullptr, i == content::kPoliceCarIndex);
    }
    EXPECT_EQ(names.size(), 5u);
    EXPECT_EQ(lengths.size(), 5u);
    // With five cars, four distinct values let one pair share a height or a wheel radius, while
    // names and lengths must all differ.
    EXPECT_GE(heights.size(), 4u);
    EXPECT_GE(wheelSizes.size(), 4u);
}

TEST_F(FxTest, EachCarDrivesOffTurnsAndStaysUpright) {
    Ground();
    for (int i = 0; i < content::CarCount(); ++i) {
        SCOPED_TRACE(content::CarName(i));
        content::BuiltCar car = content::BuildCar(i, 0, {.position = {float(i) * 40.0f, 0, 0}, .tag = "Untagged"});
        VehicleControl* vc = car.control;
        vc->accelFwd = 1.0f;
        Seconds(5);
        // In the game's speed unit, 0.75 per km/h, so 40 is about 53 km/h.
        EXPECT_GT(vc->speed, 40.0f);
        EXPECT_GT(vc->currentGear, 1);
        vc->steerAmount = 1.0f;
        Seconds(2);
        // This is the cosine of the lean, so 0.9 allows roughly 26 degrees from vertical.
        EXPECT_GT(car.root->transform.up().y, 0.9f);
        const float yaw = car.root->transform.eulerAngles().y;
        EXPECT_GT(yaw, 20.0f);  // it turned right
        // Yaw wraps at 360, so a slight left turn of 20 degrees reads as 340 and would pass the
        // lower bound alone.
        EXPECT_LT(yaw, 300.0f);
        vc->accelFwd = 0.0f;
        vc->activeControl = false;  // out of the way of the next one
    }
}

TEST_F(FxTest, SurfacesHaveTheirOwnDustAndRollingSound) {
    const auto table = content::surfaces::HitGroundTable();
    std::set<std::string> tags, rolls;
    std::set<std::tuple<float, float, float>> dust;
    for (const HitGround& g : table) {
        EXPECT_TRUE(g.groundSound && g.brakeSound) << g.tag;
        tags.insert(g.tag);
        rolls.insert(g.groundSound->name());
        dust.insert({g.brakeColor.r, g.brakeColor.g, g.brakeColor.b});
        EXPECT_EQ(g.grounded, g.tag == "grass" || g.tag == "gravel") << g.tag;
    }
    for (const char* t : {"asphalt", "concrete", "grass", "gravel", "street"}) EXPECT_TRUE(tags.count(t)) << t;
    EXPECT_EQ(rolls.size(), 3u);  // paved hum, grass swish, gravel crunch
    // No two rows may share a dust colour, although several share a rolling sound.
    EXPECT_EQ(dust.size(), table.size());
}

TEST_F(FxTest, ShowroomCarsHaveNoPhysicsAndBadIndexesFallBack) {
    log::Capture cap;
    content::BuiltCar show = content::BuildCar(3, 2, {.use = content::CarOptions::Use::Showroom, .policeLightsOn = true});
    EXPECT_EQ(show.control, nullptr);
    EXPECT_EQ(show.root->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(show.root->GetComponentsInChildren<AudioSource>().size(), 0u);
    ASSERT_NE(show.root->GetComponentInChildren<PoliceLights>(), nullptr);
    Frames(3);  // flashing without a siren

    content::BuiltCar odd = content::BuildCar(9, -1, {.use = content::CarOptions::Use::Showroom, .active = false});
    EXPECT_EQ(odd.root->name, content::CarName(0));
    EXPECT_EQ(odd.body->sharedMaterial()->color, content::CarColors()[0]);
    EXPECT_FALSE(odd.root->activeSelf());
    // One message for car index 9 and one for paint index -1; the valid showroom build above adds
    // none.
    EXPECT_EQ(cap.Count("out of range"), 2);

    // Cars share their model; paint is each car's own.
    content::BuiltCar twin = content::BuildCar(3, 2, {.use = content::CarOptions::Use::Showroom});
    EXPECT_EQ(twin.body->GetComponent<MeshFilter>()->sharedMesh, show.body->GetComponent<MeshFilter>()->sharedMesh);
    // Painting the twin after both cars exist shows that the shared mesh does not bring a shared
    // material with it.
    content::PaintCar(twin, Color::Black());
    EXPECT_EQ(show.body->sharedMaterial()->color, content::CarColors()[2]);
    EXPECT_EQ(twin.body->sharedMaterial()->color, Color::Black());
}
