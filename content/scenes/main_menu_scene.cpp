/*
 * Builds the main menu scene in one pass: pictures drawn by code, two 3D rooms with cars, and a
 * canvas of screens read from layout files. Each screen's builder loads its layout, adds the
 * components that give it behaviour, hands them the parts they need, then calls Finish so that the
 * file's button calls find their components. What later steps need travels in two plain structs:
 * World carries the 3D objects into the garage, and Screens collects panels and buttons until
 * WireScreens links them. The builders therefore depend on their order, since some read what
 * earlier ones stored. After the build, button listeners and two small enable/disable components
 * do the switching between screens.
 */
#include "content/scenes/main_menu_scene.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "content/cars/car_catalogue.h"
#include "content/levels/level_loader.h"
#include "content/scenes/daily_bonus_popup.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/lucky_bonus_panel.h"
#include "content/scenes/promo_panels.h"
#include "content/scenes/pictures.h"
#include "content/scenes/scene_registry.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "engine/render/components.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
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

// ---- pictures painted at start-up ----

using namespace pictures;

// Side of a level tile in pixels. The painters get points measured from the picture's centre, so a
// tile runs from -60 to 60 both ways, with y growing downwards.
constexpr int kTile = 120;
// The order is shared with the tiles array in PaintMenuPictures and with LevelImgList, which
// BuildLevelPicker fills from here. The locked picture has to stay last, because the painter picks
// it out by index 3.
const char* kLevelPictures[] = {"menu_level_0", "menu_level_1", "menu_level_2", "menu_level_locked"};
constexpr char kSwitchOn[] = "menu_switch_on";
constexpr char kSwitchOff[] = "menu_switch_off";
constexpr char kBoxOn[] = "menu_box_on";
constexpr char kBoxOff[] = "menu_box_off";

// Registers each picture as a function from a point to a colour. Shapes are signed distances,
// negative inside, which Coverage turns into a soft-edged alpha, and Over lays one colour on
// another. The menu refers to these pictures by name, so they are registered before the screens
// are built.
void PaintMenuPictures() {
    // Three tiles for open levels (the picker cycles them by position) and a locked one.
    const Color tiles[] = {{0.95f, 0.52f, 0.12f}, {0.16f, 0.62f, 0.72f}, {0.48f, 0.34f, 0.80f}, {0.32f, 0.34f, 0.38f}};
    for (int i = 0; i < 4; ++i) {
        const Color base = tiles[i];
        const bool locked = i == 3;
        // The lambda takes base and locked by value, because both belong to this turn of the loop
        // while the painter is handed over to Register.
        Register(kLevelPictures[i], kTile, kTile, [base, locked](Vec2 p) {
            // Half-size 58 in a picture of half-size 60: the 2 pixels left over give the soft edge
            // room, so it isn't cut off at the border.
            const float d = RoundRect(p, Vec2(kTile * 0.5f - 2), 18);
            // At the top edge p.y is -60, which gives 1.1; at the bottom it is 60, which gives
            // 0.75. The middle comes to 0.925.
            const float shade = 1.1f - 0.35f * (p.y + kTile * 0.5f) / kTile;  // lighter at the top
            Color c{base.r * shade, base.g * shade, base.b * shade, Coverage(d)};
            // A diagonal band, like a workshop floor marking.
            if (!locked && std::fabs(p.x + p.y) < 10) c = Over(c, Color(1, 1, 1, 0.18f), Coverage(d));
            // Taking the absolute value of the distance turns the filled shape into a line. Here
            // it covers d from -5 to -1, a band 4 pixels wide that starts 1 pixel inside the
            // tile's edge.
            c = Over(c, Color(1, 1, 1, 0.5f), Coverage(std::fabs(d + 3) - 2));  // rim
            if (locked) {
                // A small padlock in the lower right corner, clear of the level number.
                const Vec2 q = (p - Vec2(34, 30)) * 2.2f;
                // The lock is drawn in q, which is magnified 2.2 times, so its numbers are 2.2
                // times their size in pixels. This is a ring of radius 16 around (0, -14), 8 units
                // thick.
                const float shackle = std::fabs(glm::length(q - Vec2(0, -14)) - 16) - 4;
                // Cuts the ring off below q.y = -10, which leaves an arch. The huge distance means
                // "far outside", so the min with the body ignores the ring there.
                const float upper = q.y < -10 ? shackle : 1e9f;
                const float body = RoundRect(q - Vec2(0, 10), Vec2(24, 18), 5);
                // Min of two distances joins the two shapes. Dividing by 2.2 brings the distance
                // back to pixels; without it the lock's edges would be sharper than those of the
                // tile.
                c = Over(c, Color(0.95f, 0.8f, 0.25f), Coverage(std::min(upper, body) / 2.2f));
                c = Over(c, Color(0.25f, 0.26f, 0.3f), Coverage((glm::length(q - Vec2(0, 8)) - 5) / 2.2f));
            }
            return c;
        });
    }
    for (bool on : {true, false}) {
        // With half-height 30 and corner radius 30 the ends are full half circles, centred at x =
        // 62 - 30 = 32. The knob sits on that same centre with radius 24, so an even 6 pixel gap
        // runs around it on either side.
        Register(on ? kSwitchOn : kSwitchOff, 128, 64, [on](Vec2 p) {
            const float pill = RoundRect(p, Vec2(62, 30), 30);
            Color c = on ? Color(0.22f, 0.72f, 0.38f, Coverage(pill)) : Color(0.4f, 0.42f, 0.46f, Coverage(pill));
            const Vec2 knob(on ? 32.0f : -32.0f, 0);
            c = Over(c, Color::White(), Coverage(glm::length(p - knob) - 24));
            return c;
        });
        // The palette colour is looked up here, once, and kept in the painter. A palette loaded
        // after this point would not change the box.
        Register(on ? kBoxOn : kBoxOff, 64, 64, [on, orange = engine::kit::Colour("orange")](Vec2 p) {
            const float box = RoundRect(p, Vec2(30), 9);
            Color c = on ? Color(orange.r, orange.g, orange.b, Coverage(box)) : Color(0.12f, 0.14f, 0.18f, Coverage(box));
            // A border line from 0.5 to 4.5 pixels inside the box's edge, drawn for both states so
            // that an empty box still stands out from a dark background.
            c = Over(c, Color(1, 1, 1, 0.85f), Coverage(std::fabs(box + 2.5f) - 2));
            if (on) {
                // The tick is two strokes sharing the point (-4, 11). The smaller of the two
                // distances joins them, and subtracting 4.5 thickens the line to 9 pixels with
                // round ends.
                const float tick = std::min(Segment(p, {-14, 0}, {-4, 11}), Segment(p, {-4, 11}, {15, -12})) - 4.5f;
                c = Over(c, Color::White(), Coverage(tick));
            }
            return c;
        });
    }
}

