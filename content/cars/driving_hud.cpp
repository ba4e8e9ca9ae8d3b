#include "content/cars/driving_hud.h"

#include "content/scenes/layout_loader.h"
#include "content/scenes/scene_registry.h"

#include <cmath>
#include <string>

#include "content/cars/car_catalogue.h"
#include "content/cars/surfaces.h"
#include "engine/audio/audio.h"
#include "engine/render/components.h"
#include "engine/ui/kit.h"
#include "game/driving/skidmarks.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_settings.h"

using namespace engine;
using namespace game;

namespace content {

namespace {

using content::layouts::Layout;

// The keys take the finger's press in a lighter blue.
Button* Key(Layout& ui, const std::string& name) {
    Button* b = ui.Get<Button>(name);
    b->colors.pressedColor = {0.6f, 0.85f, 1.0f, 1};
    return b;
}

// Presses while held: `down` on the press, `up` when the finger lifts or the key disappears.
template <class Down, class Up>
void Hold(Button* b, Down down, Up up) {
    b->onPointerDown.AddListener(down);
    b->onPointerUp.AddListener(up);
}

// Ticks every 500 rpm where the needle will point; the top of the range in red. Copies of the
// file's tick, made where the file places it (over the dial, under the needle).
void Ticks(Layout& ui) {
    for (int rpm = 0; rpm <= 6000; rpm += 500) {
        const float turn = 175.0f - float(rpm) / 20.0f;  // degrees anticlockwise from straight up
        const float a = turn * kDeg2Rad;
        GameObject* tick = ui.Copy("Tick", ui.Object("Gauges"), "Tick", {-std::sin(a) * 72.0f, std::cos(a) * 72.0f});
        if (rpm % 1000 == 0) tick->GetComponent<RectTransform>()->sizeDelta.y = 16.0f;
        if (rpm >= 4500) tick->GetComponent<Image>()->color = {1, 0.25f, 0.2f, 1};
        tick->transform.SetLocalRotation(EulerToQuat({0, 0, turn}));
    }
}

void SetUpGauges(Layout& ui, VehicleCamera* camera) {
    Image* needle = ui.Get<Image>("Needle");  // turns about its hub, at rest on 0 rpm
    // The boost fill is held at the bar's left end, so it shrinks towards it.
    Image* fill = ui.Get<Image>("BoostFill");
    RectTransform* rt = fill->rectTransform();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.0f, 0.5f};
    rt->SetAnchoredPosition({0, 0});
    if (camera) {
        camera->CarUI.tachometerNeedle.Reset(needle);
        camera->CarUI.barShiftGUI.Reset(fill);
        camera->CarUI.speedText.Reset(ui.Get<Text>("Speed"));
        camera->CarUI.GearText.Reset(ui.Get<Text>("Gear"));
    }
}

}  // namespace

GameObject* BuildVehicleSettingsPopup(GameObject* canvas) {
    Layout ui = content::layouts::BuildLayout("vehicle_settings", canvas);
    GameObject* popup = ui.Object("ControlSettingsPopup");
    auto* settings = popup->AddComponent<VehicleSettings>();
    Ref<VehicleSettings> ref(settings);
    Key(ui, "TiltBtn")->onClick.AddListener([ref] {
        if (ref) ref->ControlSelection("tilt");
    });
    Key(ui, "ButtonsBtn")->onClick.AddListener([ref] {
        if (ref) ref->ControlSelection("buttons");
    });
    ui.Finish({});
    return popup;
}

DrivingHud BuildDrivingHud(GameObject* canvas, VehicleCamera* camera) {
    DrivingHud hud;
    // Steering keys under the left thumb, pedals under the right, on every window shape; the
    // backward pedal and the gauges keep to the bottom centre (the pedal's two places are set
    // from there). Views, reset, police lights and steering settings two by two at the top
    // right, clear of a banner across the top centre.
    Layout ui = content::layouts::BuildLayout("driving_hud", canvas, {{"Tick", Ticks}});
    hud.root = ui.Object("DrivingControls");
    engine::kit::MarkNoFocus(hud.root, true);  // the keys and the arrows drive the car already; Space is the handbrake
    Ref<VehicleCamera> cam(camera);

    hud.left = Key(ui, "LeftBtn");
    hud.right = Key(ui, "RightBtn");
    hud.back = Key(ui, "BackBtn");
    hud.handbrake = Key(ui, "HandbrakeBtn");
    hud.forward = Key(ui, "ForwardBtn");
    hud.boost = Key(ui, "BoostBtn");
    Hold(hud.forward, [cam] { if (cam) cam->CarAccelForward(1.0f); }, [cam] { if (cam) cam->CarAccelForward(0.0f); });
    Hold(hud.back, [cam] { if (cam) cam->CarAccelBack(-1.0f); }, [cam] { if (cam) cam->CarAccelBack(0.0f); });
    Hold(hud.left, [cam] { if (cam) cam->CarSteerHold(-1.0f); }, [cam] { if (cam) cam->CarSteerHold(0.0f); });
    Hold(hud.right, [cam] { if (cam) cam->CarSteerHold(1.0f); }, [cam] { if (cam) cam->CarSteerHold(0.0f); });
    Hold(hud.handbrake, [cam] { if (cam) cam->CarHandBrake(true); }, [cam] { if (cam) cam->CarHandBrake(false); });
    Hold(hud.boost, [cam] { if (cam) cam->CarShift(true); }, [cam] { if (cam) cam->CarShift(false); });

    hud.cameraSwitch = Key(ui, "CameraBtn");
    hud.reset = Key(ui, "ResetBtn");
    hud.policeLights = Key(ui, "PoliceLightBtn");
    hud.settings = Key(ui, "SettingsBtn");
    hud.vehicleKeys = ui.Object("VehiclesBtn");
    hud.cameraSwitch->onClick.AddListener([cam] { if (cam) cam->CameraSwitch(); });
    hud.reset->onClick.AddListener([cam] { if (cam) cam->RestCar(); });
    hud.policeLights->onClick.AddListener([cam] { if (cam) cam->PoliceLightSwitch(); });

    SetUpGauges(ui, camera);
    ui.Finish({});

    hud.settingsPopup = BuildVehicleSettingsPopup(canvas);
    Ref<GameObject> popup(hud.settingsPopup);
    hud.settings->onClick.AddListener([popup] { if (popup) popup->SetActive(true); });

    if (camera) {
        camera->backBtn.Reset(&hud.back->gameObject());
        camera->leftBtn.Reset(&hud.left->gameObject());
        camera->rightBtn.Reset(&hud.right->gameObject());
        camera->SetButtonsPosition();
    }
    return hud;
}

