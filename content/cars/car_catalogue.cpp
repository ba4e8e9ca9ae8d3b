#include "content/cars/car_catalogue.h"

#include <array>
#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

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

// One car's look and handling. Body coordinates have the ground at y = 0 under the car's centre.
struct Model {
    const char* name = "";
    float rideHeight = 1.1f;  // the root's height above the ground at rest
    float wheelRadius = 0.34f, wheelWidth = 0.22f;
    float frontAxle = 1.4f, backAxle = -1.35f, track = 0.78f;
    float suspension = 0.2f;
    LoftSpec lower, glass, roof;
    float mass = 1500.0f;
    float carPower = 120.0f, shiftPower = 150.0f;
    float maxSteer = 25.0f;
    bool frontDrive = true, backDrive = true;
    float springs = 25000.0f;
    float damping = 0.6f;  // share of the critical damping of the body on its springs
    Vec3 shiftCentre{0, -0.8f, 0};
    // Handling: the tyres' peak grip as a share of the car's weight, the top speed in km/h, the
    // brake torque per wheel and the anti-roll bars (N per metre of travel difference).
    float grip = 1.15f;
    float topSpeed = 180.0f;
    std::vector<float> gears{-10.0f, 9.0f, 6.0f, 4.5f, 3.0f, 2.5f};
    float brakeGrip = 1.0f;     // brake torque as the share of the wheel's grip it asks for
    float wheelWeight = 120.0f;  // the wheel's spinning mass, kg
    float antiRollFront = 25000.0f, antiRollBack = 20000.0f;
    Vec3 bodyCentre, bodySize, cabinCentre, cabinSize;  // collision boxes
    std::vector<Vec3> brakeLamps, reverseLamps, headLamps, exhausts;
    Vec3 driverEye{-0.35f, 1.25f, 0.2f};
    bool police = false;
    std::function<void(Mesh&)> trim;  // bumpers, grille, extras
};

constexpr Color kTrimDark{0.09f, 0.09f, 0.1f, 1};
constexpr Color kTrimGrey{0.25f, 0.25f, 0.27f, 1};
constexpr Color kChrome{0.78f, 0.79f, 0.82f, 1};

void Box(Mesh& m, Vec3 lo, Vec3 hi, Color c) { carmesh::Add(m, carmesh::ColoredBox(lo, hi, c), 2); }

// Bumpers, grille and mirrors every body has, placed from its loft.
void CommonTrim(Mesh& m, const Model& md, Color bumper) {
    const LoftSpec& l = md.lower;
    const float zf = l.zFront, zb = l.zBack;
    const float hwf = carmesh::Sample(l.halfWidth, zf) - 0.04f, hwb = carmesh::Sample(l.halfWidth, zb) - 0.04f;
    const float bf = carmesh::Sample(l.bottom, zf), bb = carmesh::Sample(l.bottom, zb);
    const float tf = carmesh::Sample(l.top, zf);
    Box(m, {-hwf, bf - 0.02f, zf - 0.1f}, {hwf, bf + 0.16f, zf + 0.05f}, bumper);
    Box(m, {-hwb, bb - 0.02f, zb - 0.05f}, {hwb, bb + 0.16f, zb + 0.1f}, bumper);
    const float gy0 = bf + 0.18f, gy1 = std::max(gy0 + 0.06f, tf - 0.08f);
    Box(m, {-0.42f, gy0, zf - 0.04f}, {0.42f, gy1, zf + 0.015f}, kTrimDark);
    const LoftSpec& g = md.glass;
    const float belt = carmesh::Sample(g.bottom, g.zFront);
    const float hw = carmesh::Sample(md.lower.halfWidth, g.zFront - 0.3f);
    for (float s : {-1.0f, 1.0f})
        Box(m, {s > 0 ? hw - 0.02f : -hw - 0.16f, belt + 0.04f, g.zFront - 0.42f},
            {s > 0 ? hw + 0.16f : -hw + 0.02f, belt + 0.16f, g.zFront - 0.28f}, kTrimDark);
}

