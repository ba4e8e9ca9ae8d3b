#include "content/cars/driving_hud.h"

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

constexpr Color kButtonTint{0.16f, 0.18f, 0.22f, 0.72f};
constexpr Color kLabel{0.95f, 0.96f, 0.98f, 1};

namespace kit = engine::kit;

// Key captions and gauge read-outs: bold, on one line.
Text* AddText(GameObject* parent, const std::string& name, const std::string& s, Vec2 pos, Vec2 size, int fontSize,
              Color c = kLabel) {
    Text* t = kit::AddLabel(parent, name, {pos, size}, {.text = s, .color = c, .fontSize = fontSize, .bold = true});
    t->wrap = false;
    return t;
}

// A rounded key with a label or an icon.
Button* MakeKey(GameObject* parent, const std::string& name, const kit::Place& place, const std::string& label,
                const char* icon = nullptr, float iconTurn = 0.0f) {
    Button* b = kit::AddButton(parent, name, place, {.color = kButtonTint});
    b->colors.pressedColor = {0.6f, 0.85f, 1.0f, 1};
    GameObject* o = &b->gameObject();
    const Vec2 size = place.size;
    if (icon) {
        float s = std::min(size.x, size.y) * 0.55f;
        Image* ic = kit::AddIcon(o, "Icon", {{0, label.empty() ? 0.0f : 8.0f}, {s, s}}, {.picture = icon, .color = kLabel});
        ic->gameObject().transform.localRotation = EulerToQuat({0, 0, iconTurn});
    }
    if (!label.empty()) AddText(o, "Label", label, {0, icon ? -size.y * 0.32f : 0}, {size.x, 30}, icon ? 16 : 22);
    return b;
}

// Presses while held: `down` on the press, `up` when the finger lifts or the key disappears.
template <class Down, class Up>
void Hold(Button* b, Down down, Up up) {
    b->onPointerDown.AddListener(down);
    b->onPointerUp.AddListener(up);
}

void BuildGauges(GameObject* root, VehicleCamera* camera) {
    // Left of centre, between the steering keys and the car.
    GameObject* gauge = &kit::AddIcon(root, "Gauges", {{-222, -248}, {200, 200}, anchor::kBottom},
                                      {.picture = "Circle", .color = {0.05f, 0.06f, 0.08f, 0.62f}})->gameObject();
    kit::AddIcon(gauge, "Dial", {{0, 0}, {194, 194}}, {.picture = "GaugeRing", .color = {0.9f, 0.92f, 0.95f, 0.9f}});
    // Ticks every 500 rpm where the needle will point; the top of the range in red.
    for (int rpm = 0; rpm <= 6000; rpm += 500) {
        const float turn = 175.0f - float(rpm) / 20.0f;  // degrees anticlockwise from straight up
        const float a = turn * kDeg2Rad;
        Image* tick = kit::AddIcon(gauge, "Tick", {{-std::sin(a) * 72.0f, std::cos(a) * 72.0f}, {4, rpm % 1000 == 0 ? 16.0f : 9.0f}},
                                   {.color = rpm >= 4500 ? Color(1, 0.25f, 0.2f, 1) : Color(0.9f, 0.92f, 0.95f, 1)});
        tick->gameObject().transform.localRotation = EulerToQuat({0, 0, turn});
    }
    Image* needleImg = kit::AddIcon(gauge, "Needle", {{0, 0}, {15, 78}}, {.picture = "Needle", .color = {1.0f, 0.36f, 0.18f, 1}});
    needleImg->rectTransform()->pivot = {0.5f, 16.0f / 128.0f};  // turns about its hub
    needleImg->gameObject().transform.localRotation = EulerToQuat({0, 0, 175.0f});

    Text* gear = AddText(gauge, "Gear", "N", {0, 42}, {80, 40}, 30);
    Text* speed = AddText(gauge, "Speed", "0", {0, -42}, {130, 46}, 36);

    GameObject* barBack = &kit::AddIcon(gauge, "BoostBar", {{8, -118}, {160, 14}}, {.color = {0.05f, 0.06f, 0.08f, 0.7f}})
                               ->gameObject();
    Image* fill = kit::AddIcon(barBack, "BoostFill", {{0, 0}, {160, 14}}, {.color = {0.2f, 0.8f, 1.0f, 0.95f}});
    {
        // Held at the bar's left end, so it shrinks towards it.
        RectTransform* rt = fill->rectTransform();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0.0f, 0.5f};
        rt->SetAnchoredPosition({0, 0});
    }
    kit::AddIcon(gauge, "BoostIcon", {{-86, -118}, {22, 22}}, {.picture = "Bolt", .color = {0.2f, 0.8f, 1.0f, 1}});

    if (camera) {
        camera->CarUI.tachometerNeedle.Reset(needleImg);
        camera->CarUI.barShiftGUI.Reset(fill);
        camera->CarUI.speedText.Reset(speed);
        camera->CarUI.GearText.Reset(gear);
    }
}

}  // namespace

GameObject* BuildVehicleSettingsPopup(GameObject* canvas) {
    GameObject* popup = &kit::AddPanel(canvas, "ControlSettingsPopup", {{0, 0}, {560, 300}},
                                       {.color = {0.1f, 0.12f, 0.16f, 0.94f}})->gameObject();
    AddText(popup, "Title", "Steering", {0, 100}, {500, 50}, 34);
    auto* settings = popup->AddComponent<VehicleSettings>();
    Ref<VehicleSettings> ref(settings);
    Button* tilt = MakeKey(popup, "TiltBtn", {{-120, -20}, {200, 130}}, "Tilt");
    Button* buttons = MakeKey(popup, "ButtonsBtn", {{120, -20}, {200, 130}}, "Buttons");
    tilt->onClick.AddListener([ref] {
        if (ref) ref->ControlSelection("tilt");
    });
    buttons->onClick.AddListener([ref] {
        if (ref) ref->ControlSelection("buttons");
    });
    popup->SetActive(false);
    return popup;
}