VehicleCamera* BuildChaseCamera() {
    GameObject* o = CreateObject("Main Camera");
    o->tag = "MainCamera";
    auto* camera = o->AddComponent<Camera>();
    camera->farClipPlane = 800.0f;
    camera->depth = 1.0f;
    o->AddComponent<AudioListener>();
    auto* vc = o->AddComponent<VehicleCamera>();
    // Further back and higher than the defaults, so the whole car and the road behind it show.
    vc->distance = 7.5f;
    vc->height = 1.6f;
    vc->Angle = 16.0f;
    vc->lineOfSightMask = kCameraBlockingMask;
    vc->myCam.Reset(camera);
    return vc;
}

GameObject* BuildSkidmarks() {
    GameObject* o = CreateObject("Skidmarks");
    o->AddComponent<MeshFilter>()->SetMesh(Mesh::Create("Skidmarks"));
    auto mat = Material::Create("Skidmarks", Color::White());  // black with the marks' own alpha
    mat->kind = MaterialKind::Unlit;
    mat->blend = BlendMode::Transparent;
    mat->useVertexColors = true;
    auto* r = o->AddComponent<MeshRenderer>();
    r->sharedMaterials = {mat};
    r->castShadows = false;
    o->AddComponent<Skidmarks>();
    return o;
}

GameObject* BuildProvingGround(float size) {
    GameObject* area = CreateObject("ProvingGround");
    auto patch = [&](const char* name, const char* tag, Vec3 centre, Vec3 extent, Color c) {
        GameObject* g = CreateObject(name, area);
        g->tag = tag;
        g->transform.SetLocalPosition(centre);
        g->AddComponent<BoxCollider>()->size = extent;
        g->AddComponent<MeshFilter>()->sharedMesh = shapes::Box(extent);
        auto m = Material::Create(std::string(name) + "Ground", c);
        m->smoothness = 0.05f;
        g->AddComponent<MeshRenderer>()->sharedMaterials = {m};
        return g;
    };
    const float h = size * 0.5f, strip = 25.0f;
    // Every patch has its top face at y = 0 and none overlap, so a wheel reads one surface.
    patch("Asphalt", surfaces::kAsphalt, {0, -0.5f, 0}, {size, 1, 2 * strip}, {0.2f, 0.21f, 0.23f, 1});
    patch("Concrete", surfaces::kConcrete, {0, -0.5f, (h + strip) * 0.5f}, {size, 1, h - strip}, {0.62f, 0.62f, 0.6f, 1});
    patch("Grass", surfaces::kGrass, {-h * 0.5f, -0.5f, -(h + strip) * 0.5f}, {h, 1, h - strip}, {0.24f, 0.48f, 0.18f, 1});
    patch("Gravel", surfaces::kGravel, {h * 0.5f, -0.5f, -(h + strip) * 0.5f}, {h, 1, h - strip}, {0.56f, 0.5f, 0.41f, 1});

    // A wall to hit and a shed the camera must not look through.
    auto block = [&](const char* name, Vec3 centre, Vec3 extent, Color c) {
        GameObject* b = CreateObject(name, area);
        b->transform.SetLocalPosition(centre);
        b->AddComponent<BoxCollider>()->size = extent;
        b->AddComponent<MeshFilter>()->sharedMesh = shapes::Box(extent);
        b->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create(std::string(name) + "Mat", c)};
        return b;
    };
    block("Wall", {0, 0.75f, 55}, {16, 1.5f, 1}, {0.7f, 0.36f, 0.26f, 1});
    block("Shed", {-30, 2.5f, 45}, {12, 5, 8}, {0.55f, 0.6f, 0.66f, 1});
    for (int i = 0; i < 6; ++i) {
        GameObject* cone = CreateObject("Cone", area);
        cone->transform.SetLocalPosition({-12.0f + float(i) * 5.0f, 0.4f, 18.0f});
        cone->AddComponent<BoxCollider>()->size = {0.5f, 0.8f, 0.5f};
        cone->AddComponent<Rigidbody>()->mass = 8.0f;
        cone->AddComponent<MeshFilter>()->sharedMesh = shapes::Cylinder(0.22f, 0.8f, 12);
        cone->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create("Cone", {1, 0.45f, 0.05f, 1})};
    }

    GameObject* sun = CreateObject("Sun", area);
    sun->transform.SetLocalRotation(EulerToQuat({50, -30, 0}));
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = 1.1f;
    light->color = {1, 0.97f, 0.9f, 1};
    light->shadows = LightShadows::Soft;
    return area;
}

}  // namespace content