// ---- wiring ----

template <class T, class F>
void On(Button* button, T* target, F f) {
    // The listener stays on the button after the builder has returned, so it holds a Ref and tests
    // it at every press: once the target is gone, the press does nothing. The function f is copied
    // into the listener, so whatever it captures must be held by value.
    engine::Ref<T> ref(target);
    button->onClick.AddListener([ref, f] {
        if (ref) f(*ref);
    });
}
// Adds a listener that closes one object and opens another. Either may be null, which leaves that
// half out. It adds to the button's listeners and replaces none, so a button can have several of
// these next to its On calls.
void Toggle(Button* button, GameObject* hide, GameObject* show) {
    engine::Ref<GameObject> h(hide), s(show);
    button->onClick.AddListener([h, s] {
        if (h) h->SetActive(false);
        if (s) s->SetActive(true);
    });
}

// ---- the 3D sets ----

// Keeps a 3D set shown exactly while an interface screen is: the garage's showroom follows the
// garage, whichever code opens or closes it.
class FollowActive final : public engine::Component {
    WW_COMPONENT(FollowActive)
public:
    // Assigned after AddComponent has returned. If the component is enabled while it is being
    // added, the target is still empty and the test in OnEnable makes that a no-op.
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
    // Works one way: there is no OnDisable, so closing the screen brings nothing back. Whatever
    // closes it has to show the next screen and camera.
    WW_COMPONENT(HideOnEnable)
public:
    // Filled in after the component is added, so an OnEnable during the adding finds an empty list
    // and hides nothing.
    std::vector<engine::Ref<GameObject>> targets;
    void OnEnable() override {
        for (auto& t : targets)
            if (t) t->SetActive(false);
    }
};

// The position and angles are relative to the parent. The room builders still pass full scene
// coordinates, which works because the Workshop and GarageShowroom objects are left where they
// were created and not moved or turned.
GameObject* MeshObject(const std::string& name, GameObject* parent, engine::MeshPtr mesh,
                       std::vector<engine::MaterialPtr> materials, Vec3 pos, Vec3 euler = {0, 0, 0}) {
    auto* obj = engine::CreateObject(name, parent);
    obj->transform.SetLocalPosition(pos);
    obj->transform.SetLocalEulerAngles(euler);
    obj->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
    obj->AddComponent<engine::MeshRenderer>()->sharedMaterials = std::move(materials);
    return obj;
}

// One of the game's cars for show (body, wheels, lamps), standing on `parent` at `at` (world).
content::BuiltCar ShowCar(int index, int colorIndex, GameObject* parent, Vec3 at, float yaw) {
    // The car is built at its place in the world first and parented afterwards. The true passed to
    // SetParent keeps the world pose, so the car doesn't jump by the parent's own offset, such as
    // the turntable's.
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
    // Only the centre is converted into the car's space; the half-sizes are used as they are. That
    // holds only while the car is unturned. A box 2 wide and 4 long turned by 35 degrees would
    // report a half-width of about 1.97 instead of 1, and the stripes would float beside the body.
    const Vec3 centre = car.root->transform.InverseTransformPoint(b.center);
    const Vec3 half = b.extents;
    auto* stickers = car.root->AddComponent<Stickers>();
    stickers->matList = mats;
    // Box takes full lengths and half.z is half the body, so 1.1 times it makes a stripe 55% as
    // long as the car. Both sides share this one mesh.
    auto stripe = engine::shapes::Box({0.02f, 0.1f, half.z * 1.1f});
    // The stripe is 0.02 thick and its centre lies 0.01 outside the body's box, so its inner face
    // just touches the box's side. Subtracting 0.15 of the half-height puts it slightly below the
    // middle.
    for (float side : {1.0f, -1.0f}) {
        auto* s = MeshObject(side > 0 ? "StickerRight" : "StickerLeft", car.root, stripe, {mats[0]},
                             {centre.x + side * (half.x + 0.01f), centre.y - half.y * 0.15f, centre.z});
        // Stickers gets the renderers, along with the materials above, so that the stripes can
        // change when the paint does. A stripe left out of this list would keep material 0.
        stickers->stickersList.push_back(s->GetComponent<engine::MeshRenderer>());
    }
}