DrivingHud BuildDrivingHud(GameObject* canvas, VehicleCamera* camera) {
    DrivingHud hud;
    GameObject* root = kit::AddGroup(canvas, "DrivingControls", kit::Fill());
    hud.root = root;
    MarkNoFocus(root, true);  // the keys and the arrows drive the car already; Space is the handbrake
    Ref<VehicleCamera> cam(camera);

    // Steering keys under the left thumb, pedals under the right, on every window shape; the
    // backward pedal and the gauges keep to the bottom centre (the pedal's two places are set
    // from there).
    hud.left = MakeKey(root, "LeftBtn", {{-560, -268}, {130, 130}, anchor::kBottomLeft}, "", "Arrow", 180.0f);
    hud.right = MakeKey(root, "RightBtn", {{-415, -268}, {130, 130}, anchor::kBottomLeft}, "", "Arrow", 0.0f);
    hud.back = MakeKey(root, "BackBtn", {{VehicleCamera::kBackBtnButtonsX, -268}, {120, 150}, anchor::kBottom}, "BRAKE");
    hud.handbrake = MakeKey(root, "HandbrakeBtn", {{412, -280}, {110, 110}, anchor::kBottomRight}, "HAND");
    hud.forward = MakeKey(root, "ForwardBtn", {{560, -250}, {130, 200}, anchor::kBottomRight}, "GAS");
    hud.boost = MakeKey(root, "BoostBtn", {{560, -68}, {110, 110}, anchor::kBottomRight}, "BOOST", "Bolt");

    Hold(hud.forward, [cam] { if (cam) cam->CarAccelForward(1.0f); }, [cam] { if (cam) cam->CarAccelForward(0.0f); });
    Hold(hud.back, [cam] { if (cam) cam->CarAccelBack(-1.0f); }, [cam] { if (cam) cam->CarAccelBack(0.0f); });
    Hold(hud.left, [cam] { if (cam) cam->CarSteerHold(-1.0f); }, [cam] { if (cam) cam->CarSteerHold(0.0f); });
    Hold(hud.right, [cam] { if (cam) cam->CarSteerHold(1.0f); }, [cam] { if (cam) cam->CarSteerHold(0.0f); });
    Hold(hud.handbrake, [cam] { if (cam) cam->CarHandBrake(true); }, [cam] { if (cam) cam->CarHandBrake(false); });
    Hold(hud.boost, [cam] { if (cam) cam->CarShift(true); }, [cam] { if (cam) cam->CarShift(false); });

    // Top right, two by two, clear of a banner across the top centre: views, reset, police
    // lights, steering settings.
    hud.cameraSwitch = MakeKey(root, "CameraBtn", {{580, 300}, {84, 84}, anchor::kTopRight}, "VIEW");
    hud.reset = MakeKey(root, "ResetBtn", {{486, 300}, {84, 84}, anchor::kTopRight}, "", "Replay");
    hud.policeLights = MakeKey(root, "PoliceLightBtn", {{580, 206}, {84, 84}, anchor::kTopRight}, "SIREN");
    hud.settings = MakeKey(root, "SettingsBtn", {{486, 206}, {84, 84}, anchor::kTopRight}, "", "Gear");
    hud.cameraSwitch->onClick.AddListener([cam] { if (cam) cam->CameraSwitch(); });
    hud.reset->onClick.AddListener([cam] { if (cam) cam->RestCar(); });
    hud.policeLights->onClick.AddListener([cam] { if (cam) cam->PoliceLightSwitch(); });

    BuildGauges(root, camera);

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
        g->transform.localPosition = centre;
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
        b->transform.localPosition = centre;
        b->AddComponent<BoxCollider>()->size = extent;
        b->AddComponent<MeshFilter>()->sharedMesh = shapes::Box(extent);
        b->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create(std::string(name) + "Mat", c)};
        return b;
    };
    block("Wall", {0, 0.75f, 55}, {16, 1.5f, 1}, {0.7f, 0.36f, 0.26f, 1});
    block("Shed", {-30, 2.5f, 45}, {12, 5, 8}, {0.55f, 0.6f, 0.66f, 1});
    for (int i = 0; i < 6; ++i) {
        GameObject* cone = CreateObject("Cone", area);
        cone->transform.localPosition = {-12.0f + float(i) * 5.0f, 0.4f, 18.0f};
        cone->AddComponent<BoxCollider>()->size = {0.5f, 0.8f, 0.5f};
        cone->AddComponent<Rigidbody>()->mass = 8.0f;
        cone->AddComponent<MeshFilter>()->sharedMesh = shapes::Cylinder(0.22f, 0.8f, 12);
        cone->AddComponent<MeshRenderer>()->sharedMaterials = {Material::Create("Cone", {1, 0.45f, 0.05f, 1})};
    }

    GameObject* sun = CreateObject("Sun", area);
    sun->transform.localRotation = EulerToQuat({50, -30, 0});
    auto* light = sun->AddComponent<Light>();
    light->type = LightType::Directional;
    light->intensity = 1.1f;
    light->color = {1, 0.97f, 0.9f, 1};
    light->shadows = LightShadows::Soft;
    return area;
}

}  // namespace content