LoftSpec Lower(float zb, float zf, std::vector<Key> hw, std::vector<Key> bottom, std::vector<Key> top, float exponent,
               const Model& md, float archGap) {
    LoftSpec s;
    s.zBack = zb, s.zFront = zf;
    s.halfWidth = std::move(hw), s.bottom = std::move(bottom), s.top = std::move(top);
    s.stations = 48;
    s.ring = 22;
    s.exponent = exponent;
    const float r = md.wheelRadius + archGap;
    s.arches = {{md.frontAxle, md.wheelRadius, r}, {md.backAxle, md.wheelRadius, r}};
    return s;
}

LoftSpec Shell(float zb, float zf, std::vector<Key> hw, float bottom, std::vector<Key> top, float exponent, int stations = 24) {
    LoftSpec s;
    s.zBack = zb, s.zFront = zf;
    s.halfWidth = std::move(hw);
    s.bottom = {{zb, bottom}};
    s.top = std::move(top);
    s.stations = stations;
    s.ring = 18;
    s.exponent = exponent;
    return s;
}

Model Hatchback() {
    Model m;
    m.name = "Hatchback";
    m.wheelRadius = 0.31f, m.wheelWidth = 0.2f;
    m.frontAxle = 1.25f, m.backAxle = -1.2f, m.track = 0.72f;
    m.lower = Lower(-1.95f, 1.95f, {{-1.95f, 0.8f}, {-1.8f, 0.85f}, {1.6f, 0.85f}, {1.95f, 0.74f}},
                    {{-1.95f, 0.36f}, {-1.7f, 0.28f}, {1.7f, 0.28f}, {1.95f, 0.36f}},
                    {{-1.95f, 0.9f}, {-1.85f, 0.97f}, {1.0f, 0.93f}, {1.6f, 0.86f}, {1.95f, 0.7f}}, 4.0f, m, 0.07f);
    m.glass = Shell(-1.8f, 0.98f, {{-1.8f, 0.72f}, {0.98f, 0.76f}}, 0.9f,
                    {{-1.8f, 0.96f}, {-1.72f, 1.44f}, {0.15f, 1.5f}, {0.98f, 0.94f}}, 5.0f);
    m.roof = Shell(-1.72f, 0.14f, {{-1.72f, 0.7f}, {0.14f, 0.72f}}, 1.42f, {{-1.72f, 1.49f}, {-1.6f, 1.53f}, {0.0f, 1.54f}, {0.14f, 1.5f}}, 4.0f, 12);
    m.mass = 1300.0f;
    m.carPower = 24.0f, m.shiftPower = 30.0f;
    m.topSpeed = 170.0f;
    m.maxSteer = 27.0f;
    m.frontDrive = true, m.backDrive = false;
    m.bodyCentre = {0, 0.6f, 0}, m.bodySize = {1.68f, 0.62f, 3.85f};
    m.cabinCentre = {0, 1.2f, -0.4f}, m.cabinSize = {1.46f, 0.58f, 2.5f};
    m.brakeLamps = {{0.62f, 0.82f, -1.96f}, {-0.62f, 0.82f, -1.96f}};
    m.reverseLamps = {{0.36f, 0.74f, -1.96f}};
    m.headLamps = {{0.58f, 0.72f, 1.93f}, {-0.58f, 0.72f, 1.93f}};
    m.exhausts = {{0.45f, 0.3f, -1.96f}};
    m.driverEye = {-0.32f, 1.3f, 0.05f};
    m.trim = [m](Mesh& mesh) { CommonTrim(mesh, m, kTrimGrey); };
    return m;
}

