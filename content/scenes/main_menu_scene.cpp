#include "content/scenes/main_menu_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/cars/car_catalogue.h"
#include "content/levels/level_loader.h"
#include "content/scenes/daily_bonus_popup.h"
#include "content/scenes/lucky_bonus_panel.h"
#include "content/scenes/promo_panels.h"
#include "content/scenes/pictures.h"
#include "content/scenes/scene_registry.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "engine/render/components.h"
#include "engine/tween/tween.h"
#include "game/core/loading.h"
#include "game/core/quit_ui_controller.h"
#include "game/core/sound_controller.h"
#include "game/driving/character_rotation.h"
#include "game/menu/car_color_change.h"
#include "game/menu/dynamic_links_script.h"
#include "game/menu/energy_system.h"
#include "game/menu/free_cash_popup.h"
#include "game/menu/level_selection.h"
#include "game/menu/main_menu.h"
#include "game/menu/options_ui_controller.h"
#include "game/menu/policy_ui.h"
#include "game/menu/purchasing_popup.h"
#include "game/menu/stickers.h"
#include "game/menu/tween_ui.h"
#include "game/menu/vehicle_selection.h"

using namespace game;

namespace content {
namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::Vec2;
using engine::Vec3;

// ---- look ----

constexpr Color kPanel{0.07f, 0.09f, 0.12f, 0.92f};
constexpr Color kPanelLight{0.16f, 0.19f, 0.24f, 0.95f};
constexpr Color kWindow{0.15f, 0.18f, 0.23f, 1};
constexpr Color kOrange{1.0f, 0.56f, 0.12f, 1};
constexpr Color kGreen{0.22f, 0.70f, 0.36f, 1};
constexpr Color kAmber{0.95f, 0.72f, 0.18f, 1};
constexpr Color kRed{0.86f, 0.26f, 0.22f, 1};
constexpr Color kSteel{0.34f, 0.38f, 0.44f, 1};
constexpr Color kGold{1.0f, 0.83f, 0.2f, 1};

// One price per paint of the game's colour list (the mission paints the car from the same list):
// 1000 for the first, 500 more for each after it.
int PaintPrice(size_t colorIndex) { return 1000 + 500 * int(colorIndex); }

// The statistics panel of each of the game's cars, 0..1.
struct CarStats {
    float speed, handling, braking, acceleration;
};
const CarStats kCarStats[content::kCarCount] = {
    {0.45f, 0.80f, 0.60f, 0.50f},  // hatchback
    {0.60f, 0.65f, 0.65f, 0.55f},  // saloon
    {0.55f, 0.50f, 0.60f, 0.40f},  // pickup: heavy, the slowest away
    {0.85f, 0.70f, 0.80f, 0.85f},  // police
    {0.95f, 0.85f, 0.85f, 0.95f},  // sports
};

// ---- pictures painted at start-up ----

using namespace pictures;

constexpr int kTile = 120;
const char* kLevelPictures[] = {"menu_level_0", "menu_level_1", "menu_level_2", "menu_level_locked"};
constexpr char kSwitchOn[] = "menu_switch_on";
constexpr char kSwitchOff[] = "menu_switch_off";
constexpr char kBoxOn[] = "menu_box_on";
constexpr char kBoxOff[] = "menu_box_off";

void PaintMenuPictures() {
    // Three tiles for open levels (the picker cycles them by position) and a locked one.
    const Color tiles[] = {{0.95f, 0.52f, 0.12f}, {0.16f, 0.62f, 0.72f}, {0.48f, 0.34f, 0.80f}, {0.32f, 0.34f, 0.38f}};
    for (int i = 0; i < 4; ++i) {
        const Color base = tiles[i];
        const bool locked = i == 3;
        Register(kLevelPictures[i], kTile, kTile, [base, locked](Vec2 p) {
            const float d = RoundRect(p, Vec2(kTile * 0.5f - 2), 18);
            const float shade = 1.1f - 0.35f * (p.y + kTile * 0.5f) / kTile;  // lighter at the top
            Color c{base.r * shade, base.g * shade, base.b * shade, Coverage(d)};
            // A diagonal band, like a workshop floor marking.
            if (!locked && std::fabs(p.x + p.y) < 10) c = Over(c, Color(1, 1, 1, 0.18f), Coverage(d));
            c = Over(c, Color(1, 1, 1, 0.5f), Coverage(std::fabs(d + 3) - 2));  // rim
            if (locked) {
                // A small padlock in the lower right corner, clear of the level number.
                const Vec2 q = (p - Vec2(34, 30)) * 2.2f;
                const float shackle = std::fabs(glm::length(q - Vec2(0, -14)) - 16) - 4;
                const float upper = q.y < -10 ? shackle : 1e9f;
                const float body = RoundRect(q - Vec2(0, 10), Vec2(24, 18), 5);
                c = Over(c, Color(0.95f, 0.8f, 0.25f), Coverage(std::min(upper, body) / 2.2f));
                c = Over(c, Color(0.25f, 0.26f, 0.3f), Coverage((glm::length(q - Vec2(0, 8)) - 5) / 2.2f));
            }
            return c;
        });
    }
    for (bool on : {true, false}) {
        Register(on ? kSwitchOn : kSwitchOff, 128, 64, [on](Vec2 p) {
            const float pill = RoundRect(p, Vec2(62, 30), 30);
            Color c = on ? Color(0.22f, 0.72f, 0.38f, Coverage(pill)) : Color(0.4f, 0.42f, 0.46f, Coverage(pill));
            const Vec2 knob(on ? 32.0f : -32.0f, 0);
            c = Over(c, Color::White(), Coverage(glm::length(p - knob) - 24));
            return c;
        });
        Register(on ? kBoxOn : kBoxOff, 64, 64, [on](Vec2 p) {
            const float box = RoundRect(p, Vec2(30), 9);
            Color c = on ? Color(kOrange.r, kOrange.g, kOrange.b, Coverage(box)) : Color(0.12f, 0.14f, 0.18f, Coverage(box));
            c = Over(c, Color(1, 1, 1, 0.85f), Coverage(std::fabs(box + 2.5f) - 2));
            if (on) {
                const float tick = std::min(Segment(p, {-14, 0}, {-4, 11}), Segment(p, {-4, 11}, {15, -12})) - 4.5f;
                c = Over(c, Color::White(), Coverage(tick));
            }
            return c;
        });
    }
}

// ---- interface helpers ----

template <class T, class F>
void On(Button* button, T* target, F f) {
    engine::Ref<T> ref(target);
    button->onClick.AddListener([ref, f] {
        if (ref) f(*ref);
    });
}
void Toggle(Button* button, GameObject* hide, GameObject* show) {
    engine::Ref<GameObject> h(hide), s(show);
    button->onClick.AddListener([h, s] {
        if (h) h->SetActive(false);
        if (s) s->SetActive(true);
    });
}
void ClickSound(Button* button) {
    button->onClick.AddListener([] {
        if (auto* sc = engine::FindObjectOfType<SoundController>()) sc->ButtonSoundPlay();
    });
}

Button* MenuButton(const std::string& name, GameObject* parent, const std::string& label, Vec2 pos, Vec2 size,
                   Color color, int fontSize = 32) {
    Button* b = CreateButton(name, parent, label, pos, size);
    auto* img = b->GetComponent<Image>();
    img->sprite = engine::Sprite("Button");
    img->color = color;
    if (auto* t = b->gameObject().GetComponentInChildren<Text>(true)) {
        t->color = Color::White();
        t->fontSize = fontSize;
        t->fontStyle = engine::FontStyle::Bold;
    }
    return b;
}
Button* IconButton(const std::string& name, GameObject* parent, const char* sprite, Vec2 pos, Vec2 size, Color color) {
    Button* b = CreateButton(name, parent, "", pos, size);
    auto* img = b->GetComponent<Image>();
    img->sprite = engine::Sprite(sprite);
    img->color = color;
    return b;
}
Image* Panel(const std::string& name, GameObject* parent, Vec2 pos, Vec2 size, Color color = kPanel) {
    Image* img = CreateImage(name, parent, engine::Sprite("RoundedPanel"), pos, size);
    img->color = color;
    return img;
}
Text* Label(const std::string& name, GameObject* parent, const std::string& text, Vec2 pos, Vec2 size, int fontSize,
            Color color = Color::White(), bool bold = false) {
    Text* t = CreateText(name, parent, text, pos, size, fontSize);
    t->color = color;
    if (bold) t->fontStyle = engine::FontStyle::Bold;
    return t;
}
Image* Icon(const std::string& name, GameObject* parent, const char* sprite, Vec2 pos, Vec2 size, Color color) {
    Image* img = CreateImage(name, parent, engine::Sprite(sprite), pos, size);
    img->color = color;
    img->raycastTarget = false;
    return img;
}

// Popups grow into place each time they open.
void PopIn(GameObject* obj) {
    auto* t = obj->AddComponent<TweenUI>();
    t->ActionType = TweenUI::Type::Scale;
    t->StartPoint = {0.6f, 0.6f, 1};
    t->EndPoint = {1, 1, 1};
    t->CompleteTime = 0.25f;
    t->TweenType = engine::Ease::OutBack;
}

// A popup: a dimmed backdrop over the whole screen that takes every tap meant for what lies
// behind it, and the popup's window in the middle.
struct Modal {
    GameObject* root = nullptr;
    GameObject* window = nullptr;
};
void MakeModal(Modal& m, Vec2 size) {
    auto* rt = m.root->GetComponent<engine::RectTransform>();
    if (!rt) rt = m.root->AddComponent<engine::RectTransform>();
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->sizeDelta = {0, 0};
    rt->SetAnchoredPosition({0, 0});
    auto* dim = m.root->AddComponent<Image>();
    dim->sprite = engine::Sprite("White");
    dim->color = {0, 0, 0, 0.55f};
    m.window = &Panel(m.root->name + "Window", m.root, {0, 0}, size, kWindow)->gameObject();
    PopIn(m.window);
}
Modal CreateModal(const std::string& name, GameObject* parent, Vec2 size) {
    Modal m;
    m.root = engine::CreateObject(name, parent);
    MakeModal(m, size);
    return m;
}

// ---- the 3D sets ----

// Keeps a 3D set shown exactly while an interface screen is: the garage's showroom follows the
// garage, whichever code opens or closes it.
class FollowActive final : public engine::Component {
    WW_COMPONENT(FollowActive)
public:
    engine::Ref<GameObject> target;
    void OnEnable() override {
        if (target) target->SetActive(true);
    }
    void OnDisable() override {
        if (target) target->SetActive(false);
    }
};

// A screen that takes the whole view: what it covers goes away when it opens, however it was
// opened (a button, or a link straight into the garage).
class HideOnEnable final : public engine::Component {
    WW_COMPONENT(HideOnEnable)
public:
    std::vector<engine::Ref<GameObject>> targets;
    void OnEnable() override {
        for (auto& t : targets)
            if (t) t->SetActive(false);
    }
};

GameObject* MeshObject(const std::string& name, GameObject* parent, engine::MeshPtr mesh,
                       std::vector<engine::MaterialPtr> materials, Vec3 pos, Vec3 euler = {0, 0, 0}) {
    auto* obj = engine::CreateObject(name, parent);
    obj->transform.localPosition = pos;
    obj->transform.SetLocalEulerAngles(euler);
    obj->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
    obj->AddComponent<engine::MeshRenderer>()->sharedMaterials = std::move(materials);
    return obj;
}

// One of the game's cars for show (body, wheels, lamps), standing on `parent` at `at` (world).
content::BuiltCar ShowCar(int index, int colorIndex, GameObject* parent, Vec3 at, float yaw) {
    content::CarOptions o;
    o.use = content::CarOptions::Use::Showroom;
    o.position = at;
    o.yaw = yaw;
    o.tag = "Untagged";
    o.layer = 0;
    content::BuiltCar car = content::BuildCar(index, colorIndex, o);
    car.root->transform.SetParent(&parent->transform, true);
    return car;
}

// Side stripes that follow the paint: material 0 on every colour but 5, material 1 on colour 5.
void AddStickers(const content::BuiltCar& car, const std::vector<engine::MaterialPtr>& mats) {
    // The body's box in the car's own space (the car is built square to the world).
    const engine::Bounds b = car.body->bounds();
    const Vec3 centre = car.root->transform.InverseTransformPoint(b.center);
    const Vec3 half = b.extents;
    auto* stickers = car.root->AddComponent<Stickers>();
    stickers->matList = mats;
    auto stripe = engine::shapes::Box({0.02f, 0.1f, half.z * 1.1f});
    for (float side : {1.0f, -1.0f}) {
        auto* s = MeshObject(side > 0 ? "StickerRight" : "StickerLeft", car.root, stripe, {mats[0]},
                             {centre.x + side * (half.x + 0.01f), centre.y - half.y * 0.15f, centre.z});
        stickers->stickersList.push_back(s->GetComponent<engine::MeshRenderer>());
    }
}

void BuildRoom(GameObject* parent, Vec3 centre, Color wall) {
    auto floorMat = engine::Material::Create("workshop_floor", {0.30f, 0.31f, 0.33f});
    auto wallMat = engine::Material::Create("workshop_wall", wall);
    auto stripeMat = engine::Material::Unlit("floor_marking", {0.95f, 0.75f, 0.1f});
    MeshObject("Floor", parent, engine::shapes::Plane(26, 26, 4), {floorMat}, centre);
    MeshObject("BackWall", parent, engine::shapes::Box({26, 8, 0.4f}), {wallMat}, centre + Vec3(0, 4, 9));
    MeshObject("LeftWall", parent, engine::shapes::Box({0.4f, 8, 22}), {wallMat}, centre + Vec3(-11, 4, 0));
    MeshObject("RightWall", parent, engine::shapes::Box({0.4f, 8, 22}), {wallMat}, centre + Vec3(11, 4, 0));
    for (float x : {-3.8f, 3.8f})
        MeshObject("FloorMarking", parent, engine::shapes::Box({0.18f, 0.01f, 9}), {stripeMat}, centre + Vec3(x, 0.005f, 1));
}

GameObject* BuildTurntable(const std::string& name, GameObject* parent, Vec3 at) {
    auto metal = engine::Material::Create("turntable", {0.55f, 0.57f, 0.6f});
    metal->smoothness = 0.8f;
    auto rim = engine::Material::Unlit("turntable_rim", {1.0f, 0.56f, 0.12f});
    MeshObject(name + "Rim", parent, engine::shapes::Cylinder(3.15f, 0.16f, 48), {rim}, at + Vec3(0, 0.07f, 0));
    auto* top = MeshObject(name, parent, engine::shapes::Cylinder(3.0f, 0.2f, 48), {metal}, at + Vec3(0, 0.1f, 0));
    return top;
}

GameObject* PlaceCamera(const std::string& name, GameObject* parent, Vec3 pos, Vec3 lookAt, float depth) {
    auto* obj = engine::CreateObject(name, parent);
    obj->transform.localPosition = pos;
    obj->transform.LookAt(lookAt);
    auto* cam = obj->AddComponent<engine::Camera>();
    cam->depth = depth;
    cam->fieldOfView = 50;
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = {0.10f, 0.12f, 0.15f, 1};
    return obj;
}

void Lamp(const std::string& name, GameObject* parent, Vec3 pos, Color color, float intensity, float range) {
    auto* obj = engine::CreateObject(name, parent);
    obj->transform.localPosition = pos;
    auto* l = obj->AddComponent<engine::Light>();
    l->type = engine::LightType::Point;
    l->color = color;
    l->intensity = intensity;
    l->range = range;
}

struct World {
    GameObject* mainCam = nullptr;
    GameObject* showroom = nullptr;
    std::vector<content::BuiltCar> garageCars;
    std::vector<engine::MaterialPtr> stickerMats;
};

World BuildWorld() {
    World w;
    auto tyre = engine::Material::Create("tyre", {0.07f, 0.07f, 0.08f});
    // Orange stripes show on every paint but green (colour 5), which gets white ones.
    w.stickerMats = {engine::Material::Create("stickers", {1.0f, 0.5f, 0.08f}),
                     engine::Material::Create("stickers_on_green", {0.97f, 0.97f, 0.97f})};

    auto* sunObj = engine::CreateObject("Sun");
    sunObj->transform.SetEulerAngles({50, -30, 0});
    auto* sun = sunObj->AddComponent<engine::Light>();
    sun->type = engine::LightType::Directional;
    sun->intensity = 0.9f;
    sun->shadows = engine::LightShadows::Soft;
    engine::RenderSettings::ambientIntensity = 0.7f;
    engine::RenderSettings::fog = false;

    // The workshop behind the main screen: a show car turning on its stand.
    auto* workshop = engine::CreateObject("Workshop");
    BuildRoom(workshop, {0, 0, 0}, {0.42f, 0.45f, 0.5f});
    BuildTurntable("ShowStand", workshop, {0, 0, 0});
    content::BuiltCar deco = ShowCar(content::kCarCount - 1, 0, workshop, {0, 0.2f, 0}, 0);
    deco.root->name = "ShowCar";
    auto* turn = deco.root->AddComponent<engine::TweenRotation>();
    turn->from = {0, 0, 0};
    turn->to = {0, 360, 0};
    turn->duration = 16;
    turn->style = engine::TweenStyle::Loop;
    auto* paintJob = deco.root->AddComponent<CarColorChange>();
    paintJob->bodyMesh = deco.body;
    for (size_t i = 0; i < content::CarColors().size(); ++i) {
        auto m = engine::Material::Create("show_paint_" + std::to_string(i), content::CarColors()[i]);
        m->smoothness = 0.75f;
        paintJob->CarColorList.push_back(m);
    }
    paintJob->tweenRotaionList = {turn};
    paintJob->DisableTime = 40;
    auto cabinet = engine::Material::Create("tool_cabinet", {0.75f, 0.12f, 0.1f});
    for (float x : {-8.5f, -6.9f}) MeshObject("ToolCabinet", workshop, engine::shapes::Box({1.5f, 1.2f, 0.7f}), {cabinet}, {x, 0.6f, 7.8f});
    for (int i = 0; i < 4; ++i)
        MeshObject("Tyre", workshop, engine::shapes::Cylinder(0.4f, 0.26f, 20), {tyre}, {7.5f, 0.13f + 0.27f * float(i), 7.2f});
    Lamp("WorkshopLamp", workshop, {0, 5.5f, -2}, {1.0f, 0.92f, 0.8f}, 1.2f, 14);
    w.mainCam = PlaceCamera("MainCamera", nullptr, {0, 2.7f, -8.8f}, {0, 0.9f, 0}, 0);

    // The garage's showroom, off to the side; shown only while the garage is open.
    const Vec3 at{40, 0, 0};
    w.showroom = engine::CreateObject("GarageShowroom");
    BuildRoom(w.showroom, at, {0.22f, 0.25f, 0.32f});
    GameObject* table = BuildTurntable("Turntable", w.showroom, at);
    // Swipes turn the car; untouched it turns about 4 degrees a second.
    table->AddComponent<CharacterRotation>()->speed = 40.0f;
    // Every car starts in the colour the mission would paint it now.
    const int paint = std::clamp(engine::Prefs::GetInt(PrefKeys::SelectedVehicleColor, 0), 0,
                                 int(content::CarColors().size()) - 1);
    for (int i = 0; i < content::kCarCount; ++i) {
        content::BuiltCar car = ShowCar(i, paint, table, at + Vec3(0, 0.2f, 0), 0);
        AddStickers(car, w.stickerMats);  // while it still stands square to the world
        car.root->transform.SetLocalEulerAngles({0, 35, 0});
        w.garageCars.push_back(car);
    }
    Lamp("ShowroomKey", w.showroom, at + Vec3(-3.5f, 4.5f, -3), {1.0f, 0.95f, 0.85f}, 1.4f, 12);
    Lamp("ShowroomFill", w.showroom, at + Vec3(4, 3.5f, -2), {0.7f, 0.8f, 1.0f}, 0.9f, 10);
    PlaceCamera("ShowroomCamera", w.showroom, at + Vec3(0, 2.3f, -7.6f), at + Vec3(0, 0.75f, 0), 1);
    w.showroom->SetActive(false);
    return w;
}

// ---- screens ----

struct TopBar {
    Text* cash = nullptr;
    Text* score = nullptr;
};

TopBar BuildTopBar(GameObject* canvas) {
    TopBar bar;
    auto* root = CreateUiObject("TopBar", canvas, {0, 0}, {0, 0});
    Stretch(root);
    auto* cashPanel = Pin(Panel("CashPanel", root, {-500, 318}, {250, 58}), anchor::kTopLeft);
    Icon("CashIcon", &cashPanel->gameObject(), "Coin", {-92, 0}, {42, 42}, Color::White());
    bar.cash = Label("TotalCash", &cashPanel->gameObject(), "0", {22, 0}, {180, 50}, 32, kGold, true);
    auto* scorePanel = Pin(Panel("ScorePanel", root, {-230, 318}, {250, 58}), anchor::kTopLeft);
    Icon("ScoreIcon", &scorePanel->gameObject(), "Star", {-92, 0}, {42, 42}, kGold);
    bar.score = Label("TotalScore", &scorePanel->gameObject(), "0", {22, 0}, {180, 50}, 32, Color::White(), true);
    return bar;
}

}  // namespace