// Makes a floor, a back wall and two side walls around centre. The front, towards negative z,
// stays open because both cameras look in from there. Boxes are placed by their middle, so a wall
// 8 high sits at y = 4 to stand on the floor.
void BuildRoom(GameObject* parent, Vec3 centre, Color wall) {
    auto floorMat = engine::Material::Create("workshop_floor", {0.30f, 0.31f, 0.33f});
    auto wallMat = engine::Material::Create("workshop_wall", wall);
    auto stripeMat = engine::Material::Unlit("floor_marking", {0.95f, 0.75f, 0.1f});
    MeshObject("Floor", parent, engine::shapes::Plane(26, 26, 4), {floorMat}, centre);
    MeshObject("BackWall", parent, engine::shapes::Box({26, 8, 0.4f}), {wallMat}, centre + Vec3(0, 4, 9));
    MeshObject("LeftWall", parent, engine::shapes::Box({0.4f, 8, 22}), {wallMat}, centre + Vec3(-11, 4, 0));
    MeshObject("RightWall", parent, engine::shapes::Box({0.4f, 8, 22}), {wallMat}, centre + Vec3(11, 4, 0));
    // Each marking is 0.01 high and centred at 0.005, so its top lies just above the floor. At the
    // same height as the floor the two surfaces would flicker through each other.
    for (float x : {-3.8f, 3.8f})
        MeshObject("FloorMarking", parent, engine::shapes::Box({0.18f, 0.01f, 9}), {stripeMat}, centre + Vec3(x, 0.005f, 1));
}

// Only the upper disc is returned. The rim is its sibling and stays still when the disc turns,
// while the garage cars, parented to the disc, turn with it. The disc is 0.2 high around y = 0.1,
// so its surface is at 0.2, the height at which the cars are placed.
GameObject* BuildTurntable(const std::string& name, GameObject* parent, Vec3 at) {
    auto metal = engine::Material::Create("turntable", {0.55f, 0.57f, 0.6f});
    metal->smoothness = 0.8f;
    auto rim = engine::Material::Unlit("turntable_rim", {1.0f, 0.56f, 0.12f});
    MeshObject(name + "Rim", parent, engine::shapes::Cylinder(3.15f, 0.16f, 48), {rim}, at + Vec3(0, 0.07f, 0));
    auto* top = MeshObject(name, parent, engine::shapes::Cylinder(3.0f, 0.2f, 48), {metal}, at + Vec3(0, 0.1f, 0));
    return top;
}

// The field of view and background are the same for both cameras, so the workshop and the showroom
// look alike; depth is what tells them apart, 0 for the main camera and 1 for the showroom's.
GameObject* PlaceCamera(const std::string& name, GameObject* parent, Vec3 pos, Vec3 lookAt, float depth) {
    auto* obj = engine::CreateObject(name, parent);
    obj->transform.SetLocalPosition(pos);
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
    obj->transform.SetLocalPosition(pos);
    auto* l = obj->AddComponent<engine::Light>();
    l->type = engine::LightType::Point;
    l->color = color;
    l->intensity = intensity;
    l->range = range;
}

// What BuildWorld leaves for the garage screen. The position of a car in garageCars is its number
// in the catalogue, and BuildGarage uses it to look up names and statistics, so the list must not
// be sorted or filtered.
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

    // The sun has no parent, so it lights whichever set is showing and stays on when the showroom
    // is hidden.
    auto* sunObj = engine::CreateObject("Sun");
    sunObj->transform.SetEulerAngles({50, -30, 0});
    auto* sun = sunObj->AddComponent<engine::Light>();
    sun->type = engine::LightType::Directional;
    sun->intensity = 0.9f;
    sun->shadows = engine::LightShadows::Soft;
    // These settings are static, shared beyond this scene's objects, so both are set outright and
    // not assumed to be at their defaults.
    engine::RenderSettings::ambientIntensity = 0.7f;
    engine::RenderSettings::fog = false;

    // The workshop behind the main screen: a show car turning on its stand.
    auto* workshop = engine::CreateObject("Workshop");
    BuildRoom(workshop, {0, 0, 0}, {0.42f, 0.45f, 0.5f});
    BuildTurntable("ShowStand", workshop, {0, 0, 0});
    // Shows the last car of the catalogue in colour 0. The catalogue must hold at least one car,
    // or the index would be -1.
    content::BuiltCar deco = ShowCar(content::CarCount() - 1, 0, workshop, {0, 0.2f, 0}, 0);
    deco.root->name = "ShowCar";
    // One full turn in 16 seconds, 22.5 degrees a second. 360 degrees is the same pose as 0, so
    // the loop restarts without a visible jump.
    auto* turn = deco.root->AddComponent<engine::TweenRotation>();
    turn->from = {0, 0, 0};
    turn->to = {0, 360, 0};
    turn->duration = 16;
    turn->style = engine::TweenStyle::Loop;
    auto* paintJob = deco.root->AddComponent<CarColorChange>();
    paintJob->bodyMesh = deco.body;
    // One material for each catalogue colour, in the same order. The materials belong to this car
    // alone, so the glossier finish doesn't reach the garage cars.
    for (size_t i = 0; i < content::CarColors().size(); ++i) {
        auto m = engine::Material::Create("show_paint_" + std::to_string(i), content::CarColors()[i]);
        m->smoothness = 0.75f;
        paintJob->CarColorList.push_back(m);
    }
    paintJob->tweenRotaionList = {turn};
    paintJob->DisableTime = 40;
    auto cabinet = engine::Material::Create("tool_cabinet", {0.75f, 0.12f, 0.1f});
    for (float x : {-8.5f, -6.9f}) MeshObject("ToolCabinet", workshop, engine::shapes::Box({1.5f, 1.2f, 0.7f}), {cabinet}, {x, 0.6f, 7.8f});
    // Each tyre is 0.26 high and the step is 0.27, so the stack has a gap of 0.01 between tyres
    // and no surfaces meet. The lowest one starts at half its height and rests on the floor.
    for (int i = 0; i < 4; ++i)
        MeshObject("Tyre", workshop, engine::shapes::Cylinder(0.4f, 0.26f, 20), {tyre}, {7.5f, 0.13f + 0.27f * float(i), 7.2f});
    Lamp("WorkshopLamp", workshop, {0, 5.5f, -2}, {1.0f, 0.92f, 0.8f}, 1.2f, 14);
    // Has no parent, so the camera can be switched off by itself when the garage opens, with no
    // effect on the workshop.
    w.mainCam = PlaceCamera("MainCamera", nullptr, {0, 2.7f, -8.8f}, {0, 0.9f, 0}, 0);

    // The garage's showroom, off to the side; shown only while the garage is open.
    const Vec3 at{40, 0, 0};
    // At x = 40 the two sets keep clear of each other: the workshop's floor ends at 13 and this
    // one's begins at 27. The lamps don't mix either, as the workshop's reaches to 14 and the
    // showroom's key lamp back to 24.5.
    w.showroom = engine::CreateObject("GarageShowroom");
    BuildRoom(w.showroom, at, {0.22f, 0.25f, 0.32f});
    GameObject* table = BuildTurntable("Turntable", w.showroom, at);
    // Swipes turn the car; untouched it turns about 4 degrees a second.
    table->AddComponent<CharacterRotation>()->speed = 40.0f;
    // Every car starts in the colour the mission would paint it now.
    const int paint = std::clamp(engine::Prefs::GetInt(PrefKeys::SelectedVehicleColor, 0), 0,
                                 int(content::CarColors().size()) - 1);
    // Every car is put on the same spot and none is hidden here. The list goes to VehicleSelection
    // in BuildGarage, under the same numbers.
    for (int i = 0; i < content::CarCount(); ++i) {
        content::BuiltCar car = ShowCar(i, paint, table, at + Vec3(0, 0.2f, 0), 0);
        AddStickers(car, w.stickerMats);  // while it still stands square to the world
        car.root->transform.SetLocalEulerAngles({0, 35, 0});
        w.garageCars.push_back(car);
    }
    Lamp("ShowroomKey", w.showroom, at + Vec3(-3.5f, 4.5f, -3), {1.0f, 0.95f, 0.85f}, 1.4f, 12);
    Lamp("ShowroomFill", w.showroom, at + Vec3(4, 3.5f, -2), {0.7f, 0.8f, 1.0f}, 0.9f, 10);
    PlaceCamera("ShowroomCamera", w.showroom, at + Vec3(0, 2.3f, -7.6f), at + Vec3(0, 0.75f, 0), 1);
    // FollowActive acts only when the garage screen is enabled or disabled, so the set has to
    // start out hidden to match a closed garage.
    w.showroom->SetActive(false);
    return w;
}

