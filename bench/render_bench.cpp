// Frames of a yard-sized scene at 1280x720: about 300 boxes, a car, particles, local lights and
// an interface canvas, with the sun's shadows. Without a display the benchmark runs itself under
// xvfb-run with software OpenGL.
//
// Reported per run: frames per second (from the mean whole-frame time) and percentiles of the CPU
// side of a frame (input to hand-off to the driver) and of the whole frame (present to present).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/render/particles.h"
#include "engine/render/renderer.h"
#include "engine/render/window.h"
#include "engine/ui/ui.h"

// POSIX leaves this declaration to the program. It has to stay outside the unnamed namespace,
// where it would get internal linkage and no longer name the C library's variable.
extern char** environ;

using namespace engine;

namespace {

// Makes one interface element under `parent`. Both anchor corners get the same point, so `pos` and
// `size` are plain numbers relative to that point; the position is set last, once anchors and size
// are in place.
GameObject* Ui(const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
    GameObject* o = CreateObject(name, parent);
    auto* rt = o->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = anchor;
    rt->sizeDelta = size;
    rt->SetAnchoredPosition(pos);
    return o;
}

// Fills the scene of the engine that RenderYard has just created. The speed read-out comes back
// through `speed`, because it is the one interface element the benchmark rewrites on every frame.
void BuildYard(Text*& speed) {
    GameObject* cam = CreateObject("Main Camera");
    cam->AddComponent<Camera>()->fieldOfView = 60;
    cam->AddComponent<Skybox>()->material =
        Material::Sky("Day", Color(0.2f, 0.42f, 0.85f), Color(0.78f, 0.86f, 0.95f), Color(0.3f, 0.3f, 0.28f));
    GameObject* sun = CreateObject("Sun");
    sun->transform.SetEulerAngles({50, 30, 0});
    auto* l = sun->AddComponent<Light>();
    l->type = LightType::Directional;
    l->shadows = LightShadows::Soft;
    RenderSettings::fog = true;
    RenderSettings::fogStartDistance = 40;
    RenderSettings::fogEndDistance = 160;

    // Mesh and material arrive by value and are moved on, so a caller that passes a named pointer
    // keeps its own. That is how 300 crates come to use one box mesh and the four wheels one
    // cylinder.
    auto add = [](const std::string& n, MeshPtr mesh, MaterialPtr m, Vec3 p) {
        GameObject* o = CreateObject(n);
        o->transform.SetLocalPosition(p);
        o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
        o->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(m));
        return o;
    };
    add("Ground", shapes::Plane(200, 200, 8), Material::Create("Asphalt", Color(0.35f, 0.37f, 0.36f)), {0, 0, 0});
    auto box = shapes::Box();
    std::vector<MaterialPtr> mats;
    // Six separate materials under one name, running from (0.4, 0.5, 0.9) to (0.9, 0.5, 0.4), so
    // neighbouring crates differ in material as well as in position.
    for (int i = 0; i < 6; ++i)
        mats.push_back(Material::Create("Crate", Color(0.4f + 0.1f * float(i), 0.5f, 0.9f - 0.1f * float(i))));
    // A grid of 20 columns and 15 rows, 4 units apart. Crate 0 stands at x -40, z -28 and crate
    // 299 (column 19, row 14) at x 36, z 28.
    for (int i = 0; i < 300; ++i) {
        int gx = i % 20, gz = i / 20;
        GameObject* o = add("Crate", box, mats[size_t(i) % mats.size()], {float(gx - 10) * 4.0f, 0.5f, float(gz - 7) * 4.0f});
        // Yaw and scale come from the index rather than from random numbers, so every run draws
        // the same scene. Crate 6, for example, is turned by 102 % 90 = 12 degrees.
        o->transform.SetEulerAngles({0, float(i * 17 % 90), 0});
        o->transform.SetLocalScale(Vec3(1.0f + float(i % 3) * 0.3f));
    }
    GameObject* car = add("Car", shapes::CarBody(), Material::Create("Paint", Color(0.95f, 0.75f, 0.1f)), {0, 0, -34});
    // Replaces the single material that `add` has just set with a list of three.
    car->GetComponent<MeshRenderer>()->SetMaterials(
        {Material::Create("Paint", Color(0.95f, 0.75f, 0.1f)), Material::Create("Glass", Color(0.1f, 0.15f, 0.2f)), Material::Create("Trim")});
    auto wheel = shapes::Cylinder(0.36f, 0.25f);
    auto tyre = Material::Create("Tyre", Color(0.08f, 0.08f, 0.08f));
    for (float x : {-0.8f, 0.8f})
        for (float z : {-1.35f, 1.35f}) {
            GameObject* w = add("Wheel", wheel, tyre, {x, 0.36f, z});
            // The wheel's position is meant relative to the car, which already stands at z -34.
            // Passing false asks for the numbers to be kept as local ones instead of being
            // converted from the world.
            w->transform.SetParent(&car->transform, false);
            w->transform.SetLocalEulerAngles({0, 0, 90});
        }
    for (float x : {-0.5f, 0.5f}) {
        GameObject* lamp = CreateObject("BrakeLight", car);
        lamp->transform.SetLocalPosition({x, 0.7f, -2.2f});
        auto* pl = lamp->AddComponent<Light>();
        pl->color = Color(1, 0.1f, 0.1f);
        pl->intensity = 4;
        pl->range = 4;
    }
    GameObject* smoke = CreateObject("Smoke", car);
    smoke->transform.SetLocalPosition({0.6f, 0.2f, -2.2f});
    auto* ps = smoke->AddComponent<ParticleSystem>();
    // With a lifetime of 2 seconds this settles at about 80 live particles.
    ps->emissionRate = 40;
    ps->startSpeed = 1.5f;
    ps->startLifetime = 2;
    ps->startColor = Color(0.85f, 0.85f, 0.85f, 0.6f);