void BuildMainMenuScene() {
    CreateSoundControllerObject();
    PaintMenuPictures();
    World world = BuildWorld();

    GameObject* canvas = CreateCanvas("MainMenuCanvas");
    auto* menu = canvas->AddComponent<UIController>();
    auto* picker = canvas->AddComponent<LevelSelection>();
    // The task markers show what the mission will ask: the level files say it.
    for (const content::levels::LevelData& lv : content::levels::AllLevels()) {
        std::vector<int>& tasks = lv.mode == 1 ? picker->EasyModeNoOfTask
                                  : lv.mode == 2 ? picker->MediumModeNoOfTask
                                                 : picker->HardModeNoOfTask;
        tasks.push_back(lv.tasks);
    }

    // ---- main screen ----
    GameObject* mainScreen = CreateUiObject("MainScreen", canvas, {0, 0}, {0, 0});
    Stretch(mainScreen);
    Label("Title", mainScreen, "Wrenchway", {0, 205}, {900, 110}, 88, Color::White(), true);
    Label("Subtitle", mainScreen, "Car Workshop", {0, 138}, {600, 50}, 36, kOrange, true);
    Button* play = MenuButton("PlayButton", mainScreen, "PLAY", {0, -170}, {340, 110}, kOrange, 48);
    Button* freeCash = Pin(MenuButton("FreeCashButton", mainScreen, "Free Cash", {-505, 200}, {230, 70}, kGreen, 28),
                           anchor::kTopLeft);
    Icon("FreeCashIcon", &freeCash->gameObject(), "Coin", {-80, 0}, {42, 42}, Color::White());
    freeCash->gameObject().GetComponentInChildren<Text>(true)->transform().localPosition.x = 22;
    Button* settings = Pin(IconButton("SettingsButton", mainScreen, "Gear", {530, 318}, {64, 64}, Color::White()),
                           anchor::kTopRight);
    Button* exit = Pin(IconButton("ExitButton", mainScreen, "Cross", {605, 318}, {56, 56}, kRed), anchor::kTopRight);
    struct Social {
        const char* name;
        const char* network;
        const char* label;
        Color color;
    } socials[] = {{"FacebookButton", "facebook", "f", {0.23f, 0.35f, 0.6f, 1}},
                   {"YoutubeButton", "youtube", "YT", {0.85f, 0.1f, 0.1f, 1}},
                   {"DiscordButton", "discord", "D", {0.35f, 0.4f, 0.95f, 1}}};
    for (int i = 0; i < 3; ++i) {
        Button* b = MenuButton(socials[i].name, mainScreen, socials[i].label, {-580.0f + 80.0f * float(i), -315}, {64, 64},
                               socials[i].color, 30);
        Pin(b, anchor::kBottomLeft);
        std::string network = socials[i].network;
        On(b, menu, [network](UIController& m) { m.SocialMediaBtnClicked(network); });
    }
    Button* policy = Pin(MenuButton("PrivacyPolicyButton", mainScreen, "Privacy Policy", {520, -318}, {220, 54}, kSteel, 22),
                         anchor::kBottomRight);
    auto* policyUi = policy->gameObject().AddComponent<PolicyUI>();
    policyUi->accountName = PolicyUI::Accounts::Korbel;  // the publisher account of this build
    ClickSound(policy);
    On(policy, policyUi, [](PolicyUI& p) { p.PrivacyPolicyBtn(); });

    // ---- mission modes, sliding in from the left ----
    GameObject* modes = CreateUiObject("MissionModes", canvas, {0, 0}, {0, 0});
    Stretch(modes);
    auto slide = [&](GameObject* obj, Vec2 to, float delay) {
        auto* tw = obj->AddComponent<engine::TweenPosition>();
        tw->from = {to.x - 1400, to.y, 0};
        tw->to = {to.x, to.y, 0};
        tw->duration = 0.35f;
        tw->delay = delay;
        tw->ease = engine::Ease::OutCubic;
        obj->transform.localPosition = tw->from;
        tw->SetEnabled(false);
        menu->missionModeAnim.push_back(tw);
    };
    Text* modesHeading = Label("ModesHeading", modes, "Choose a mission mode", {0, 0}, {800, 70}, 44, Color::White(), true);
    slide(&modesHeading->gameObject(), {0, 190}, 0);
    const struct {
        const char* name;
        const char* label;
        Color color;
    } modeButtons[] = {{"EasyModeButton", "Easy", kGreen}, {"MediumModeButton", "Medium", kAmber}, {"HardModeButton", "Hard", kRed}};
    std::vector<Button*> modeBtns;
    for (int i = 0; i < 3; ++i) {
        Button* b = MenuButton(modeButtons[i].name, modes, modeButtons[i].label, {0, 0}, {440, 96}, modeButtons[i].color, 40);
        slide(&b->gameObject(), {0, 80.0f - 110.0f * float(i)}, 0.05f * float(i + 1));
        modeBtns.push_back(b);
    }
    Button* modesBack = MenuButton("ModesBackButton", modes, "Back", {0, 0}, {220, 72}, kSteel, 30);
    slide(&modesBack->gameObject(), {0, -265}, 0.2f);

    // ---- level picker ----
    GameObject* levelPanel = &Panel("LevelPanel", canvas, {0, -20}, {1040, 580})->gameObject();
    {
        auto* t = levelPanel->AddComponent<TweenUI>();
        t->StartPoint = {1400, -20, 0};
        t->EndPoint = {0, -20, 0};
        t->CompleteTime = 0.35f;
        t->TweenType = engine::Ease::OutCubic;
    }
    Label("LevelHeading", levelPanel, "Select a level", {0, 245}, {600, 60}, 40, Color::White(), true);
    Button* levelBack = MenuButton("LevelBackButton", levelPanel, "Back", {-430, 245}, {140, 60}, kSteel, 26);
    for (const char* name : kLevelPictures) picker->LevelImgList.emplace_back(name);
    // Marks the level last tapped.
    Image* highlight = Icon("LevelHighlight", levelPanel, "RoundedPanelOutline", {0, 0}, {146, 146}, kGold);
    highlight->gameObject().SetActive(false);
    engine::Ref<GameObject> highlightRef(&highlight->gameObject());
    for (int i = 0; i < LevelSelection::kLevels; ++i) {
        const int level = i + 1;
        const Vec2 at{-380.0f + 190.0f * float(i % 5), i < 5 ? 120.0f : -85.0f};
        Button* b = CreateButton("LevelButton" + std::to_string(level), levelPanel, std::to_string(level), at,
                                 {float(kTile), float(kTile)});
        b->GetComponent<Image>()->sprite = engine::Sprite(kLevelPictures[3]);
        if (auto* t = b->gameObject().GetComponentInChildren<Text>(true)) {
            t->color = Color::White();
            t->fontSize = 46;
            t->fontStyle = engine::FontStyle::Bold;
        }
        Stars stars;
        stars.name = "Level " + std::to_string(level);
        for (int s = 0; s < 3; ++s) {
            const Vec2 sp{-38.0f + 38.0f * float(s), s == 1 ? -84.0f : -78.0f};
            Icon("StarSlot", &b->gameObject(), "StarOutline", sp, {34, 34}, Color(1, 1, 1, 0.45f));
            Image* star = Icon("Star" + std::to_string(s + 1), &b->gameObject(), "Star", sp, {34, 34}, kGold);
            stars.totalStar[size_t(s)] = &star->gameObject();
            star->gameObject().SetActive(false);
        }
        picker->levelList.push_back(&b->gameObject());
        picker->levelwiseStars.push_back(stars);
        On(b, picker, [level](LevelSelection& p) { p.LevelsClick(level); });
        b->onClick.AddListener([highlightRef, at] {
            if (!highlightRef) return;
            highlightRef->transform.localPosition = {at.x, at.y, 0};
            highlightRef->SetActive(true);
        });
    }
    Label("TasksLabel", levelPanel, "Tasks", {-430, -225}, {140, 50}, 30, Color::White(), true);
    for (int i = 0; i < 5; ++i) {
        Image* marker = Icon("TaskMarker" + std::to_string(i + 1), levelPanel, "Gear", {-330.0f + 62.0f * float(i), -225},
                             {50, 50}, kOrange);
        marker->gameObject().SetActive(false);
        picker->totalObjectivesList.push_back(&marker->gameObject());
    }
    Button* levelPlay = MenuButton("LevelPlayButton", levelPanel, "Play", {360, -225}, {240, 84}, kOrange, 38);
    levelPlay->gameObject().SetActive(false);
    picker->playBtn = &levelPlay->gameObject();
    picker->LevelUIPanel = levelPanel;
    levelPanel->SetActive(false);

    // ---- garage ----
    GameObject* garageUi = CreateUiObject("VehicleSelectionUI", canvas, {0, 0}, {0, 0});
    Stretch(garageUi);
    garageUi->AddComponent<FollowActive>()->target = world.showroom;
    auto* energy = garageUi->AddComponent<EnergySystem>();
    auto* garage = garageUi->AddComponent<VehicleSelection>();
    garage->vehicleSelection_UI = garageUi;
    garage->mainCam = world.mainCam;

    Pin(Label("GarageTitle", garageUi, "Garage", {0, 318}, {400, 60}, 44, Color::White(), true), anchor::kTop);
    auto* energyFrame = Pin(Panel("EnergyBar", garageUi, {430, 318}, {330, 52}), anchor::kTopRight);
    Icon("EnergyIcon", &energyFrame->gameObject(), "Bolt", {-140, 0}, {40, 40}, kGold);
    Image* energyBack = Icon("EnergyTrack", &energyFrame->gameObject(), "White", {22, 0}, {260, 24}, Color(1, 1, 1, 0.12f));
    (void)energyBack;
    Image* energyFill = Icon("EnergyFill", &energyFrame->gameObject(), "White", {22, 0}, {260, 24}, kGreen);
    energyFill->type = Image::Type::Filled;
    energyFill->fillMethod = Image::FillMethod::Horizontal;
    energy->filler = energyFill;

    GameObject* cars = CreateUiObject("CarsPanel", garageUi, {0, 0}, {0, 0});
    Stretch(cars);
    garage->carsPanel = cars;
    Button* left = IconButton("LeftArrow", cars, "Arrow", {-560, 110}, {96, 96}, Color::White());
    left->transform().SetLocalEulerAngles({0, 0, 180});
    Button* right = IconButton("RightArrow", cars, "Arrow", {560, 110}, {96, 96}, Color::White());
    Pin(left, anchor::kLeft);
    Pin(right, anchor::kRight);
    On(left, garage, [](VehicleSelection& g) { g.ArrowBtnClicked("Left"); });
    On(right, garage, [](VehicleSelection& g) { g.ArrowBtnClicked("Right"); });

    for (size_t i = 0; i < world.garageCars.size(); ++i) {
        const content::BuiltCar& car = world.garageCars[i];
        garage->vehicleList.push_back(car.root);
        garage->vehicleBodyList.push_back(&car.body->gameObject());
        const int index = int(i);
        Button* choose = MenuButton("VehicleButton" + std::to_string(i), cars, content::CarName(int(i)),
                                    {-380.0f + 190.0f * float(i), 235}, {180, 58}, kPanelLight, 24);
        Pin(choose, anchor::kTop);
        On(choose, garage, [index](VehicleSelection& g) { g.DirectVehicleShow(index); });
        Image* lock = Icon("VehicleLowerLock" + std::to_string(i), &choose->gameObject(), "Lock", {70, 22}, {30, 30}, kGold);
        garage->vehicle_LowerLockList.push_back(&lock->gameObject());

        // Statistics of this vehicle.
        auto* stats = Pin(&Panel("Stats" + std::to_string(i), cars, {-450, -70}, {300, 170})->gameObject(), anchor::kLeft);
        Label("StatsTitle", stats, content::CarName(int(i)), {0, 62}, {260, 40}, 28, kOrange, true);
        const CarStats& st = kCarStats[i];
        const std::pair<const char*, float> rows[] = {
            {"Speed", st.speed}, {"Handling", st.handling}, {"Braking", st.braking}, {"Acceleration", st.acceleration}};
        for (int r = 0; r < 4; ++r) {
            const float y = 24.0f - 30.0f * float(r);
            Text* name = Label("StatName", stats, rows[r].first, {-70, y}, {140, 28}, 20);
            name->alignment = engine::TextAnchor::MiddleLeft;
            Icon("StatTrack", stats, "White", {75, y}, {130, 12}, Color(1, 1, 1, 0.15f));
            Image* bar = Icon("StatBar", stats, "White", {75, y}, {130, 12}, kGreen);
            bar->type = Image::Type::Filled;
            bar->SetFillAmount(rows[r].second);
        }
        garage->StatsList.push_back(stats);
    }
    garage->vehiclePriceList = {5000, 6000, 7000, 8000, 10000};

    GameObject* centerLock = CreateUiObject("CenterLock", cars, {0, 40}, {300, 320});
    Icon("LockIcon", centerLock, "Lock", {0, 60}, {140, 140}, Color(1, 1, 1, 0.85f));
    Icon("PriceCoin", centerLock, "Coin", {-64, -40}, {40, 40}, Color::White());
    Text* price = Label("VehiclePrice", centerLock, "", {20, -40}, {160, 50}, 36, kGold, true);
    Button* buyVehicle = MenuButton("BuyVehicleButton", centerLock, "Buy", {0, -105}, {200, 70}, kGreen, 32);
    garage->vehicle_CenterLock = centerLock;
    garage->vehicleBuy_txt = price;
    garage->buyBtn = &buyVehicle->gameObject();
    On(buyVehicle, garage, [](VehicleSelection& g) { g.vehicleBuyBtnClicked(); });

    Pin(Label("PaintLabel", cars, "Paint", {0, -190}, {200, 36}, 26, Color::White(), true), anchor::kBottom);
    Image* ring = Pin(Icon("SwatchRing", cars, "CircleOutline", {0, 0}, {82, 82}, Color::White()), anchor::kBottom);
    ring->gameObject().SetActive(false);
    engine::Ref<GameObject> ringRef(&ring->gameObject());
    const std::vector<Color>& paints = content::CarColors();
    for (size_t c = 0; c < paints.size(); ++c) {
        const int index = int(c);
        const Vec2 at{-225.0f + 90.0f * float(c), -240};
        Button* swatch = Pin(IconButton("ColorSwatch" + std::to_string(c), cars, "Circle", at, {64, 64}, paints[c]),
                             anchor::kBottom);
        On(swatch, garage, [index](VehicleSelection& g) { g.ColorClicked(index); });
        engine::Ref<GameObject> swatchRef(&swatch->gameObject());
        swatch->onClick.AddListener([ringRef, swatchRef] {
            if (!ringRef || !swatchRef) return;
            ringRef->transform.localPosition = swatchRef->transform.localPosition;
            ringRef->SetActive(true);
        });
        Button* buy = MenuButton("ColorBuyButton" + std::to_string(c), &swatch->gameObject(),
                                 std::to_string(PaintPrice(c)), {0, -52}, {84, 34}, kGreen, 20);
        On(buy, garage, [index](VehicleSelection& g) { g.ColorBuyBtnClicked(index); });
        garage->vehicleColorList.push_back(paints[c]);
        garage->ColorList.push_back(&swatch->gameObject());
        garage->ColorBtnList.push_back(&buy->gameObject());
    }
    garage->colorPriceList.clear();
    for (size_t c = 0; c < paints.size(); ++c) garage->colorPriceList.push_back(PaintPrice(c));

    Button* garageContinue =
        Pin(MenuButton("GarageContinueButton", cars, "Continue", {480, -250}, {250, 86}, kOrange, 36), anchor::kBottomRight);
    garage->continueBtn = &garageContinue->gameObject();
    On(garageContinue, garage, [](VehicleSelection& g) { g.ContinueBtnClicked(); });
    // Outside the cars panel, so the garage can always be left (the video button hides that panel).
    Button* garageBack =
        Pin(MenuButton("GarageBackButton", garageUi, "Back", {-560, -250}, {140, 64}, kSteel, 28), anchor::kBottomLeft);

    // No energy left.
    Modal noEnergyModal = CreateModal("NoEnergyPopUp", garageUi, {600, 330});
    GameObject* noEnergy = noEnergyModal.root;
    GameObject* noEnergyWin = noEnergyModal.window;
    Label("NoEnergyTitle", noEnergyWin, "Out of Energy", {0, 110}, {500, 60}, 40, kOrange, true);
    Icon("NoEnergyIcon", noEnergyWin, "Bolt", {-230, 110}, {50, 50}, kGold);
    garage->EnergyMsg = Label("EnergyMsg", noEnergyWin, "Every level costs one unit of energy.\nWatch a video to get one more.",
                              {0, 20}, {540, 100}, 26);
    Button* watch = MenuButton("WatchVideoButton", noEnergyWin, "Watch Video", {-130, -100}, {230, 72}, kGreen, 28);
    Button* closeEnergy = MenuButton("CloseEnergyButton", noEnergyWin, "Close", {130, -100}, {200, 72}, kSteel, 28);
    On(watch, garage, [](VehicleSelection& g) { g.WatchVideoGetEnergy(); });
    On(closeEnergy, garage, [](VehicleSelection& g) { g.BackBtnPopUp(); });
    garage->MsgPopUp = noEnergy;
    noEnergy->SetActive(false);

    // Purchase confirmation.
    Modal purchaseModal = CreateModal("PurchasePopUp", garageUi, {600, 330});
    GameObject* purchase = purchaseModal.root;
    GameObject* purchaseWin = purchaseModal.window;
    auto* popUp = purchase->AddComponent<PurchasingPopUp>();
    popUp->title = Label("PurchaseTitle", purchaseWin, "", {0, 110}, {500, 60}, 40, kOrange, true);
    popUp->msg = Label("PurchaseMsg", purchaseWin, "", {0, 20}, {540, 100}, 30);
    Button* yes = MenuButton("PurchaseYesButton", purchaseWin, "Yes", {-130, -100}, {200, 72}, kGreen, 30);
    Button* no = MenuButton("PurchaseNoButton", purchaseWin, "No", {130, -100}, {200, 72}, kRed, 30);
    Button* ok = MenuButton("PurchaseBackButton", purchaseWin, "OK", {0, -100}, {200, 72}, kSteel, 30);
    for (Button* b : {yes, no, ok}) ClickSound(b);
    On(yes, popUp, [](PurchasingPopUp& p) { p.YesBtnClicked(); });
    On(no, popUp, [](PurchasingPopUp& p) { p.NoBtnClicked(); });
    On(ok, popUp, [](PurchasingPopUp& p) { p.BackBtnClicked(); });
    popUp->yesBtn = &yes->gameObject();
    popUp->noBtn = &no->gameObject();
    popUp->backBtn = &ok->gameObject();
    garage->purchasingPopUp = purchase;
    purchase->SetActive(false);
    garageUi->SetActive(false);

    // A link such as wrenchway://garage?car_2 opens the garage on that car.
    auto* links = canvas->AddComponent<DynamicLinksScript>();
    links->LevelSelectionUi = garageUi;
    links->Vc = garage;
    links->textDynamic = Label("DynamicLinkText", garageUi, "", {0, 270}, {600, 36}, 24);
    garageUi->AddComponent<HideOnEnable>()->targets = {mainScreen, world.mainCam};

    // Balances sit above the screens so purchases show at once.
    TopBar top = BuildTopBar(canvas);
    menu->totalCash = top.cash;
    menu->totalScore = top.score;

    // ---- settings ----
    Modal settingsModal = CreateModal("SettingsPanel", canvas, {640, 440});
    GameObject* settingsPanel = settingsModal.root;
    GameObject* settingsWin = settingsModal.window;
    auto* options = settingsPanel->AddComponent<OptionsUIController>();
    options->btnOn_Img = kSwitchOn;
    options->btnOff_Img = kSwitchOff;
    options->checkboxOn = kBoxOn;
    options->checkboxOff = kBoxOff;
    Label("SettingsTitle", settingsWin, "Settings", {0, 175}, {400, 60}, 42, kOrange, true);
    auto row = [&](const char* label, const char* icon, float y) {
        Icon(std::string(label) + "Icon", settingsWin, icon, {-230, y}, {44, 44}, Color::White());
        Text* t = Label(std::string(label) + "Label", settingsWin, label, {-90, y}, {220, 50}, 30);
        t->alignment = engine::TextAnchor::MiddleLeft;
    };
    row("Music", "Note", 90);
    row("Sound", "Speaker", 10);
    Button* music = IconButton("MusicSwitch", settingsWin, kSwitchOn, {180, 90}, {128, 64}, Color::White());
    Button* sound = IconButton("SoundSwitch", settingsWin, kSwitchOn, {180, 10}, {128, 64}, Color::White());
    music->transition = engine::ButtonTransition::None;
    sound->transition = engine::ButtonTransition::None;
    options->music_Img = music->GetComponent<Image>();
    options->sound_Img = sound->GetComponent<Image>();
    On(music, options, [](OptionsUIController& o) { o.MusicClicked(); });
    On(sound, options, [](OptionsUIController& o) { o.SoundClicked(); });
    Label("SteeringLabel", settingsWin, "Steering", {0, -62}, {300, 44}, 28, Color::White(), true);
    Button* tilt = IconButton("TiltBox", settingsWin, kBoxOn, {-170, -120}, {56, 56}, Color::White());
    Label("TiltLabel", settingsWin, "Tilt", {-90, -120}, {100, 44}, 28);
    Button* buttonsBox = IconButton("ButtonsBox", settingsWin, kBoxOff, {60, -120}, {56, 56}, Color::White());
    Label("ButtonsLabel", settingsWin, "Buttons", {160, -120}, {150, 44}, 28);
    tilt->transition = buttonsBox->transition = engine::ButtonTransition::None;
    options->tilt_Img = tilt->GetComponent<Image>();
    options->button_Img = buttonsBox->GetComponent<Image>();
    On(tilt, options, [](OptionsUIController& o) { o.CheckBoxClicked("tilt"); });
    On(buttonsBox, options, [](OptionsUIController& o) { o.CheckBoxClicked("buttons"); });
    Button* settingsBack = MenuButton("SettingsBackButton", settingsWin, "Back", {0, -185}, {200, 64}, kSteel, 28);
    On(settingsBack, options, [](OptionsUIController& o) { o.BackPressed(); });
    settingsPanel->SetActive(false);

    // ---- loading screen ----
    GameObject* loadingPanel = CreateUiObject("LoadingPanel", canvas, {0, 0}, {0, 0});
    Stretch(loadingPanel);
    Image* backdrop = CreateImage("Backdrop", loadingPanel, engine::Sprite("White"), {0, 0}, {0, 0});
    Stretch(&backdrop->gameObject());
    backdrop->rectTransform()->ignoreSafeArea = true;
    backdrop->color = {0.09f, 0.11f, 0.14f, 1};
    Icon("LoadingIcon", loadingPanel, "Gear", {0, 40}, {110, 110}, kOrange);
    Text* heading = Label("LevelNo", loadingPanel, "", {0, 180}, {800, 100}, 56, Color::White(), true);
    Panel("ProgressBarFrame", loadingPanel, {0, -120}, {830, 58}, kPanelLight);
    Image* bar = Icon("ProgressBar", loadingPanel, "White", {0, -120}, {800, 36}, kOrange);
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    bar->SetFillAmount(0.0f);
    Button* cont = MenuButton("ContinueButton", loadingPanel, "Continue", {0, -240}, {320, 90}, kSteel, 32);
    auto* loading = loadingPanel->AddComponent<Loading>();
    loading->ProgressBarSlider = bar;
    loading->levelNo = heading;
    On(cont, loading, [](Loading& l) { l.ContinueBtnClicked(); });
    garage->loadingPanel = loadingPanel;
    loadingPanel->SetActive(false);

    // ---- quit confirmation ----
    Modal quitModal = CreateModal("QuitPanel", canvas, {640, 340});
    GameObject* quitPanel = quitModal.root;
    Label("Question", quitModal.window, "Leave the workshop?", {0, 80}, {600, 80}, 40, Color::White(), true);
    Button* quitYes = MenuButton("YesButton", quitModal.window, "Yes", {-140, -80}, {220, 84}, kRed, 32);
    Button* quitNo = MenuButton("NoButton", quitModal.window, "No", {140, -80}, {220, 84}, kGreen, 32);
    auto* quit = quitPanel->AddComponent<QuitUIController>();
    On(quitYes, quit, [](QuitUIController& q) { q.YesPressed(); });
    On(quitNo, quit, [](QuitUIController& q) { q.NoPressed(); });
    quitPanel->SetActive(false);

    // ---- free cash: a template the menu copies when the button is pressed ----
    GameObject* freeCashTemplate = engine::Engine::Current().CreateTemplate("FreeCashPopUp");
    {
        Modal m;
        m.root = freeCashTemplate;
        MakeModal(m, {560, 320});
        GameObject* win = m.window;
        auto* offer = freeCashTemplate->AddComponent<FreeCashPopUp>();
        Label("FreeCashTitle", win, "Free Cash", {0, 110}, {400, 60}, 40, kGold, true);
        Icon("FreeCashCoin", win, "Coin", {-170, 110}, {50, 50}, Color::White());
        offer->message = Label("FreeCashMsg", win, "", {0, 20}, {500, 100}, 28);
        offer->watchButton = MenuButton("FreeCashWatchButton", win, "Watch", {-120, -100}, {200, 72}, kGreen, 30);
        offer->closeButton = MenuButton("FreeCashCloseButton", win, "Close", {120, -100}, {200, 72}, kSteel, 30);
        MarkDefault(offer->watchButton.get());
        MarkBack(offer->closeButton.get());
    }
    menu->freeCash = freeCashTemplate;

    // ---- keyboard and controller: where the focus starts, what Escape presses ----
    for (Button* b : {play, modeBtns[0], levelPlay, garageContinue, watch, no, ok, settingsBack, cont, quitNo})
        MarkDefault(b);
    MarkDefault(picker->levelList.front()->GetComponent<Button>());
    for (Button* b : {exit, modesBack, levelBack, garageBack, closeEnergy, no, ok, settingsBack, quitNo}) MarkBack(b);

    // ---- wiring between screens ----
    On(play, menu, [](UIController& m) {
        m.PlayBtnClicked();
        m.PlayTweenAnim(2);  // the modes slide in
    });
    Toggle(play, mainScreen, nullptr);
    On(modesBack, menu, [](UIController& m) {
        if (m.soundController) m.soundController->ButtonSoundPlay();
        m.PlayTweenAnim(1);
    });
    Toggle(modesBack, nullptr, mainScreen);
    for (int i = 0; i < 3; ++i) {
        const int mode = i + 1;
        On(modeBtns[size_t(i)], menu, [mode](UIController& m) { m.PressedMissionMode(mode); });
        Toggle(modeBtns[size_t(i)], nullptr, levelPanel);
    }
    On(levelBack, picker, [](LevelSelection& p) { p.BackBtnClicked(); });
    Toggle(levelBack, levelPanel, nullptr);
    Toggle(levelBack, &highlight->gameObject(), nullptr);
    On(levelPlay, picker, [](LevelSelection& p) { p.PlayBtnClicked(); });
    Toggle(levelPlay, levelPanel, garageUi);
    Toggle(levelPlay, world.mainCam, nullptr);
    On(garageBack, garage, [](VehicleSelection& g) { g.BackBtnClicked(); });
    Toggle(garageBack, nullptr, levelPanel);
    On(freeCash, menu, [](UIController& m) { m.FreeCashBtnClicked(); });
    On(settings, menu, [](UIController& m) { m.SettingBtnClicked(); });
    Toggle(settings, nullptr, settingsPanel);
    Toggle(settingsBack, settingsPanel, nullptr);
    On(exit, menu, [](UIController& m) { m.ExitBtnClicked(); });
    Toggle(exit, nullptr, quitPanel);
    Toggle(quitNo, quitPanel, nullptr);

    BuildDailyBonus(canvas, mainScreen, menu);
    BuildLuckyLevelStrip(levelPanel);
    BuildPromoPanels(canvas, mainScreen);
}

}  // namespace content