// ---- screens ----
//
// Each screen's elements come from its layout file; the code here adds the behaviour: the
// components, what the game reads back, and the wiring that is more than a button calling a
// method.

using layouts::Layout;

// Gives null for an object without a Button, and the callers use the result untested. The
// templates LevelButton, VehicleButton, ColorSwatch and ColorBuyButton must therefore stay buttons
// in their layout files.
Button* ButtonOf(GameObject* obj) { return obj->GetComponent<Button>(); }

// What the wiring between the screens needs.
struct Screens {
    // Filled piece by piece by the builders and read by WireScreens, so that has to run after
    // them. These are plain pointers to scene objects; the Layout each one came from is gone once
    // its builder returns.
    GameObject* main = nullptr;
    GameObject* modes = nullptr;
    GameObject* levels = nullptr;
    GameObject* garage = nullptr;
    GameObject* settings = nullptr;
    GameObject* quit = nullptr;
    GameObject* highlight = nullptr;
    Button *play = nullptr, *settingsButton = nullptr, *exit = nullptr, *modesBack = nullptr;
    Button *levelBack = nullptr, *levelPlay = nullptr, *garageBack = nullptr, *settingsBack = nullptr;
    Button* quitNo = nullptr;
    // In the order easy, medium, hard: WireScreens takes the mode number from the position, so
    // index 0 is mode 1.
    std::vector<Button*> modeButtons;
    // Kept because the loading panel is built after the garage and can only be handed to it then.
    VehicleSelection* garageSelection = nullptr;
};

void BuildMainScreen(GameObject* canvas, UIController* menu, Screens& s) {
    Layout ui = layouts::BuildLayout("main_menu", canvas);
    const std::pair<const char*, const char*> socials[] = {
        {"FacebookButton", "facebook"}, {"YoutubeButton", "youtube"}, {"DiscordButton", "discord"}};
    // These are wired in code because a layout's "calls" entry names a method and can't pass an
    // argument, and the three buttons share one method that needs the network's name.
    for (const auto& [name, network] : socials) {
        std::string to = network;
        On(ui.Get<Button>(name), menu, [to](UIController& m) { m.SocialMediaBtnClicked(to); });
    }
    auto* policy = ui.Object("PrivacyPolicyButton")->AddComponent<PolicyUI>();
    policy->accountName = PolicyUI::Accounts::Korbel;  // the publisher account of this build
    engine::Component* targets[] = {menu, policy};
    // Finish looks among the targets for the component each button's "calls" names, so the
    // components must exist by now and be in this list.
    ui.Finish(targets);
    s.main = ui.Object("MainScreen");
    s.play = ui.Get<Button>("PlayButton");
    s.settingsButton = ui.Get<Button>("SettingsButton");
    s.exit = ui.Get<Button>("ExitButton");
}