Model Saloon() {
    Model m;
    m.name = "Saloon";
    m.wheelRadius = 0.34f, m.wheelWidth = 0.22f;
    m.frontAxle = 1.42f, m.backAxle = -1.33f, m.track = 0.78f;
    m.lower = Lower(-2.3f, 2.3f, {{-2.3f, 0.82f}, {-2.15f, 0.9f}, {2.0f, 0.9f}, {2.3f, 0.76f}},
                    {{-2.3f, 0.38f}, {-2.05f, 0.3f}, {2.05f, 0.3f}, {2.3f, 0.38f}},
                    {{-2.3f, 0.8f}, {-2.2f, 0.94f}, {-1.3f, 0.98f}, {0.9f, 0.95f}, {2.0f, 0.82f}, {2.3f, 0.66f}}, 4.0f, m,
                    0.08f);
    m.glass = Shell(-1.48f, 1.06f, {{-1.48f, 0.78f}, {1.06f, 0.8f}}, 0.93f,
                    {{-1.48f, 0.98f}, {-0.95f, 1.4f}, {0.25f, 1.43f}, {1.06f, 0.96f}}, 5.0f);
    m.roof = Shell(-0.92f, 0.22f, {{-0.92f, 0.74f}, {0.22f, 0.76f}}, 1.37f, {{-0.92f, 1.42f}, {-0.8f, 1.46f}, {0.1f, 1.47f}, {0.22f, 1.43f}}, 4.0f, 12);
    m.mass = 1500.0f;
    m.carPower = 26.0f, m.shiftPower = 33.0f;
    m.topSpeed = 190.0f;
    m.frontDrive = false, m.backDrive = true;
    m.bodyCentre = {0, 0.63f, 0}, m.bodySize = {1.8f, 0.66f, 4.55f};
    m.cabinCentre = {0, 1.2f, -0.2f}, m.cabinSize = {1.55f, 0.5f, 2.4f};
    m.brakeLamps = {{0.68f, 0.86f, -2.3f}, {-0.68f, 0.86f, -2.3f}};
    m.reverseLamps = {{0.42f, 0.8f, -2.31f}, {-0.42f, 0.8f, -2.31f}};
    m.headLamps = {{0.62f, 0.72f, 2.27f}, {-0.62f, 0.72f, 2.27f}};
    m.exhausts = {{0.5f, 0.32f, -2.31f}};
    m.driverEye = {-0.36f, 1.24f, 0.15f};
    m.trim = [m](Mesh& mesh) { CommonTrim(mesh, m, kChrome); };
    return m;
}

Model Pickup() {
    Model m;
    m.name = "Pickup";
    m.rideHeight = 1.3f;
    m.wheelRadius = 0.43f, m.wheelWidth = 0.3f;
    m.frontAxle = 1.75f, m.backAxle = -1.45f, m.track = 0.84f;
    m.suspension = 0.25f;
    m.lower = Lower(-2.65f, 2.65f, {{-2.65f, 0.95f}, {2.35f, 0.97f}, {2.65f, 0.9f}},
                    {{-2.65f, 0.55f}, {2.65f, 0.55f}},
                    {{-2.65f, 1.18f}, {0.35f, 1.18f}, {0.5f, 1.25f}, {2.3f, 1.2f}, {2.65f, 0.98f}}, 6.0f, m, 0.09f);
    m.glass = Shell(-0.55f, 0.95f, {{-0.55f, 0.86f}, {0.95f, 0.88f}}, 1.2f,
                    {{-0.55f, 1.24f}, {-0.47f, 1.88f}, {0.42f, 1.9f}, {0.95f, 1.24f}}, 6.0f);
    m.roof = Shell(-0.5f, 0.48f, {{-0.5f, 0.86f}, {0.48f, 0.86f}}, 1.84f, {{-0.5f, 1.9f}, {-0.42f, 1.95f}, {0.4f, 1.95f}, {0.48f, 1.9f}}, 5.0f, 10);
    m.mass = 2300.0f;
    m.carPower = 17.0f, m.shiftPower = 22.0f;  // four driven wheels
    m.topSpeed = 175.0f;
    m.frontDrive = true, m.backDrive = true;
    m.springs = 32000.0f;
    m.shiftCentre = {0, -0.85f, 0};
    m.bodyCentre = {0, 0.87f, 0}, m.bodySize = {1.94f, 0.66f, 5.25f};
    m.cabinCentre = {0, 1.55f, 0.2f}, m.cabinSize = {1.72f, 0.7f, 1.5f};
    m.brakeLamps = {{0.86f, 1.02f, -2.66f}, {-0.86f, 1.02f, -2.66f}};
    m.reverseLamps = {{0.55f, 0.66f, -2.72f}, {-0.55f, 0.66f, -2.72f}};
    m.headLamps = {{0.7f, 1.02f, 2.62f}, {-0.7f, 1.02f, 2.62f}};
    m.exhausts = {{0.6f, 0.5f, -2.66f}};
    m.driverEye = {-0.38f, 1.7f, 0.35f};
    m.trim = [m](Mesh& mesh) {
        CommonTrim(mesh, m, kChrome);
        Box(mesh, {-0.84f, 1.07f, -2.58f}, {0.84f, 1.17f, -0.62f}, kTrimDark);  // the open bed
        Box(mesh, {-0.9f, 1.7f, -0.62f}, {0.9f, 1.76f, -0.56f}, kTrimGrey);    // rack over the cab's back
    };
    return m;
}