    GameObject* canvasObj = CreateObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    canvasObj->AddComponent<RectTransform>();
    auto* panel = Ui("Panel", canvasObj, {0, 1}, {190, -60}, {340, 90})->AddComponent<Image>();
    panel->sprite = "RoundedPanel";
    panel->color = Color(0, 0, 0, 0.5f);
    auto* task = Ui("Task", canvasObj, {0, 1}, {190, -60}, {320, 80})->AddComponent<Text>();
    task->text = "Paint booth: 00h:00m:07s";
    task->fontSize = 24;
    task->alignment = TextAnchor::MiddleCenter;
    // Gauge and speed text share the same anchor and position, which centres the number in the
    // ring. Panel and task text are paired in the same way.
    auto* gauge = Ui("Gauge", canvasObj, {1, 0}, {-110, 110}, {180, 180})->AddComponent<Image>();
    gauge->sprite = "GaugeRing";
    gauge->type = Image::Type::Filled;
    gauge->fillMethod = Image::FillMethod::Radial360;
    gauge->SetFillAmount(0.6f);
    speed = Ui("Speed", canvasObj, {1, 0}, {-110, 110}, {160, 60})->AddComponent<Text>();
    speed->fontSize = 40;
    speed->fontStyle = FontStyle::Bold;
    speed->alignment = TextAnchor::MiddleCenter;
    // Five buttons 130 units apart, at x 90, 220, 350, 480 and 610. The sprites alternate, so the
    // interface uses several images instead of one repeated.
    for (int i = 0; i < 5; ++i) {
        GameObject* b = Ui("Pedal", canvasObj, {0, 0}, {90.0f + 130.0f * float(i), 80}, {110, 110});
        b->AddComponent<Image>()->sprite = i % 2 ? "Circle" : "Button";
        b->AddComponent<Button>();
        Ui("Icon", b, {0.5f, 0.5f}, {0, 0}, {60, 60})->AddComponent<Image>()->sprite = i % 2 ? "Arrow" : "Pause";
    }
}