// The mode screen slides in from the left, each line a little after the one above.
void BuildModes(GameObject* canvas, UIController* menu, Screens& s) {
    // The slide helper reads the position the layout gave an element, makes that the end of the
    // tween and moves the element to the start. It must therefore run once for each element, since
    // a second run would take the start as the end.
    Layout ui = layouts::BuildLayout("mission_modes", canvas);
    auto slide = [&](GameObject* obj, float delay) {
        const Vec3 to = obj->transform.localPosition();
        auto* tw = obj->AddComponent<engine::TweenPosition>();
        // 1400 is more than the 1280 units of the reference screen's width, so a line resting at x
        // = 0 starts at -1400, well past the left edge at -640.
        tw->from = {to.x - 1400, to.y, 0};
        tw->to = {to.x, to.y, 0};
        tw->duration = 0.35f;
        tw->delay = delay;
        tw->ease = engine::Ease::OutCubic;
        // Moved out at once, otherwise the line would show at its resting place until its delay is
        // over. The tween itself is switched off and waits in missionModeAnim for the menu to play
        // it.
        obj->transform.SetLocalPosition(tw->from);
        tw->SetEnabled(false);
        menu->missionModeAnim.push_back(tw);
    };
    slide(ui.Object("ModesHeading"), 0);
    const char* modes[] = {"EasyModeButton", "MediumModeButton", "HardModeButton"};
    for (int i = 0; i < 3; ++i) {
        s.modeButtons.push_back(ui.Get<Button>(modes[i]));
        // The heading starts at 0, the modes at 0.05, 0.10 and 0.15 and the back button at 0.2.
        // Each takes 0.35 seconds, so the last one arrives after 0.55.
        slide(ui.Object(modes[i]), 0.05f * float(i + 1));
    }
    s.modesBack = ui.Get<Button>("ModesBackButton");
    slide(ui.Object("ModesBackButton"), 0.2f);
    // There are no components to wire here, but the call is still needed to hide the elements that
    // the file marks as inactive.
    ui.Finish({});
    s.modes = ui.Object("MissionModes");
}

void BuildLevelPicker(GameObject* canvas, LevelSelection* picker, Screens& s) {
    for (const char* name : kLevelPictures) picker->LevelImgList.emplace_back(name);
    // Run by BuildLayout when it reaches the LevelButton template, so it uses the layout passed
    // in, as the outer one isn't finished yet. LevelHighlight has to come before LevelButton in
    // the file, or it would not exist when it is looked up here.
    auto levelButtons = [picker](Layout& ui) {
        GameObject* panel = ui.Holder("LevelPanel");
        // Marks the level last tapped.
        engine::Ref<GameObject> highlight(ui.Object("LevelHighlight"));
        const engine::kit::List& grid = ui.List("LevelGrid");
        const engine::kit::List& starRow = ui.List("StarRow");
        // Levels are numbered from 1 and the lists from 0: entry i of both levelList and
        // levelwiseStars belongs to level i + 1, so the two must grow together.
        for (int i = 0; i < LevelSelection::kLevels; ++i) {
            const int level = i + 1;
            GameObject* b = ui.Copy("LevelButton", panel, "LevelButton" + std::to_string(level), grid.At(i).position,
                                    std::to_string(level));
            Stars stars;
            stars.name = "Level " + std::to_string(level);
            // An earned star lies exactly on its empty slot and is made after it, so it covers the
            // slot when shown. The slots stay visible and the stars begin hidden.
            for (int n = 0; n < 3; ++n) {
                const Vec2 at = starRow.At(n).position;
                ui.Copy("StarSlot", b, "StarSlot", at);
                GameObject* star = ui.Copy("Star", b, "Star" + std::to_string(n + 1), at);
                stars.totalStar[size_t(n)] = star;
                star->SetActive(false);
            }
            picker->levelList.push_back(b);
            picker->levelwiseStars.push_back(stars);
            On(ButtonOf(b), picker, [level](LevelSelection& p) { p.LevelsClick(level); });
            const Vec3 at = b->transform.localPosition();
            // The position is stored when the button is built and applied as the highlight's own
            // local position. That lines up only while the highlight and the level buttons hang
            // from the same parent.
            ButtonOf(b)->onClick.AddListener([highlight, at] {
                if (!highlight) return;
                highlight->transform.SetLocalPosition({at.x, at.y, 0});
                highlight->SetActive(true);
            });
        }
    };
    // Makes a fixed row of five markers, hidden to begin with. A level with more than five tasks
    // would have no marker for the rest.
    auto taskMarkers = [picker](Layout& ui) {
        const engine::kit::List& row = ui.List("TaskRow");
        for (int i = 0; i < 5; ++i) {
            GameObject* marker = ui.Copy("TaskMarker", ui.Holder("LevelPanel"), "TaskMarker" + std::to_string(i + 1),
                                         row.At(i).position);
            marker->SetActive(false);
            picker->totalObjectivesList.push_back(marker);
        }
    };
    // Both hooks run inside this call, so levelList and totalObjectivesList are full when it
    // returns.
    Layout ui = layouts::BuildLayout("level_picker", canvas, {{"LevelButton", levelButtons}, {"TaskMarker", taskMarkers}});
    GameObject* panel = ui.Object("LevelPanel");
    {
        const Vec3 at = panel->transform.localPosition();
        // The picker comes in from the right, the opposite side to the mode screen: it starts 1400
        // units beyond its resting place and ends on it.
        auto* t = panel->AddComponent<TweenUI>();
        t->StartPoint = {at.x + 1400, at.y, 0};
        t->EndPoint = {at.x, at.y, 0};
        t->CompleteTime = 0.35f;
        t->TweenType = engine::Ease::OutCubic;
    }
    picker->playBtn = ui.Object("LevelPlayButton");
    picker->LevelUIPanel = panel;
    // Keyboard focus starts on level 1. It is set in code because the level buttons are copies
    // made here; the test covers a picker that ended up without any.
    if (!picker->levelList.empty()) engine::kit::MarkDefault(ButtonOf(picker->levelList.front().get()));
    engine::Component* targets[] = {picker};
    ui.Finish(targets);
    s.levels = panel;
    s.highlight = ui.Object("LevelHighlight");
    s.levelBack = ui.Get<Button>("LevelBackButton");
    s.levelPlay = ui.Get<Button>("LevelPlayButton");
}

