// Per-frame costs of the driving presentation: the chase camera with its gauges, one car's
// lights, sounds and wheel effects for a physics step, the skid-mark mesh rebuild, and a dent.
#include <benchmark/benchmark.h>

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
#include "game/driving/car_effects.h"
#include "game/driving/skidmarks.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_damage.h"

using namespace engine;
using namespace game;

namespace {

struct Scene {
    std::unique_ptr<PrefStore> store = PrefStore::OpenInMemory();
    Engine eng;
    content::BuiltCar car;
    VehicleCamera* cam = nullptr;
    GameObject* ground = nullptr;
    Scene() {
        Prefs::Use(store.get());
        wrenchway::InstallCoreServices(eng);
        ground = CreateObject("Ground");
        ground->tag = "asphalt";
        ground->transform.SetLocalPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->size = {500, 1, 500};
        GameObject* wall = CreateObject("Wall");  // something for the line of sight to test against
        wall->transform.SetLocalPosition({0, 2, -20});
        wall->AddComponent<BoxCollider>()->size = {20, 4, 1};
        car = content::BuildCar(1, 0);
        cam = content::BuildChaseCamera();
        GameObject* canvas = CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<RectTransform>();
        content::BuildDrivingHud(canvas, cam);
        car.control->accelFwd = 1.0f;
        for (int i = 0; i < 120; ++i) eng.Frame();  // moving, revving, effects made
    }
    ~Scene() { Prefs::Use(nullptr); }
};

// The camera's whole frame: tilt, cool-down, gauges, field of view, keys, chase view with the
// line-of-sight ray.
void BM_CameraAndGauges(benchmark::State& state) {
    Scene s;
    for (auto _ : state) {
        s.cam->LateUpdate();
        benchmark::DoNotOptimize(s.cam->transform().localPosition());
    }
}
BENCHMARK(BM_CameraAndGauges);

// Everything one car's effects do in one physics step: lights, the boost block (once per
// wheel), dust and smoke at four wheels on a tagged surface, and the engine layers.
void BM_CarEffectsPerStep(benchmark::State& state) {
    Scene s;
    VehicleControl& vc = *s.car.control;
    auto* fx = s.car.root->GetComponent<CarEffects>();
    WheelHit hit;
    hit.collider = s.ground->GetComponent<BoxCollider>();
    hit.sidewaysSlip = 0.8f;
    for (auto _ : state) {
        fx->UpdateLights(vc);
        for (int w = 0; w < 4; ++w) {
            fx->UpdateBoost(vc, false);
            fx->WheelOnGround(vc, w, hit);
        }
        fx->UpdateEngineSound(vc);
        benchmark::DoNotOptimize(vc.Pitch);
    }
}
BENCHMARK(BM_CarEffectsPerStep);

// The skid-mark mesh rebuilt from a full ring buffer (one long mark per 64 sections).
void BM_SkidmarkRebuild(benchmark::State& state) {
    Engine eng;
    GameObject* obj = content::BuildSkidmarks();
    auto* marks = obj->GetComponent<Skidmarks>();
    const int sections = int(state.range(0));
    int last = -1;
    for (int i = 0; i < sections; ++i) {
        if (i % 64 == 0) last = -1;
        last = marks->AddSkidMark({float(i % 64) * 0.3f, 0, float(i / 64)}, {0, 1, 0}, 0.7f, last);
    }
    for (auto _ : state) {
        marks->RebuildMesh();
        benchmark::DoNotOptimize(obj->GetComponent<MeshFilter>()->sharedMesh->vertexCount());
    }
    state.counters["quads"] = marks->QuadCount();
}
BENCHMARK(BM_SkidmarkRebuild)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

// One dent in a car body (every vertex of the body mesh is visited).
void BM_DentImpact(benchmark::State& state) {
    Scene s;
    auto* damage = s.car.root->GetComponent<VehicleDamage>();
    const Vec3 front = s.car.root->transform.TransformPoint({0.5f, -0.5f, 2.3f});
    for (auto _ : state) {
        damage->OnMeshForce(front, 0.001f);
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = s.car.body->GetComponent<MeshFilter>()->sharedMesh->vertexCount();
}
BENCHMARK(BM_DentImpact)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