Model Police() {
    Model m;
    m.name = "Police";
    m.wheelRadius = 0.36f, m.wheelWidth = 0.24f;
    m.frontAxle = 1.5f, m.backAxle = -1.45f, m.track = 0.8f;
    m.lower = Lower(-2.45f, 2.45f, {{-2.45f, 0.84f}, {-2.3f, 0.92f}, {2.15f, 0.93f}, {2.45f, 0.78f}},
                    {{-2.45f, 0.4f}, {-2.2f, 0.32f}, {2.2f, 0.32f}, {2.45f, 0.4f}},
                    {{-2.45f, 0.84f}, {-2.35f, 0.98f}, {-1.4f, 1.0f}, {1.0f, 0.98f}, {2.15f, 0.84f}, {2.45f, 0.68f}}, 4.0f,
                    m, 0.08f);
    m.glass = Shell(-1.58f, 1.12f, {{-1.58f, 0.8f}, {1.12f, 0.82f}}, 0.96f,
                    {{-1.58f, 1.0f}, {-1.05f, 1.44f}, {0.3f, 1.47f}, {1.12f, 0.98f}}, 5.0f);
    m.roof = Shell(-1.0f, 0.26f, {{-1.0f, 0.76f}, {0.26f, 0.78f}}, 1.41f, {{-1.0f, 1.46f}, {-0.88f, 1.5f}, {0.14f, 1.51f}, {0.26f, 1.47f}}, 4.0f, 12);
    m.mass = 1700.0f;
    m.carPower = 32.0f, m.shiftPower = 40.0f;
    m.topSpeed = 205.0f;
    m.frontDrive = false, m.backDrive = true;
    m.bodyCentre = {0, 0.66f, 0}, m.bodySize = {1.84f, 0.66f, 4.85f};
    m.cabinCentre = {0, 1.22f, -0.25f}, m.cabinSize = {1.58f, 0.55f, 2.55f};
    m.brakeLamps = {{0.7f, 0.9f, -2.45f}, {-0.7f, 0.9f, -2.45f}};
    m.reverseLamps = {{0.44f, 0.84f, -2.46f}, {-0.44f, 0.84f, -2.46f}};
    m.headLamps = {{0.64f, 0.74f, 2.42f}, {-0.64f, 0.74f, 2.42f}};
    m.exhausts = {{0.5f, 0.34f, -2.46f}};
    m.driverEye = {-0.36f, 1.27f, 0.2f};
    m.police = true;
    m.trim = [m](Mesh& mesh) {
        CommonTrim(mesh, m, kTrimDark);
        Box(mesh, {-0.52f, 0.34f, 2.45f}, {0.52f, 0.8f, 2.58f}, kTrimDark);     // push bar
        Box(mesh, {-0.6f, 1.5f, -0.5f}, {0.6f, 1.56f, -0.18f}, kTrimDark);       // light bar base
        for (float s : {-1.0f, 1.0f})                                             // white door bands
            Box(mesh, {s > 0 ? 0.9f : -0.935f, 0.55f, -1.1f}, {s > 0 ? 0.935f : -0.9f, 0.72f, 1.2f},
                {0.95f, 0.95f, 0.97f, 1});
    };
    return m;
}