// The statistics panel of one car: its name and a bar for each figure.
GameObject* BuildCarStats(Layout& ui, GameObject* parent, int car) {
    // Everything else is copied under this one object, so showing or hiding it switches the whole
    // panel. The position in StatsList is the car's number.
    GameObject* stats = ui.Copy("Stats", parent, "Stats" + std::to_string(car));
    ui.Copy("StatsTitle", stats, "StatsTitle", {0, 0}, content::CarName(car));
    const content::CarStats st = content::CarStatsOf(car);
    // The second value is used directly as the bar's fill, so the catalogue's figures have to be
    // fractions: 0.5 draws half a bar.
    const std::pair<const char*, float> rows[] = {
        {"Speed", st.speed}, {"Handling", st.handling}, {"Braking", st.braking}, {"Acceleration", st.acceleration}};
    const engine::kit::List& list = ui.List("StatRows");
    for (int r = 0; r < 4; ++r) {
        const Vec2 at = list.At(r).position;
        ui.Copy("StatName", stats, "StatName", at, rows[r].first);
        ui.Copy("StatTrack", stats, "StatTrack", at);
        auto* bar = ui.Copy("StatBar", stats, "StatBar", at)->GetComponent<Image>();
        // Without an image there is nothing to fill, so this row keeps its name and track and the
        // others are still built.
        if (!bar) continue;
        bar->type = Image::Type::Filled;
        bar->SetFillAmount(rows[r].second);
    }
    return stats;
}

void BuildGarage(GameObject* canvas, const World& world, GameObject* mainScreen, Screens& s) {
    // These three are set by the components hook and used by the other two, which run during the
    // same BuildLayout call. VehicleSelectionUI must therefore come before the VehicleButton and
    // ColorSwatch templates in the file. Capturing by reference is fine because the hooks are done
    // before this function returns.
    GameObject* garageUi = nullptr;
    VehicleSelection* garage = nullptr;
    EnergySystem* energy = nullptr;
    auto carButtons = [&](Layout& ui) {
        GameObject* cars = ui.Holder("CarsPanel");
        const engine::kit::List& row = ui.List("VehicleRow");
        // Each turn adds one entry to vehicleList, vehicleBodyList, vehicle_LowerLockList and
        // StatsList, so the same index means the same car in all four. Skipping a car in one of
        // them would shift the others.
        for (size_t i = 0; i < world.garageCars.size(); ++i) {
            const content::BuiltCar& car = world.garageCars[i];
            garage->vehicleList.push_back(car.root);
            garage->vehicleBodyList.push_back(&car.body->gameObject());
            const int index = int(i);
            GameObject* choose = ui.Copy("VehicleButton", cars, "VehicleButton" + std::to_string(i),
                                         row.At(index).position, content::CarName(index));
            On(ButtonOf(choose), garage, [index](VehicleSelection& g) { g.DirectVehicleShow(index); });
            garage->vehicle_LowerLockList.push_back(ui.Copy("VehicleLowerLock", choose, "VehicleLowerLock" + std::to_string(i)));
            garage->StatsList.push_back(BuildCarStats(ui, cars, index));
        }
    };
    auto swatches = [&](Layout& ui) {
        GameObject* cars = ui.Holder("CarsPanel");
        engine::Ref<GameObject> ring(ui.Object("SwatchRing"));
        const engine::kit::List& row = ui.List("SwatchRow");
        const std::vector<Color>& paints = content::CarColors();
        for (size_t c = 0; c < paints.size(); ++c) {
            const int index = int(c);
            GameObject* swatch = ui.Copy("ColorSwatch", cars, "ColorSwatch" + std::to_string(c), row.At(index).position);
            if (auto* img = swatch->GetComponent<Image>()) img->color = paints[c];
            On(ButtonOf(swatch), garage, [index](VehicleSelection& g) { g.ColorClicked(index); });
            engine::Ref<GameObject> swatchRef(swatch);
            // Reads the swatch's position at the moment of the press, so the ring lands correctly
            // even if the swatch has moved since the build. Both references are tested because
            // either object may be gone by then.
            ButtonOf(swatch)->onClick.AddListener([ring, swatchRef] {
                if (!ring || !swatchRef) return;
                ring->transform.SetLocalPosition(swatchRef->transform.localPosition());
                ring->SetActive(true);
            });
            // The buy button is a child of its swatch, centred on it, with the price as its label.
            // PaintPrices is indexed without a check and needs an entry for every colour in
            // CarColors.
            GameObject* buy = ui.Copy("ColorBuyButton", swatch, "ColorBuyButton" + std::to_string(c), {0, 0},
                                      std::to_string(content::PaintPrices()[c]));
            On(ButtonOf(buy), garage, [index](VehicleSelection& g) { g.ColorBuyBtnClicked(index); });
            // The colour, its swatch and its buy button share one index, the same number that
            // ColorClicked and ColorBuyBtnClicked receive.
            garage->vehicleColorList.push_back(paints[c]);
            garage->ColorList.push_back(swatch);
            garage->ColorBtnList.push_back(buy);
        }
    };
    // The screen's components go on before anything is built under it.
    auto components = [&](Layout& ui) {
        // The object is stored first because the code after BuildLayout, including the link
        // handler and HideOnEnable, works on it too.
        garageUi = ui.Object("VehicleSelectionUI");
        garageUi->AddComponent<FollowActive>()->target = world.showroom;
        energy = garageUi->AddComponent<EnergySystem>();
        garage = garageUi->AddComponent<VehicleSelection>();
        garage->vehicleSelection_UI = garageUi;
        garage->mainCam = world.mainCam;
    };
    Layout ui = layouts::BuildLayout("garage", canvas,
                                     {{"VehicleSelectionUI", components}, {"VehicleButton", carButtons}, {"ColorSwatch", swatches}});

    // The picture has to be of the Filled type for a fill amount to show; EnergySystem gets it as
    // its filler and can then shorten or lengthen the bar.
    auto* energyFill = ui.Get<Image>("EnergyFill");
    energyFill->type = Image::Type::Filled;
    energyFill->fillMethod = Image::FillMethod::Horizontal;
    energy->filler = energyFill;
    garage->carsPanel = ui.Object("CarsPanel");
    On(ui.Get<Button>("LeftArrow"), garage, [](VehicleSelection& g) { g.ArrowBtnClicked("Left"); });
    On(ui.Get<Button>("RightArrow"), garage, [](VehicleSelection& g) { g.ArrowBtnClicked("Right"); });
    // Prices come from the catalogue in car order, which matches vehicleList because the cars were
    // built in that order.
    garage->vehiclePriceList = content::CarPrices();
    garage->vehicle_CenterLock = ui.Object("CenterLock");
    garage->vehicleBuy_txt = ui.Get<Text>("VehiclePrice");
    garage->buyBtn = ui.Object("BuyVehicleButton");
    garage->colorPriceList = content::PaintPrices();
    garage->continueBtn = ui.Object("GarageContinueButton");

    garage->EnergyMsg = ui.Get<Text>("EnergyMsg");
    garage->MsgPopUp = ui.Object("NoEnergyPopUp");

    GameObject* purchase = ui.Object("PurchasePopUp");
    auto* popUp = purchase->AddComponent<PurchasingPopUp>();
    popUp->title = ui.Get<Text>("PurchaseTitle");
    popUp->msg = ui.Get<Text>("PurchaseMsg");
    popUp->yesBtn = ui.Object("PurchaseYesButton");
    popUp->noBtn = ui.Object("PurchaseNoButton");
    popUp->backBtn = ui.Object("PurchaseBackButton");
    garage->purchasingPopUp = purchase;
    // The purchase window's component is listed as well, so buttons in this file can call methods
    // of either class.
    engine::Component* targets[] = {garage, popUp};
    ui.Finish(targets);

    // A link such as wrenchway://garage?car_2 opens the garage on that car.
    auto* links = canvas->AddComponent<DynamicLinksScript>();
    links->LevelSelectionUi = garageUi;
    links->Vc = garage;
    links->textDynamic = ui.Get<Text>("DynamicLinkText");
    // Needs the main screen, which is why BuildMainScreen runs before this function. It covers the
    // ways into the garage that don't go through the level picker's Play button.
    garageUi->AddComponent<HideOnEnable>()->targets = {mainScreen, world.mainCam};
    s.garage = garageUi;
    s.garageSelection = garage;
    s.garageBack = ui.Get<Button>("GarageBackButton");
}

