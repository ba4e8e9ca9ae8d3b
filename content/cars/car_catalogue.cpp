/*
 * Builds cars from the loaded car data and answers lookups of their names, prices, paints and
 * stats. BuildCar creates an inactive root, hangs body, wheels, lamps and viewpoints on it, adds
 * physics, sound and control for a car that is to be driven, and then activates it if asked. Body
 * and wheel meshes, like the paint list, are cached beside the data's version number and renewed
 * on the next request after it changes. Glass, trim and wheel materials are shared between cars,
 * while each car gets its own paint.
 */
#include "content/cars/car_catalogue.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "content/cars/car_data.h"
#include "content/cars/car_meshes.h"
#include "content/cars/surfaces.h"
#include "content/sounds/sound_bank.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/particles.h"
#include "game/driving/anti_roll_bar.h"
#include "game/driving/car_effects.h"
#include "game/driving/police_lights.h"
#include "game/driving/vehicle_damage.h"

using namespace engine;
using namespace game;
using content::carmesh::Key;
using content::carmesh::LoftSpec;

namespace content {

namespace {

using cars::CarModel;

// Everything added through here goes to submesh 2, which BuildCar covers with the trim material.
void Box(Mesh& m, Vec3 lo, Vec3 hi, Color c) { carmesh::Add(m, carmesh::ColoredBox(lo, hi, c), 2); }

// Bumpers, grille and mirrors every body has, placed from its loft.
void CommonTrim(Mesh& m, const CarModel& md, Color bumper) {
    const LoftSpec& l = md.lower;
    const float zf = l.zFront, zb = l.zBack;
    // The bumpers end 4 cm inside the body's width on each side, measured at the very front and
    // very back.
    const float hwf = carmesh::Sample(l.halfWidth, zf) - 0.04f, hwb = carmesh::Sample(l.halfWidth, zb) - 0.04f;
    const float bf = carmesh::Sample(l.bottom, zf), bb = carmesh::Sample(l.bottom, zb);
    const float tf = carmesh::Sample(l.top, zf);
    // The box reaches 10 cm into the body and 5 cm out of it, so no gap shows where the loft
    // curves away. The rear bumper mirrors this.
    Box(m, {-hwf, bf - 0.02f, zf - 0.1f}, {hwf, bf + 0.16f, zf + 0.05f}, bumper);
    Box(m, {-hwb, bb - 0.02f, zb - 0.05f}, {hwb, bb + 0.16f, zb + 0.1f}, bumper);
    // The grille starts 2 cm above the bumper and ends 8 cm below the body's top edge, but is at
    // least 6 cm high. With the bottom at 0.3 and the top at 0.6 it runs from 0.48 to 0.54,
    // because 0.52 would be too low.
    const float gy0 = bf + 0.18f, gy1 = std::max(gy0 + 0.06f, tf - 0.08f);
    Box(m, {-0.42f, gy0, zf - 0.04f}, {0.42f, gy1, zf + 0.015f}, cars::Cars().dark);
    const LoftSpec& g = md.glass;
    const float belt = carmesh::Sample(g.bottom, g.zFront);
    const float hw = carmesh::Sample(md.lower.halfWidth, g.zFront - 0.3f);
    // The low corner must have the smaller x on both sides, hence the choice by sign. For a half
    // width of 0.8 the right mirror spans 0.78 to 0.96 and the left -0.96 to -0.78, each sunk 2 cm
    // into the body.
    for (float s : {-1.0f, 1.0f})
        Box(m, {s > 0 ? hw - 0.02f : -hw - 0.16f, belt + 0.04f, g.zFront - 0.42f},
            {s > 0 ? hw + 0.16f : -hw + 0.02f, belt + 0.16f, g.zFront - 0.28f}, cars::Cars().dark);
}

// Does no range check; callers test the index or pass it through Checked first.
const CarModel& Model(int index) { return cars::Cars().cars[size_t(index)]; }

// A car that gets dented edits its own copy of the shared mesh.
MeshPtr BodyMesh(int index) {
    static std::vector<std::pair<int, MeshPtr>> cache;
    // Grows the cache but never shrinks it. This must happen before the references below are
    // taken, since growing a vector can move its elements.
    cache.resize(std::max(cache.size(), size_t(CarCount())));
    auto& [version, m] = cache[size_t(index)];
    if (m && version == cars::Cars().version) return m;
    version = cars::Cars().version;
    // Built from the model as it is now, whenever it is first drawn or dented.
    m = Mesh::Later(Model(index).name + "Body", [md = Model(index)](Mesh& body) {
        // Submesh 0 is paint, 1 glass and 2 trim; the material list in BuildCar follows the same
        // order. The lambda holds its own copy of the model, so it does not depend on the loaded
        // data when it runs later.
        body.SetSubMeshCount(3);
        carmesh::Add(body, carmesh::Loft(md.lower), 0);
        carmesh::Add(body, carmesh::Loft(md.roof), 0);
        carmesh::Add(body, carmesh::Loft(md.glass), 1);
        CommonTrim(body, md, md.bumper);
        for (const cars::TrimBox& b : md.trim) Box(body, b.from, b.to, b.colour);
        body.RecalculateBounds();
    });
    return m;
}

MeshPtr WheelMesh(int index) {
    static std::vector<std::pair<int, MeshPtr>> cache;
    cache.resize(std::max(cache.size(), size_t(CarCount())));
    auto& [version, m] = cache[size_t(index)];
    // Same scheme as BodyMesh, except that the wheel is made straight away. Radius and width are
    // read from the current data, so a new version needs a new mesh.
    if (!m || version != cars::Cars().version) m = carmesh::Wheel(Model(index).wheelRadius, Model(index).wheelWidth);
    version = cars::Cars().version;
    return m;
}

// Two meshes serve all lamps, one for each direction; a positive `facing` means forwards.
MeshPtr LensMesh(float facing) {
    static MeshPtr front = carmesh::Lens(0.2f, 0.1f, 1.0f), back = carmesh::Lens(0.2f, 0.1f, -1.0f);
    return facing > 0 ? front : back;
}

struct SharedMaterials {
    MaterialPtr glass, trim, wheel;
};
// Created on first use and then handed to every car, so changing one of these changes all cars
// that wear it. Anything that differs per car needs its own material, as the paint has.
const SharedMaterials& Materials() {
    static const SharedMaterials m = [] {
        SharedMaterials s;
        s.glass = Material::Create("CarGlass", {0.1f, 0.14f, 0.19f, 1});
        s.glass->smoothness = 0.95f;
        s.trim = Material::Create("CarTrim", Color::White());
        s.trim->smoothness = 0.45f;
        s.wheel = Material::Create("CarWheel", Color::White());
        s.wheel->smoothness = 0.35f;
        return s;
    }();
    return m;
}

// Layer and tag are copied at this moment, so the parent's must be final before children are made.
// BuildCar therefore sets them on the root first.
GameObject* Child(GameObject* parent, const std::string& name, const Vec3& localPos) {
    GameObject* o = CreateObject(name, parent);
    o->layer = parent->layer;
    o->tag = parent->tag;
    o->transform.SetLocalPosition(localPos);
    return o;
}

// Materials are matched to submeshes by position, so their order has to follow the mesh.
void ShowMesh(GameObject* o, MeshPtr mesh, std::vector<MaterialPtr> materials) {
    o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    o->AddComponent<MeshRenderer>()->sharedMaterials = std::move(materials);
}

// A lamp: a lens that glows, and (unless `range` is 0) a small light beside it.
Light* Lamp(GameObject* root, const std::string& name, const Vec3& pos, float facing, Color glow, float range,
            float fullIntensity, float startIntensity) {
    GameObject* o = Child(root, name, pos);
    // Each lamp gets its own lens material because lamps light up separately. Unlit, the lens
    // shows 35% of the glow colour, so a red of 1 becomes 0.35.
    auto lensMat = Material::Create(name + "Lens", Color(glow.r * 0.35f, glow.g * 0.35f, glow.b * 0.35f, 1));
    ShowMesh(o, LensMesh(facing), {lensMat});
    // Without a light there is nothing to switch: the lens glows permanently and the caller gets
    // null. Head lamps use this path.
    if (range <= 0) {
        lensMat->emission = glow;
        return nullptr;
    }
    auto* light = o->AddComponent<Light>();
    light->type = LightType::Point;
    light->color = glow;
    light->range = range;
    light->intensity = startIntensity;
    // A lamp that starts at intensity 0, as brake and reverse lamps do, has its light disabled
    // too. Police lamps start at 4 and so begin enabled.
    light->SetEnabled(startIntensity != 0);
    auto* g = o->AddComponent<LampGlow>();
    g->light.Reset(light);
    g->lens.Reset(o->GetComponent<MeshRenderer>());
    g->glow = glow;
    g->fullIntensity = fullIntensity;
    return light;
}

// Adds a sound source on a child object of its own. A null `clip` leaves the source without one,
// as for the siren, whose clips are given to PoliceLights instead.
AudioSource* Sound(GameObject* root, const std::string& name, const char* clip, bool loop, bool playOnAwake,
                   float volume) {
    GameObject* o = Child(root, name, {0, 0, 0});
    auto* s = o->AddComponent<AudioSource>();
    s->clip = clip ? content::sounds::Bank().Get(clip) : nullptr;
    s->loop = loop;
    s->playOnAwake = playOnAwake;
    s->volume = volume;
    s->spatialBlend = 0.8f;
    s->minDistance = 6.0f;
    s->maxDistance = 120.0f;
    return s;
}

GameObject* WheelDustTemplate(const std::string& carName) {
    GameObject* t = Engine::Current().CreateTemplate(carName + "_WheelDust");
    // The clone is placed unturned at the wheel's centre: the puff rises from a little lower.
    GameObject* puff = Engine::Current().CreateTemplate("Puff", t);
    puff->transform.SetLocalPosition({0, -0.15f, 0});
    puff->transform.SetLocalRotation(EulerToQuat({-90.0f, 0, 0}));  // the cone opens upwards
    auto* ps = puff->AddComponent<ParticleSystem>();
    // Emission is off although a rate is set, so a clone makes no dust until it is switched on. At
    // 70 a second and 1.8 seconds of life about 126 puffs are alive, well under the limit of 300.
    ps->enableEmission = false;
    ps->emissionRate = 70.0f;
    ps->maxParticles = 300;
    ps->startSize = 0.8f;
    ps->sizeJitter = 0.3f;
    ps->startSpeed = 1.3f;
    ps->startLifetime = 1.8f;
    ps->startRotationRange = 180.0f;
    ps->startSpinRange = 40.0f;
    // Negative gravity lets the dust drift upwards, while drag slows it and each puff grows to
    // four times its size and fades to nothing.
    ps->gravityModifier = -0.04f;
    ps->drag = 1.4f;
    ps->endSizeMultiplier = 4.0f;
    ps->endAlpha = 0.0f;
    ps->shape = ParticleShape::Cone;
    ps->shapeAngle = 40.0f;
    ps->shapeRadius = 0.25f;
    ps->startColor = {0.85f, 0.85f, 0.87f, 0.55f};
    return t;
}

ParticleSystem* Flame(GameObject* root, const std::string& name, const Vec3& pos) {
    GameObject* o = Child(root, name, pos);
    o->transform.SetLocalRotation(AngleAxis(180.0f, {0, 1, 0}));  // the cone opens backwards
    auto* ps = o->AddComponent<ParticleSystem>();
    // Here the rate itself is 0, so the flame stays dark until someone raises it.
    ps->emissionRate = 0.0f;
    ps->maxParticles = 80;
    ps->startColor = {1.0f, 0.55f, 0.15f, 0.9f};
    ps->startSize = 0.3f;
    ps->startSpeed = 3.5f;
    ps->startLifetime = 0.2f;
    ps->endSizeMultiplier = 0.3f;
    ps->shapeAngle = 8.0f;
    ps->shapeRadius = 0.04f;
    ps->blend = ParticleBlend::Additive;
    return ps;
}

// Comes to 0.75, so a top speed of 200 in the car data becomes a limit of 150 for the controller.
constexpr float kSpeedUnitsPerKmh = 2.7f / 3.6f;

// The controller's tyre curves are forces; scaled by the weight each wheel carries they give the
// same grip to a light car and a heavy one. The controller divides the stiffness by its grip
// state, which sits at 1.5 while driving; the sideways curve peaks at 7500.
float TyreStiffness(const CarModel& md) {
    constexpr float kDrivingSlip = 1.5f, kSidewaysPeak = 7500.0f, kGravity = 9.81f;
    // With grip 1 and a mass of 1200 each wheel carries 300 kg, or 2943 N, and the result is about
    // 0.589. Put back into the curve, 7500 * 0.589 / 1.5 gives those 2943 N again.
    return md.grip * (md.mass / 4.0f) * kGravity * kDrivingSlip / kSidewaysPeak;
}

// What one wheel holds at rest when it grips as hard as `grip` says, N.
float TyreGripForce(const CarModel& md) { return md.grip * (md.mass / 4.0f) * 9.81f; }

// A wrong index gives a logged warning and the first entry, so BuildCar carries on with a usable
// car or colour instead of failing.
int Checked(int index, int count, const char* what) {
    if (index >= 0 && index < count) return index;
    LogWarning("BuildCar: {} {} is out of range 0..{}, using 0", what, index, count - 1);
    return 0;
}

}  // namespace

int CarCount() { return int(cars::Cars().cars.size()); }

// An index out of range gives an empty string, not the first car as in BuildCar. The pointer leads
// into the loaded car data, so copy the name if it has to outlive that data.
const char* CarName(int vehicleIndex) {
    return vehicleIndex >= 0 && vehicleIndex < CarCount() ? Model(vehicleIndex).name.c_str() : "";
}

const std::vector<Color>& CarColors() {
    // Kept between calls so that a reference can be returned. The starting version -1 marks the
    // list as not yet filled; a later change of version refills the same vector, so references
    // held by callers see the new colours.
    static std::pair<int, std::vector<Color>> colors{-1, {}};
    if (colors.first != cars::Cars().version) {
        colors.second.clear();
        for (const cars::Paint& p : cars::Cars().paints) colors.second.push_back(p.colour);
        colors.first = cars::Cars().version;
    }
    return colors.second;
}

// Same order as the cars, so a vehicle index can be used on the result directly.
std::vector<int> CarPrices() {
    std::vector<int> out;
    for (const CarModel& c : cars::Cars().cars) out.push_back(c.price);
    return out;
}

// Same order as CarColors, so one colour index fits both lists.
std::vector<int> PaintPrices() {
    std::vector<int> out;
    for (const cars::Paint& p : cars::Cars().paints) out.push_back(p.price);
    return out;
}

CarStats CarStatsOf(int vehicleIndex) {
    // An unknown car gets default stats, without a warning.
    if (vehicleIndex < 0 || vehicleIndex >= CarCount()) return {};
    const CarModel& c = Model(vehicleIndex);
    return {c.speedStat, c.handlingStat, c.brakingStat, c.accelerationStat};
}

void PaintCar(const BuiltCar& car, const Color& color) {
    // Works on the body's material in place. BuildCar makes that paint for one car and puts it
    // first in the list, so other cars keep their colour. A car without a body is left alone.
    if (car.body)
        if (MaterialPtr m = car.body->sharedMaterial()) m->color = color;
}

// Builds from the root outwards. The parts for a display car come first; everything after the
// early return is for a car that drives. Both indices are corrected before use, so the lookups
// below can rely on them.
BuiltCar BuildCar(int vehicleIndex, int colorIndex, const CarOptions& o) {
    vehicleIndex = Checked(vehicleIndex, CarCount(), "vehicle");
    colorIndex = Checked(colorIndex, int(CarColors().size()), "colour");
    const CarModel& md = Model(vehicleIndex);
    const bool drive = o.use == CarOptions::Use::Drive;
    BuiltCar out;

    GameObject* root = CreateObject(o.name.empty() ? md.name : o.name);
    root->SetActive(false);  // wired while inactive, so every part wakes complete
    root->tag = o.tag;
    root->layer = o.layer;
    root->transform.SetLocalPosition(o.position + Vec3(0, md.rideHeight, 0));
    root->transform.SetLocalRotation(AngleAxis(o.yaw, {0, 1, 0}));
    // The car data measures heights from the ground, but the root's origin lies rideHeight above
    // it. With a ride height of 0.6, a lamp at height 0.7 ends up at 0.1 under the root.
    const Vec3 ground(0, -md.rideHeight, 0);  // body coordinates to the root's
    out.root = root;

    // Body: own paint, shared glass and trim.
    GameObject* body = Child(root, "Body", ground);
    auto paint = Material::Create(md.name + "Paint", CarColors()[size_t(colorIndex)]);
    paint->smoothness = 0.7f;
    ShowMesh(body, BodyMesh(vehicleIndex), {paint, Materials().glass, Materials().trim});
    out.body = body->GetComponent<MeshRenderer>();

    // Wheels: front right, front left, back right, back left, at the suspension tops.
    const float mountY = md.wheelRadius + md.suspension * 0.5f - md.rideHeight;
    const char* wheelNames[4] = {"Wheel_FR", "Wheel_FL", "Wheel_BR", "Wheel_BL"};
    GameObject* wheels[4];
    for (int i = 0; i < 4; ++i) {
        // Even positions are the right side, the first two the front axle. The controller's wheel
        // references further down rely on this order.
        const float x = (i % 2 == 0) ? md.track : -md.track;
        const float z = i < 2 ? md.frontAxle : md.backAxle;
        // The mount lies half the suspension travel above the centre of a wheel standing on the
        // ground. With radius 0.33, travel 0.2 and ride height 0.6 that is -0.17 under the root,
        // or 0.43 above the ground.
        wheels[i] = Child(root, wheelNames[i], {x, mountY, z});
        ShowMesh(wheels[i], WheelMesh(vehicleIndex), {Materials().wheel});
    }

    // Lamps.
    std::vector<Ref<Light>> brakeLights, reverseLights, red, blue;
    // The counter restarts for each kind of lamp, so names run BrakeLight0, BrakeLight1, then
    // ReverseLight0 and so on.
    int n = 0;
    for (const Vec3& p : md.brakeLamps)
        brakeLights.emplace_back(Lamp(root, "BrakeLight" + std::to_string(n++), p + ground, -1, {1, 0.05f, 0.03f, 1}, 4.0f, 8.0f, 0));
    n = 0;
    for (const Vec3& p : md.reverseLamps)
        reverseLights.emplace_back(Lamp(root, "ReverseLight" + std::to_string(n++), p + ground, -1, {1, 0.97f, 0.9f, 1}, 5.0f, 8.0f, 0));
    n = 0;
    // A range of 0 asks for the lens without a light, so there is no result to keep.
    for (const Vec3& p : md.headLamps) Lamp(root, "HeadLamp" + std::to_string(n++), p + ground, 1, {1, 0.95f, 0.8f, 1}, 0, 0, 0);
    if (md.lightBar) {
        const float y = md.lightBar->height, z = md.lightBar->z;
        for (float x : md.lightBar->red) red.emplace_back(Lamp(root, "PoliceRed", Vec3(x, y, z) + ground, 1, {1, 0.05f, 0.05f, 1}, 9.0f, 4.0f, 4.0f));
        for (float x : md.lightBar->blue) blue.emplace_back(Lamp(root, "PoliceBlue", Vec3(x, y, z) + ground, 1, {0.1f, 0.3f, 1, 1}, 9.0f, 4.0f, 4.0f));
        // The siren's source sits before the lights on one object, so it is ready when they wake.
        AudioSource* siren = drive ? Sound(root, "LightBar", nullptr, true, false, 0.8f) : nullptr;
        // A display car has no siren, so the bar object is made here instead; the flashing lights
        // work from the same component either way.
        GameObject* bar = siren ? &siren->gameObject() : Child(root, "LightBar", {0, 0, 0});
        auto* pl = bar->AddComponent<PoliceLights>();
        pl->RedLights = red;
        pl->BlueLights = blue;
        pl->activeLight = o.policeLightsOn;
        if (siren) {
            pl->policeAudioSource.Reset(siren);
            pl->policeAudioClips = {content::sounds::Bank().Get(content::sounds::kSirenWail),
                                    content::sounds::Bank().Get(content::sounds::kSirenYelp)};
        }
    }

    // Camera viewpoints: the driver's seat and a high view from behind.
    GameObject* seat = Child(root, "View_Driver", md.driverEye + ground);
    // Sits 5.2 behind the rear end and 3.6 above the ground, tilted 20 degrees down towards the
    // car.
    GameObject* high = Child(root, "View_High", Vec3(0, 3.6f, md.lower.zBack - 5.2f) + ground);
    high->transform.SetLocalRotation(EulerToQuat({20.0f, 0, 0}));

    if (!drive) {
        // With `active` false the car is returned asleep, and the caller can finish its own
        // changes before activating the root.
        if (o.active) root->SetActive(true);
        return out;
    }

    // Physics.
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = md.mass;
    // The colliders hang on children of the root, which holds the rigidbody, so together they form
    // one solid body.
    GameObject* hull = Child(root, "BodyCollider", ground + md.bodyCentre);
    hull->AddComponent<BoxCollider>()->size = md.bodySize;
    GameObject* cabin = Child(root, "CabinCollider", ground + md.cabinCentre);
    cabin->AddComponent<BoxCollider>()->size = md.cabinSize;

    // Sounds: three engine layers that never stop, boost, gear change, crash.
    namespace s = content::sounds;
    // The engine layers loop from the moment the car wakes, but at volume 0, so they are silent
    // until the volume is raised. The boost also loops and starts at 0, but has to be started
    // explicitly.
    AudioSource* idle = Sound(root, "EngineIdle", s::kEngineIdle, true, true, 0);
    AudioSource* low = Sound(root, "EngineLow", s::kEngineLow, true, true, 0);
    AudioSource* highLayer = Sound(root, "EngineHigh", s::kEngineHigh, true, true, 0);
    AudioSource* nitro = Sound(root, "Nitro", s::kBoost, true, false, 0);
    AudioSource* gear = Sound(root, "GearShift", s::kGearChange, false, false, 0.8f);
    AudioSource* crash = Sound(root, "Crash", s::kCarCrash, false, false, 1.0f);

    // Boost flames at the exhausts.
    std::vector<ParticleSystem*> flames;
    n = 0;
    for (const Vec3& p : md.exhausts) {
        GameObject* pipe = Child(root, "Exhaust" + std::to_string(n), p + ground);
        auto pipeMesh = carmesh::ColoredBox({-0.05f, -0.05f, -0.06f}, {0.05f, 0.05f, 0.1f}, cars::Cars().chrome);
        ShowMesh(pipe, pipeMesh, {Materials().trim});
        // The pipe reaches 6 cm behind its centre and the flame starts at 8 cm, just clear of the
        // end. The number is raised here and not at the pipe, so that both parts carry the same
        // one.
        flames.push_back(Flame(root, "Flame" + std::to_string(n++), p + ground + Vec3(0, 0, -0.08f)));
    }
    // The controller takes two flames. A car with one exhaust gets a second at the same pipe,
    // slightly higher and further back.
    if (flames.size() == 1) flames.push_back(Flame(root, "Flame1", md.exhausts[0] + ground + Vec3(0, 0.02f, -0.1f)));

    auto* vc = root->AddComponent<VehicleControl>();
    vc->controlMode = o.controlMode;
    vc->activeControl = o.activeControl;
    ConnectWheel& cw = vc->carWheels.wheels;
    cw.frontWheelDrive = md.frontDrive;
    cw.backWheelDrive = md.backDrive;
    // The order set up above: front right, front left, back right, back left.
    cw.frontRight.Reset(wheels[0]);
    cw.frontLeft.Reset(wheels[1]);
    cw.backRight.Reset(wheels[2]);
    cw.backLeft.Reset(wheels[3]);
    vc->carWheels.setting.Radius = md.wheelRadius;
    vc->carWheels.setting.Distance = md.suspension;
    vc->carWheels.setting.Weight = md.wheelWeight;
    CarSetting& cs = vc->carSetting;
    cs.hitGround = surfaces::HitGroundTable();
    // The driver's seat is the first view, the high one the second.
    cs.cameraSwitchView = {Ref<GameObject>(seat), Ref<GameObject>(high)};
    cs.springs = md.springs;
    // Critical damping for a quarter of the car is 2 * sqrt(spring * mass / 4); `damping` is the
    // fraction of it to use. Springs of 40000 and a mass of 1600 give 8000, so a damping of 0.3
    // sets 2400.
    cs.dampers = md.damping * 2.0f * std::sqrt(md.springs * md.mass / 4.0f);
    cs.carPower = md.carPower;
    cs.shiftPower = md.shiftPower;
    cs.maxSteerAngle = md.maxSteer;
    cs.shiftCentre = md.shiftCentre;
    cs.stiffness = TyreStiffness(md);
    cs.gears = md.gears;
    // Force times radius makes this a torque per wheel. With 2943 N of grip, a brakeGrip of 1.2
    // and a radius of 0.33 it is about 1165 Nm; a brakeGrip above 1 asks for more than the tyre
    // can hold.
    cs.brakePower = md.brakeGrip * TyreGripForce(md) * md.wheelRadius;
    cs.LimitForwardSpeed = md.topSpeed * kSpeedUnitsPerKmh;
    vc->carLights.brakeLights = brakeLights;
    vc->carLights.reverseLights = reverseLights;
    vc->carSounds.IdleEngine.Reset(idle);
    vc->carSounds.LowEngine.Reset(low);
    vc->carSounds.HighEngine.Reset(highLayer);
    vc->carSounds.nitro.Reset(nitro);
    vc->carSounds.switchGear.Reset(gear);
    // Each car gets a dust template of its own, named after the root and therefore after `o.name`
    // when that is given.
    vc->carParticles.brakeParticlePerfab.Reset(WheelDustTemplate(root->name));
    vc->carParticles.shiftParticle1.Reset(flames[0]);
    vc->carParticles.shiftParticle2.Reset(flames[1]);
    root->AddComponent<CarEffects>();
    auto* bars = root->AddComponent<AntiRollBar>();
    bars->front = md.antiRollFront;
    bars->back = md.antiRollBack;
    out.control = vc;

    auto* damage = root->AddComponent<VehicleDamage>();
    // The body is the one mesh listed for denting; wheels, lamps and pipes are not in the list.
    damage->optionalMeshList = {Ref<MeshFilter>(body->GetComponent<MeshFilter>())};
    damage->crashSound.Reset(crash);

    // Must come after all wiring, since the components wake here and expect their references to be
    // set.
    if (o.active) root->SetActive(true);
    return out;
}

}  // namespace content