Model Sports() {
    Model m;
    m.name = "Sports";
    m.wheelRadius = 0.35f, m.wheelWidth = 0.3f;
    m.suspension = 0.26f;
    m.frontAxle = 1.35f, m.backAxle = -1.3f, m.track = 0.8f;
    m.lower = Lower(-2.2f, 2.2f, {{-2.2f, 0.9f}, {-1.9f, 0.97f}, {1.6f, 0.96f}, {2.2f, 0.78f}},
                    {{-2.2f, 0.3f}, {-1.9f, 0.22f}, {1.9f, 0.22f}, {2.2f, 0.26f}},
                    {{-2.2f, 0.84f}, {-1.95f, 0.88f}, {-1.0f, 0.92f}, {0.2f, 0.86f}, {1.5f, 0.72f}, {2.2f, 0.52f}}, 3.5f, m,
                    0.06f);
    m.glass = Shell(-1.22f, 0.78f, {{-1.22f, 0.7f}, {0.78f, 0.76f}}, 0.8f,
                    {{-1.22f, 0.88f}, {-0.5f, 1.16f}, {0.05f, 1.18f}, {0.78f, 0.82f}}, 4.0f);
    m.roof = Shell(-0.55f, 0.04f, {{-0.55f, 0.64f}, {0.04f, 0.66f}}, 1.12f, {{-0.55f, 1.16f}, {-0.45f, 1.2f}, {-0.05f, 1.2f}, {0.04f, 1.16f}}, 4.0f, 10);
    m.mass = 1350.0f;
    m.carPower = 42.0f, m.shiftPower = 52.0f;
    m.topSpeed = 218.0f;
    m.grip = 1.2f;  // sports tyres
    m.gears = {-10.0f, 4.5f, 3.7f, 3.1f, 2.6f, 2.2f};  // close ratios: less wheelspin, more pull at speed
    m.maxSteer = 27.0f;
    m.frontDrive = false, m.backDrive = true;
    m.shiftCentre = {0, -0.85f, -0.22f};
    m.bodyCentre = {0, 0.52f, 0}, m.bodySize = {1.9f, 0.6f, 4.35f};
    m.cabinCentre = {0, 0.98f, -0.2f}, m.cabinSize = {1.42f, 0.38f, 1.9f};
    m.brakeLamps = {{0.7f, 0.76f, -2.2f}, {-0.7f, 0.76f, -2.2f}};
    m.reverseLamps = {{0.3f, 0.7f, -2.21f}};
    m.headLamps = {{0.62f, 0.5f, 2.13f}, {-0.62f, 0.5f, 2.13f}};
    m.exhausts = {{0.35f, 0.26f, -2.22f}, {-0.35f, 0.26f, -2.22f}};
    m.driverEye = {-0.36f, 1.02f, -0.15f};
    m.trim = [m](Mesh& mesh) {
        CommonTrim(mesh, m, kTrimDark);
        Box(mesh, {-0.88f, 1.02f, -2.16f}, {0.88f, 1.06f, -1.86f}, kTrimDark);  // rear wing
        for (float s : {-0.6f, 0.6f}) Box(mesh, {s - 0.03f, 0.84f, -2.04f}, {s + 0.03f, 1.02f, -1.96f}, kTrimDark);
    };
    return m;
}

const std::array<Model, kCarCount>& Models() {
    static const std::array<Model, kCarCount> models{Hatchback(), Saloon(), Pickup(), Police(), Sports()};
    return models;
}

// Meshes are made once per model and shared; a car that gets dented edits its own copy.
MeshPtr BodyMesh(int index) {
    static std::array<MeshPtr, kCarCount> cache;
    MeshPtr& m = cache[size_t(index)];
    if (m) return m;
    const Model& md = Models()[size_t(index)];
    m = Mesh::Create(std::string(md.name) + "Body");
    m->SetSubMeshCount(3);
    carmesh::Add(*m, carmesh::Loft(md.lower), 0);
    carmesh::Add(*m, carmesh::Loft(md.roof), 0);
    carmesh::Add(*m, carmesh::Loft(md.glass), 1);
    if (md.trim) md.trim(*m);
    m->RecalculateBounds();
    return m;
}