void BuildTopBar(GameObject* canvas, UIController* menu) {
    Layout ui = layouts::BuildLayout("top_bar", canvas);
    menu->totalCash = ui.Get<Text>("TotalCash");
    menu->totalScore = ui.Get<Text>("TotalScore");
    ui.Finish({});
}

void BuildSettings(GameObject* canvas, Screens& s) {
    Layout ui = layouts::BuildLayout("settings", canvas);
    auto* options = ui.Object("SettingsPanel")->AddComponent<OptionsUIController>();
    // The options component gets the names of the pictures registered in PaintMenuPictures, an on
    // and off pair for the switches and another for the boxes.
    options->btnOn_Img = kSwitchOn;
    options->btnOff_Img = kSwitchOff;
    options->checkboxOn = kBoxOn;
    options->checkboxOff = kBoxOff;
    options->music_Img = ui.Get<Image>("MusicSwitch");
    options->sound_Img = ui.Get<Image>("SoundSwitch");
    options->tilt_Img = ui.Get<Image>("TiltBox");
    options->button_Img = ui.Get<Image>("ButtonsBox");
    // The button's label has no name of its own in the layout, so it is found as the text below
    // the button. The true includes inactive children, in case the label is hidden during the
    // build.
    options->renderScale_Text = ui.Object("RenderScaleButton")->GetComponentInChildren<Text>(true);
    On(ui.Get<Button>("TiltBox"), options, [](OptionsUIController& o) { o.CheckBoxClicked("tilt"); });
    On(ui.Get<Button>("ButtonsBox"), options, [](OptionsUIController& o) { o.CheckBoxClicked("buttons"); });
    engine::Component* targets[] = {options};
    ui.Finish(targets);
    s.settings = ui.Object("SettingsPanel");
    s.settingsBack = ui.Get<Button>("SettingsBackButton");
}

GameObject* BuildLoading(GameObject* canvas) {
    Layout ui = layouts::BuildLayout("loading", canvas);
    ui.Object("Backdrop")->GetComponent<engine::RectTransform>()->ignoreSafeArea = true;  // also under the banner
    auto* bar = ui.Get<Image>("ProgressBar");
    bar->type = Image::Type::Filled;
    bar->fillMethod = Image::FillMethod::Horizontal;
    // Starts empty, so the first moment of loading doesn't show a full bar.
    bar->SetFillAmount(0.0f);
    GameObject* panel = ui.Object("LoadingPanel");
    auto* loading = panel->AddComponent<Loading>();
    loading->ProgressBarSlider = bar;
    loading->levelNo = ui.Get<Text>("LevelNo");
    engine::Component* targets[] = {loading};
    ui.Finish(targets);
    return panel;
}