// Argument 1 runs with shadows, 0 without. The engine must exist before the renderer is handed to
// it, and the renderer is in place before the yard is built. The frame counter is local, so both
// variants follow the same path.
void RenderYard(benchmark::State& state) {
    const bool shadows = state.range(0) != 0;
    log::SetEcho(false);
    Engine engine;
    std::string error;
    WindowConfig wc;
    // With vsync on, presenting would wait for the display and the frame rate would measure the
    // monitor.
    wc.vsync = false;
    wc.title = "render bench";
    auto window = Window::Open(wc, error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    RendererOptions ro;
    ro.shadows = shadows;
    // Lets a run try another shadow map size without a rebuild; when the variable is unset the
    // default of RendererOptions stands.
    if (const char* sz = std::getenv("WW_SHADOW_SIZE")) ro.shadowMapSize = std::atoi(sz);
    auto made = Renderer::Create(window, error, ro);
    if (!made) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Ownership moves to the engine; the raw pointer that comes back is kept for reading timings
    // and counters, and is used only while `engine` is alive.
    Renderer* renderer = engine.AddService(std::move(made));
    Text* speed = nullptr;
    BuildYard(speed);
    GameObject* cam = Camera::main() ? &Camera::main()->gameObject() : nullptr;
    GameObject* car = engine.Find("Car");
    int frame = 0;
    auto step = [&] {
        // The car drives through the yard with the camera behind it, so culling and shadows move.
        float t = float(frame++) / 60.0f;
        // `t` counts frames at a nominal 60 per second, not real time, so a slow machine draws the
        // same pictures. The car moves 6 units a second and wraps after 60: at t = 5 it is at z
        // -4, at t = 10 back at -34.
        car->transform.SetLocalPosition({std::sin(t * 0.3f) * 20.0f, 0, -34.0f + std::fmod(t * 6.0f, 60.0f)});
        // The car has to be moved first, since the camera's place and aim are both taken from its
        // new position.
        cam->transform.SetLocalPosition(car->transform.localPosition() + Vec3(0, 3.5f, -8));
        cam->transform.LookAt(car->transform.localPosition() + Vec3(0, 1, 0));
        // Changes about every sixth frame, so the cost of altered text is part of the measurement.
        speed->text = std::to_string(int(t * 10) % 200);
        engine.Frame();
    };
    // Warm-up frames take the one-time costs of first use. Clearing the timings afterwards keeps
    // those out of the percentiles; the car simply carries on from frame 30.
    for (int i = 0; i < 30; ++i) step();
    renderer->frameTimes().Clear();
    for (auto _ : state) step();
    auto cpu = renderer->frameTimes().CpuSummary();
    auto whole = renderer->frameTimes().FrameSummary();
    auto submit = renderer->frameTimes().SubmitSummary();
    state.counters["fps"] = whole.fps;
    state.counters["cpu_p50_ms"] = cpu.p50;
    state.counters["cpu_p95_ms"] = cpu.p95;
    state.counters["cpu_p99_ms"] = cpu.p99;
    state.counters["submit_p50_ms"] = submit.p50;
    state.counters["submit_p99_ms"] = submit.p99;
    state.counters["frame_p50_ms"] = whole.p50;
    state.counters["frame_p95_ms"] = whole.p95;
    state.counters["frame_p99_ms"] = whole.p99;
    state.counters["draw_calls"] = renderer->counters().drawCalls;
    state.counters["objects_drawn"] = renderer->counters().objectsDrawn;
    // Names the OpenGL renderer in the result, so that software and hardware figures are not
    // compared by mistake.
    state.SetLabel(window->glRenderer());
}
// 600 frames are one full pass of the car: 60 units at 6 units a second, 60 frames to the second.
// Real time is used because the main thread's CPU time would miss waiting and work done on other
// threads.
BENCHMARK(RenderYard)->ArgName("shadows")->Arg(1)->Arg(0)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

// A DISPLAY that is set but empty counts as no display.
bool HaveDisplay() {
    const char* d = std::getenv("DISPLAY");
    return d && *d;
}

// Runs this program again inside a virtual X server; returns its exit status.
int RerunUnderXvfb(int argc, char** argv) {
    // The link gives the path of the running binary whatever argv[0] or the working directory
    // says.
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Spreads parallel runs over display numbers 100 to 4099: process 12345 starts looking at 445.
    // The -a option moves on to another number if that one is taken.
    std::string start = std::to_string(100 + ::getpid() % 4000);
    std::vector<std::string> args{"xvfb-run", "-a", "-n", start, "-s", "-screen 0 1280x720x24 -nolisten tcp", self};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> av;
    // posix_spawnp wants null-terminated arrays of char pointers. These point into the strings of
    // `args`, so `args` must not change from here on; the same holds for `env` and `ev` below.
    for (auto& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    // The first entry asks Mesa for software rendering, the second tells main in the child that it
    // has already been restarted.
    std::vector<std::string> env{"LIBGL_ALWAYS_SOFTWARE=1", "WW_UNDER_XVFB=1"};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> ev;
    for (auto& e : env) ev.push_back(e.data());
    ev.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value. Status 2 stands for a failed start, a failed wait
    // and a child ended by a signal.
    if (posix_spawnp(&pid, "xvfb-run", nullptr, nullptr, av.data(), ev.data()) != 0) return 2;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Without the second test, a child that still saw no display would start another one, and so
    // on. This runs before Initialize, which removes the benchmark flags from argv, so the child
    // receives all of them.
    if (!HaveDisplay() && !std::getenv("WW_UNDER_XVFB")) return RerunUnderXvfb(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