MeshPtr WheelMesh(int index) {
    static std::array<MeshPtr, kCarCount> cache;
    MeshPtr& m = cache[size_t(index)];
    if (!m) m = carmesh::Wheel(Models()[size_t(index)].wheelRadius, Models()[size_t(index)].wheelWidth);
    return m;
}

MeshPtr LensMesh(float facing) {
    static MeshPtr front = carmesh::Lens(0.2f, 0.1f, 1.0f), back = carmesh::Lens(0.2f, 0.1f, -1.0f);
    return facing > 0 ? front : back;
}

struct SharedMaterials {
    MaterialPtr glass, trim, wheel;
};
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

GameObject* Child(GameObject* parent, const std::string& name, const Vec3& localPos) {
    GameObject* o = CreateObject(name, parent);
    o->layer = parent->layer;
    o->tag = parent->tag;
    o->transform.localPosition = localPos;
    return o;
}

void ShowMesh(GameObject* o, MeshPtr mesh, std::vector<MaterialPtr> materials) {
    o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    o->AddComponent<MeshRenderer>()->sharedMaterials = std::move(materials);
}

// A lamp: a lens that glows, and (unless `range` is 0) a small light beside it.
Light* Lamp(GameObject* root, const std::string& name, const Vec3& pos, float facing, Color glow, float range,
            float fullIntensity, float startIntensity) {
    GameObject* o = Child(root, name, pos);
    auto lensMat = Material::Create(name + "Lens", Color(glow.r * 0.35f, glow.g * 0.35f, glow.b * 0.35f, 1));
    ShowMesh(o, LensMesh(facing), {lensMat});
    if (range <= 0) {
        lensMat->emission = glow;
        return nullptr;
    }
    auto* light = o->AddComponent<Light>();
    light->type = LightType::Point;
    light->color = glow;
    light->range = range;
    light->intensity = startIntensity;
    light->SetEnabled(startIntensity != 0);
    auto* g = o->AddComponent<LampGlow>();
    g->light.Reset(light);
    g->lens.Reset(o->GetComponent<MeshRenderer>());
    g->glow = glow;
    g->fullIntensity = fullIntensity;
    return light;
}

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
    puff->transform.localPosition = {0, -0.15f, 0};
    puff->transform.localRotation = EulerToQuat({-90.0f, 0, 0});  // the cone opens upwards
    auto* ps = puff->AddComponent<ParticleSystem>();
    ps->enableEmission = false;
    ps->emissionRate = 70.0f;
    ps->maxParticles = 300;
    ps->startSize = 0.8f;
    ps->sizeJitter = 0.3f;
    ps->startSpeed = 1.3f;
    ps->startLifetime = 1.8f;
    ps->startRotationRange = 180.0f;
    ps->startSpinRange = 40.0f;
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
    o->transform.localRotation = AngleAxis(180.0f, {0, 1, 0});  // the cone opens backwards
    auto* ps = o->AddComponent<ParticleSystem>();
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

constexpr float kSpeedUnitsPerKmh = 2.7f / 3.6f;

// The controller's tyre curves are forces; scaled by the weight each wheel carries they give the
// same grip to a light car and a heavy one. The controller divides the stiffness by its grip
// state, which sits at 1.5 while driving; the sideways curve peaks at 7500.
float TyreStiffness(const Model& md) {
    constexpr float kDrivingSlip = 1.5f, kSidewaysPeak = 7500.0f, kGravity = 9.81f;
    return md.grip * (md.mass / 4.0f) * kGravity * kDrivingSlip / kSidewaysPeak;
}

// What one wheel holds at rest when it grips as hard as `grip` says, N.
float TyreGripForce(const Model& md) { return md.grip * (md.mass / 4.0f) * 9.81f; }

int Checked(int index, int count, const char* what) {
    if (index >= 0 && index < count) return index;
    LogWarning("BuildCar: {} {} is out of range 0..{}, using 0", what, index, count - 1);
    return 0;
}

}  // namespace

const char* CarName(int vehicleIndex) {
    return vehicleIndex >= 0 && vehicleIndex < kCarCount ? Models()[size_t(vehicleIndex)].name : "";
}