void BuildQuit(GameObject* canvas, Screens& s) {
    Layout ui = layouts::BuildLayout("quit", canvas);
    auto* quit = ui.Object("QuitPanel")->AddComponent<QuitUIController>();
    engine::Component* targets[] = {quit};
    ui.Finish(targets);
    s.quit = ui.Object("QuitPanel");
    s.quitNo = ui.Get<Button>("NoButton");
}

// A template the menu copies when the free cash button is pressed.
GameObject* BuildFreeCashTemplate() {
    // Built on a template's root and not on the canvas. The component goes on that root, so a copy
    // of it brings the whole pop-up along.
    GameObject* root = engine::Engine::Current().CreateTemplate("FreeCashPopUp");
    Layout ui = layouts::BuildLayout("free_cash", root);
    auto* offer = root->AddComponent<FreeCashPopUp>();
    offer->message = ui.Get<Text>("FreeCashMsg");
    offer->watchButton = ui.Get<Button>("FreeCashWatchButton");
    offer->closeButton = ui.Get<Button>("FreeCashCloseButton");
    engine::Component* targets[] = {offer};
    ui.Finish(targets);
    return root;
}

// Which screen a button opens or closes, besides what the button's method does.
void WireScreens(UIController* menu, GameObject* mainCam, const Screens& s) {
    // Runs last among the screen steps, since it needs the pointers that the builders stored in
    // Screens. On carries calls into the menu, and Toggle opens or closes panels.
    On(s.play, menu, [](UIController& m) {
        m.PlayBtnClicked();
        m.PlayTweenAnim(2);  // the modes slide in
    });
    Toggle(s.play, s.main, nullptr);
    On(s.modesBack, menu, [](UIController& m) {
        // The sound controller is optional here: without one the button still works, in silence.
        if (m.soundController) m.soundController->ButtonSoundPlay();
        m.PlayTweenAnim(1);
    });
    Toggle(s.modesBack, nullptr, s.main);
    // The number passed on is 1 for easy, 2 for medium and 3 for hard, the same numbering that the
    // level data uses in BuildMainMenuScene.
    for (int i = 0; i < int(s.modeButtons.size()); ++i) {
        const int mode = i + 1;
        On(s.modeButtons[size_t(i)], menu, [mode](UIController& m) { m.PressedMissionMode(mode); });
        Toggle(s.modeButtons[size_t(i)], nullptr, s.levels);
    }
    Toggle(s.levelBack, s.levels, nullptr);
    // Clears the mark on leaving, so the picker doesn't come back with an old level still
    // highlighted.
    Toggle(s.levelBack, s.highlight, nullptr);
    // Opening the garage sets off more than this pair: FollowActive shows the showroom and
    // HideOnEnable hides the main screen and the main camera.
    Toggle(s.levelPlay, s.levels, s.garage);
    Toggle(s.levelPlay, mainCam, nullptr);
    Toggle(s.garageBack, nullptr, s.levels);
    Toggle(s.settingsButton, nullptr, s.settings);
    Toggle(s.settingsBack, s.settings, nullptr);
    Toggle(s.exit, nullptr, s.quit);
    Toggle(s.quitNo, s.quit, nullptr);
}

}  // namespace

// The order matters here. Pictures and 3D sets come before the screens that use them, the main
// screen before the garage, and the garage before the loading panel is handed to it. Later screens
// on the canvas lie over earlier ones.
void BuildMainMenuScene() {
    CreateSoundControllerObject();
    PaintMenuPictures();
    World world = BuildWorld();

    GameObject* canvas = engine::kit::AddCanvas("MainMenuCanvas");
    auto* menu = canvas->AddComponent<UIController>();
    auto* picker = canvas->AddComponent<LevelSelection>();
    // The task markers show what the mission will ask: the level files say it.
    for (const content::levels::LevelData& lv : content::levels::AllLevels()) {
        // Mode 1 goes to the easy list, 2 to the medium one and any other value to the hard one.
        // Each list keeps the order of AllLevels, so within a mode the levels must come in their
        // playing order for the entries to match.
        std::vector<int>& tasks = lv.mode == 1 ? picker->EasyModeNoOfTask
                                  : lv.mode == 2 ? picker->MediumModeNoOfTask
                                                 : picker->HardModeNoOfTask;
        tasks.push_back(lv.tasks);
    }

    Screens s;
    BuildMainScreen(canvas, menu, s);
    BuildModes(canvas, menu, s);
    BuildLevelPicker(canvas, picker, s);
    BuildGarage(canvas, world, s.main, s);
    BuildTopBar(canvas, menu);  // above the screens, so purchases show at once
    BuildSettings(canvas, s);
    GameObject* loading = BuildLoading(canvas);
    // Joins two screens built at different times: the loading panel comes later so that it lies
    // above the garage, and the garage gets it only now.
    s.garageSelection->loadingPanel = loading;
    BuildQuit(canvas, s);
    menu->freeCash = BuildFreeCashTemplate();
    WireScreens(menu, world.mainCam, s);

    // These extras attach to screens that already exist, the main screen and the level panel, so
    // they come after the builders that set s.main and s.levels.
    BuildDailyBonus(canvas, s.main, menu);
    BuildLuckyLevelStrip(s.levels);
    BuildPromoPanels(canvas, s.main);
}

}  // namespace content