const std::vector<Color>& CarColors() {
    static const std::vector<Color> colors{
        {0.93f, 0.93f, 0.95f, 1},  // white
        {0.78f, 0.08f, 0.07f, 1},  // red
        {0.1f, 0.28f, 0.72f, 1},   // blue
        {0.98f, 0.72f, 0.05f, 1},  // yellow
        {0.1f, 0.1f, 0.11f, 1},    // black
        {0.1f, 0.55f, 0.28f, 1},   // green
    };
    return colors;
}

void PaintCar(const BuiltCar& car, const Color& color) {
    if (car.body)
        if (MaterialPtr m = car.body->sharedMaterial()) m->color = color;
}

BuiltCar BuildCar(int vehicleIndex, int colorIndex, const CarOptions& o) {
    vehicleIndex = Checked(vehicleIndex, kCarCount, "vehicle");
    colorIndex = Checked(colorIndex, int(CarColors().size()), "colour");
    const Model& md = Models()[size_t(vehicleIndex)];
    const bool drive = o.use == CarOptions::Use::Drive;
    BuiltCar out;

    GameObject* root = CreateObject(o.name.empty() ? md.name : o.name);
    root->SetActive(false);  // wired while inactive, so every part wakes complete
    root->tag = o.tag;
    root->layer = o.layer;
    root->transform.localPosition = o.position + Vec3(0, md.rideHeight, 0);
    root->transform.localRotation = AngleAxis(o.yaw, {0, 1, 0});
    const Vec3 ground(0, -md.rideHeight, 0);  // body coordinates to the root's
    out.root = root;

    // Body: own paint, shared glass and trim.
    GameObject* body = Child(root, "Body", ground);
    auto paint = Material::Create(std::string(md.name) + "Paint", CarColors()[size_t(colorIndex)]);
    paint->smoothness = 0.7f;
    ShowMesh(body, BodyMesh(vehicleIndex), {paint, Materials().glass, Materials().trim});
    out.body = body->GetComponent<MeshRenderer>();

    // Wheels: front right, front left, back right, back left, at the suspension tops.
    const float mountY = md.wheelRadius + md.suspension * 0.5f - md.rideHeight;
    const char* wheelNames[4] = {"Wheel_FR", "Wheel_FL", "Wheel_BR", "Wheel_BL"};
    GameObject* wheels[4];
    for (int i = 0; i < 4; ++i) {
        const float x = (i % 2 == 0) ? md.track : -md.track;
        const float z = i < 2 ? md.frontAxle : md.backAxle;
        wheels[i] = Child(root, wheelNames[i], {x, mountY, z});
        ShowMesh(wheels[i], WheelMesh(vehicleIndex), {Materials().wheel});
    }

    // Lamps.
    std::vector<Ref<Light>> brakeLights, reverseLights, red, blue;
    int n = 0;
    for (const Vec3& p : md.brakeLamps)
        brakeLights.emplace_back(Lamp(root, "BrakeLight" + std::to_string(n++), p + ground, -1, {1, 0.05f, 0.03f, 1}, 4.0f, 8.0f, 0));
    n = 0;
    for (const Vec3& p : md.reverseLamps)
        reverseLights.emplace_back(Lamp(root, "ReverseLight" + std::to_string(n++), p + ground, -1, {1, 0.97f, 0.9f, 1}, 5.0f, 8.0f, 0));
    n = 0;
    for (const Vec3& p : md.headLamps) Lamp(root, "HeadLamp" + std::to_string(n++), p + ground, 1, {1, 0.95f, 0.8f, 1}, 0, 0, 0);
    if (md.police) {
        const float y = 1.6f, z = -0.34f;
        for (float x : {-0.42f, -0.2f}) red.emplace_back(Lamp(root, "PoliceRed", Vec3(x, y, z) + ground, 1, {1, 0.05f, 0.05f, 1}, 9.0f, 4.0f, 4.0f));
        for (float x : {0.2f, 0.42f}) blue.emplace_back(Lamp(root, "PoliceBlue", Vec3(x, y, z) + ground, 1, {0.1f, 0.3f, 1, 1}, 9.0f, 4.0f, 4.0f));
        // The siren's source sits before the lights on one object, so it is ready when they wake.
        AudioSource* siren = drive ? Sound(root, "LightBar", nullptr, true, false, 0.8f) : nullptr;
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
    GameObject* high = Child(root, "View_High", Vec3(0, 3.6f, md.lower.zBack - 5.2f) + ground);
    high->transform.localRotation = EulerToQuat({20.0f, 0, 0});

    if (!drive) {
        if (o.active) root->SetActive(true);
        return out;
    }

    // Physics.
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = md.mass;
    GameObject* hull = Child(root, "BodyCollider", ground + md.bodyCentre);
    hull->AddComponent<BoxCollider>()->size = md.bodySize;
    GameObject* cabin = Child(root, "CabinCollider", ground + md.cabinCentre);
    cabin->AddComponent<BoxCollider>()->size = md.cabinSize;

    // Sounds: three engine layers that never stop, boost, gear change, crash.
    namespace s = content::sounds;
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
        auto pipeMesh = carmesh::ColoredBox({-0.05f, -0.05f, -0.06f}, {0.05f, 0.05f, 0.1f}, kChrome);
        ShowMesh(pipe, pipeMesh, {Materials().trim});
        flames.push_back(Flame(root, "Flame" + std::to_string(n++), p + ground + Vec3(0, 0, -0.08f)));
    }
    if (flames.size() == 1) flames.push_back(Flame(root, "Flame1", md.exhausts[0] + ground + Vec3(0, 0.02f, -0.1f)));

    auto* vc = root->AddComponent<VehicleControl>();
    vc->controlMode = o.controlMode;
    vc->activeControl = o.activeControl;
    ConnectWheel& cw = vc->carWheels.wheels;
    cw.frontWheelDrive = md.frontDrive;
    cw.backWheelDrive = md.backDrive;
    cw.frontRight.Reset(wheels[0]);
    cw.frontLeft.Reset(wheels[1]);
    cw.backRight.Reset(wheels[2]);
    cw.backLeft.Reset(wheels[3]);
    vc->carWheels.setting.Radius = md.wheelRadius;
    vc->carWheels.setting.Distance = md.suspension;
    vc->carWheels.setting.Weight = md.wheelWeight;
    CarSetting& cs = vc->carSetting;
    cs.hitGround = surfaces::HitGroundTable();
    cs.cameraSwitchView = {Ref<GameObject>(seat), Ref<GameObject>(high)};
    cs.springs = md.springs;
    cs.dampers = md.damping * 2.0f * std::sqrt(md.springs * md.mass / 4.0f);
    cs.carPower = md.carPower;
    cs.shiftPower = md.shiftPower;
    cs.maxSteerAngle = md.maxSteer;
    cs.shiftCentre = md.shiftCentre;
    cs.stiffness = TyreStiffness(md);
    cs.gears = md.gears;
    cs.brakePower = md.brakeGrip * TyreGripForce(md) * md.wheelRadius;
    cs.LimitForwardSpeed = md.topSpeed * kSpeedUnitsPerKmh;
    vc->carLights.brakeLights = brakeLights;
    vc->carLights.reverseLights = reverseLights;
    vc->carSounds.IdleEngine.Reset(idle);
    vc->carSounds.LowEngine.Reset(low);
    vc->carSounds.HighEngine.Reset(highLayer);
    vc->carSounds.nitro.Reset(nitro);
    vc->carSounds.switchGear.Reset(gear);
    vc->carParticles.brakeParticlePerfab.Reset(WheelDustTemplate(root->name));
    vc->carParticles.shiftParticle1.Reset(flames[0]);
    vc->carParticles.shiftParticle2.Reset(flames[1]);
    root->AddComponent<CarEffects>();
    auto* bars = root->AddComponent<AntiRollBar>();
    bars->front = md.antiRollFront;
    bars->back = md.antiRollBack;
    out.control = vc;

    auto* damage = root->AddComponent<VehicleDamage>();
    damage->optionalMeshList = {Ref<MeshFilter>(body->GetComponent<MeshFilter>())};
    damage->crashSound.Reset(crash);

    if (o.active) root->SetActive(true);
    return out;
}

}  // namespace content
