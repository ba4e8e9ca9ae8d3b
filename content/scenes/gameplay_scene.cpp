/*
 * Builds the driving scene in code: the yard with its bays and parked cars, light and camera, the
 * player's cars, thirty level objects and the HUD. BuildGamePlayScene runs the steps and gathers
 * the shared materials, meshes and moving bay objects in one YardParts, which BuildBays completes.
 * The level objects start inactive, each with a Level and a LevelContent; on waking, LevelContent
 * looks up its level's data, passes the yard's parts to Level and creates the tasks, rings, stars,
 * hurdles and traffic. LevelManager and UIManager receive the finished objects through their
 * fields.
 */
#include "content/scenes/gameplay_scene.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/cars/car_catalogue.h"
#include "content/cars/driving_hud.h"
#include "content/cars/surfaces.h"
#include "content/levels/level_loader.h"
#include "content/levels/route_way.h"
#include "content/levels/yard.h"
#include "content/levels/yard_props.h"
#include "content/scenes/layout_loader.h"
#include "content/scenes/minimap_hud.h"
#include "content/scenes/result_panels.h"
#include "content/scenes/scene_registry.h"
#include "content/sounds/sound_bank.h"
#include "engine/motion/path_mover.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/render/particles.h"
#include "engine/render/text_picture.h"
#include "engine/tween/tween.h"
#include "engine/ui/kit.h"
#include "engine/ui/ui.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_settings.h"
#include "game/mission/level.h"
#include "game/mission/level_manager.h"
#include "game/mission/mission_hud.h"
#include "game/mission/player_controller.h"
#include "game/mission/route_guide.h"
#include "game/mission/traffic_controller.h"

using namespace game;

namespace content {

using namespace engine;
namespace y = content::yard;
namespace lv = content::levels;

namespace {

// ---- look ----

constexpr Color kGrass{0.27f, 0.47f, 0.2f, 1};
constexpr Color kGravel{0.58f, 0.53f, 0.45f, 1};
constexpr Color kAsphalt{0.19f, 0.2f, 0.22f, 1};
constexpr Color kConcrete{0.55f, 0.55f, 0.53f, 1};
constexpr Color kPaint{0.92f, 0.92f, 0.86f, 1};
constexpr Color kYellowLine{0.95f, 0.78f, 0.1f, 1};
constexpr Color kWall{0.66f, 0.6f, 0.52f, 1};
constexpr Color kRoof{0.3f, 0.33f, 0.37f, 1};
constexpr Color kSteel{0.5f, 0.53f, 0.57f, 1};
constexpr Color kBayYellow{1.0f, 0.82f, 0.1f, 1};
constexpr Color kRingGreen{0.2f, 0.95f, 0.35f, 1};

// The car origin's height when parked: the catalogue's cars ride at 1.1 m (the pickup at 1.3).
constexpr float kParkHeight = 1.15f;

MaterialPtr Mat(const std::string& name, Color c, float smooth = 0.2f) {
    auto m = Material::Create(name, c);
    m->smoothness = smooth;
    return m;
}
// Unlit and emitting its own colour, so rings, signs and painted lines look the same in sun and
// shade.
MaterialPtr Glow(const std::string& name, Color c) {
    auto m = Material::Unlit(name, c);
    m->emission = c;
    return m;
}

// The pose is local to `parent`, with yaw in degrees about the vertical axis. No collider is
// added; callers that want the shape hit or noticed add one to the object returned.
GameObject* Shape(const std::string& name, GameObject* parent, MeshPtr mesh, MaterialPtr mat, Vec3 pos,
                  float yaw = 0, bool shadows = true) {
    GameObject* o = CreateObject(name, parent);
    o->transform.SetLocalPosition(pos);
    o->transform.SetLocalRotation(AngleAxis(yaw, {0, 1, 0}));
    o->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    auto* r = o->AddComponent<MeshRenderer>();
    r->sharedMaterials = {std::move(mat)};
    r->castShadows = shadows;
    return o;
}

// A box you can hit, its centre at `pos`.
GameObject* Solid(const std::string& name, GameObject* parent, Vec3 pos, Vec3 size, MaterialPtr mat,
                  const std::string& tag = "Untagged", float yaw = 0) {
    // One size serves both the mesh and the collider, so the box is hit exactly where it is seen.
    // `pos` is the centre, so a box standing on the ground needs half its height added.
    GameObject* o = Shape(name, parent, shapes::Box(size), std::move(mat), pos, yaw);
    o->tag = tag;
    o->AddComponent<BoxCollider>()->size = size;
    return o;
}

// A trigger reports what enters it and does not block it. `centre` is an offset in the object's
// own space.
BoxCollider* TriggerBox(GameObject* o, Vec3 size, Vec3 centre = {0, 0, 0}) {
    auto* c = o->AddComponent<BoxCollider>();
    c->isTrigger = true;
    c->size = size;
    c->center = centre;
    return c;
}

// An upright cone: base radius r, height h, its base at the origin.
MeshPtr ConeMesh(float r, float h, int seg = 14) {
    auto m = Mesh::Create("Cone");
    std::vector<Vec3> v;
    std::vector<int> t;
    // Vertex 0 is the tip, vertex 1 the centre of the base, and the rim starts at 2; the triangles
    // below count on this order.
    v.push_back({0, h, 0});
    v.push_back({0, 0, 0});
    for (int i = 0; i < seg; ++i) {
        float a = float(i) / float(seg) * 6.2831853f;
        v.push_back({std::sin(a) * r, 0, std::cos(a) * r});
    }
    for (int i = 0; i < seg; ++i) {
        // The remainder closes the rim: with 14 segments the last step has a = 15 and b = 2, the
        // first rim point. The base takes a and b the other way round from the side, so that it
        // faces down.
        int a = 2 + i, b = 2 + (i + 1) % seg;
        t.insert(t.end(), {0, a, b});  // side
        t.insert(t.end(), {1, b, a});  // base
    }
    m->SetVertices(v);
    m->SetTriangles(t);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

// Boxes merged into one mesh (markings, kerbs): one object instead of hundreds.
// The boxes are merged when the mesh is first drawn.
struct MeshBatch {
    std::vector<std::pair<Mat4, Vec3>> boxes;  // placement, size
    void Box(Vec3 centre, Vec3 size, float yaw = 0) {
        // The box is turned about its own centre first and then moved. The other order would swing
        // it around the parent's origin.
        boxes.emplace_back(glm::translate(Mat4(1.0f), centre) * glm::mat4_cast(AngleAxis(yaw, {0, 1, 0})), size);
    }
    GameObject* Build(const std::string& name, GameObject* parent, MaterialPtr mat, bool shadows = false) {
        // The list is moved into the function that makes the mesh, because the batch itself, a
        // local of BuildGround, is gone by the time the mesh is drawn. Call Build once, after the
        // last Box.
        auto mesh = Mesh::Later("Batch", [boxes = std::move(boxes)](Mesh& batch) {
            for (const auto& [m, size] : boxes) batch.Append(*shapes::Box(size), m, 0);
            batch.RecalculateBounds();
        });
        // The object stays at the parent's origin, since every box already carries its own
        // placement.
        return Shape(name, parent, std::move(mesh), std::move(mat), {0, 0, 0}, 0, shadows);
    }
};

// Removes its object after a while (the star pickup's sparkle).
class DestroyAfter final : public Component {
    WW_COMPONENT(DestroyAfter)
public:
    float seconds = 2.0f;
    // Reading `seconds` in Start leaves the builder time to set it after adding the component.
    void Start() override { Destroy(&gameObject(), seconds); }
};

// Calls a named operation of a component on click. Copies of a panel call their own copy's
// component, which a listener captured when the panel was built could not.
class ClickCalls final : public Component {
    WW_COMPONENT(ClickCalls)
public:
    Ref<Component> target;
    std::string method;
    void Awake() override {
        auto* button = GetComponent<Button>();
        if (!button) return;
        // Clears whatever the button held before, so that one click makes one call.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([this] {
            // Target and method are read at the click, not in Awake, so BuildHud can set them
            // after adding the component. With the target gone the click does nothing.
            if (Component* t = target.get()) t->CallMethod(method);
        });
    }
    // On a copied panel this turns the target from the original's component to the copy's own.
    // Without it the copy's buttons would go on working the original panel.
    void RemapRefs(const CloneMap& map) override { map.Remap(target); }
};

// ---- what the levels share ----

struct YardParts {
    // Indexed by bay, like y::Bay(i), and filled by BuildBays. The four references below come from
    // props with a role in the prop file; one that no prop claims stays empty.
    Ref<GameObject> carPos[y::kBayCount];
    Ref<ParticleSystem> smoke;
    Ref<TweenRotation> paintDoor;
    Ref<GameObject> washingPanel;
    Ref<TweenPosition> lifter;
    MaterialPtr ringYellow, ringGreen, star, cone, coneStripe, barrier, crate, pad, customer;
    MeshPtr coneMesh, ringMesh, bayRingMesh, starMesh;
};

// Builds one level's content from its level file when the level object first becomes active,
// so only the chosen level costs anything.
class LevelContent final : public Component {
    WW_COMPONENT(LevelContent)
public:
    int mode = 1, level = 1;
    // The same parts serve all the levels, so a level may only read them.
    std::shared_ptr<const YardParts> parts;
    void Awake() override;

private:
    void Tasks(Level& l, const lv::LevelData& data);
    void Delivery(Level& l, const lv::LevelData& data);
    void Rings(const lv::LevelData& data);
    void Stars(const lv::LevelData& data);
    void Hurdles(const lv::LevelData& data);
    void Traffic(const lv::LevelData& data);
    void Guide(const lv::LevelData& data);
};

// Runs when the level object is first activated. Without parts, level data or a Level on the same
// object it returns quietly and the level stays empty. The yard's parts go to Level before its own
// content is built.
void LevelContent::Awake() {
    if (!parts) return;
    const lv::LevelData* found = lv::FindLevel(mode, level);
    if (!found) return;
    const lv::LevelData& data = *found;
    Level* l = GetComponent<Level>();
    if (!l) return;
    l->TotalNoTask = data.tasks;
    l->SmokeParticleObj = parts->smoke;
    l->PaintDoorObj = parts->paintDoor;
    l->washingPanel = parts->washingPanel;
    l->tweenLifter = parts->lifter;
    l->carPos_Paint = parts->carPos[y::kPaint];
    l->carPos_wash = parts->carPos[y::kWash];
    l->carPos_Lifter = parts->carPos[y::kLift];
    l->carPos_Oil = parts->carPos[y::kOil];
    l->carPos_Engine = parts->carPos[y::kEngine];
    Tasks(*l, data);
    Delivery(*l, data);
    Rings(data);
    Stars(data);
    Hurdles(data);
    Traffic(data);
    Guide(data);
}

// Chevrons on the road towards the current target, along the level's route.
void LevelContent::Guide(const lv::LevelData& data) {
    GameObject* g = CreateObject("RouteGuide", &gameObject());
    auto* guide = g->AddComponent<RouteGuide>();
    const lv::LevelData* level = &data;  // the level table lives as long as the process
    // The lambda keeps a plain pointer to the level's data and works out the way anew at each
    // call, from the leg and the car's present place and heading.
    guide->wayFor = [level](int leg, const Vec3& carPos, float carYaw) { return lv::WayFor(*level, leg, carPos, carYaw); };
    auto chevron = shapes::Arrow(1.7f, 1.6f, 0.02f);
    // The marks share one mesh but each has its own material, so changing the colour of one leaves
    // the others alone. They have no place on the road yet and therefore start hidden.
    for (int i = 0; i < 10; ++i) {
        auto m = Material::Transparent("RouteMark", {0.35f, 0.95f, 0.45f, 0.8f});
        m->kind = MaterialKind::Unlit;
        GameObject* mark = Shape("RouteMark", g, chevron, m, {0, 0, 0}, 0, false);
        mark->SetActive(false);
        guide->marks.emplace_back(mark);
    }
}

// Makes one inactive task for each bay, whatever the level asks for, so that TaskList[i] belongs
// to y::Bay(i). The number of tasks in the level travels separately, in TotalNoTask.
void LevelContent::Tasks(Level& l, const lv::LevelData&) {
    for (int i = 0; i < y::kBayCount; ++i) {
        const y::BayPlace& bay = y::Bay(i);
        GameObject* task = CreateObject("Task_" + std::to_string(i), &gameObject());
        task->SetActive(false);
        Vec3 at = bay.anchor;
        Vec3 size{7.6f, 3.0f, 4.0f};
        // The shift follows the car's heading: a lift with yaw 0 gets its ring at the anchor's z +
        // 2, one with yaw 180 at z - 2. The trigger is 1.2 long, so its near edge lies 1.4 past
        // the anchor.
        if (i == y::kLift) {
            // On the lift the car stops where it touches the ring, so the ring waits at the far
            // end of the platform: the whole car is on it by then.
            at.z += (bay.yaw > 90 && bay.yaw < 270 ? -1.0f : 1.0f) * 2.0f;
            size = {3.6f, 3.0f, 1.2f};
        }
        GameObject* ring = CreateObject(bay.ringName, task);
        // Half of the trigger's height of 3 is added so that it stands on the anchor's level. The
        // marker goes 1.45 back down, which leaves it 0.05 above that level, and is turned by 90
        // degrees to lie flat.
        ring->transform.SetLocalPosition(at + Vec3(0, 1.5f, 0));
        TriggerBox(ring, size);
        // The wash ring also counts as a paint gate: it hands the camera back once the car is
        // parked (the wash bay's gate held it still on the way in).
        if (i == y::kWash) ring->tag = "PaintGate";
        Shape("Marker", ring, parts->bayRingMesh, parts->ringYellow, {0, -1.45f, 0}, 0, false)
            ->transform.SetLocalRotation(EulerToQuat({90, 0, 0}));
        // Sits at the ring's centre as its child, so it also follows the shift made for the lift.
        GameObject* target = CreateObject("Target", ring);
        target->tag = "TargetTask";
        l.TaskList.emplace_back(task);
    }
}

void LevelContent::Delivery(Level& l, const lv::LevelData& data) {
    GameObject* panel = CreateObject("FinalDestinationPanel", &gameObject());
    panel->SetActive(false);
    // All that follows is placed relative to the panel, so moving the panel moves the pad,
    // customer, trigger and parking point together.
    panel->transform.SetLocalPosition(data.delivery.position);
    Shape("Pad", panel, shapes::Box({5.5f, 0.04f, 5.5f}), parts->pad, {0, 0.03f, 0}, 0, false);
    // The customer waiting beside the pad; the delivery moves them to the car's door.
    GameObject* customer = Shape("Customer", panel, shapes::Cylinder(0.3f, 1.2f, 10), parts->customer, {3.6f, 0.6f, 0});
    // A child of the body, so the head comes along when the customer is moved to the car.
    Shape("CustomerHead", customer, shapes::Sphere(0.22f, 10, 8), parts->customer, {0, 0.85f, 0});
    GameObject* trigger = CreateObject("Destination", panel);
    trigger->tag = "FinalDestination";
    trigger->transform.SetLocalPosition({0, 1.5f, 0});
    // The trigger is half a metre smaller than the pad on each side, so touching the pad's edge
    // does not yet count as arriving.
    TriggerBox(trigger, {4.5f, 3.0f, 4.5f});
    GameObject* spot = CreateObject("DeliverPoint", panel);
    // A car's origin rides above its wheels; a point on the ground would sink the delivered car
    // into the pad.
    spot->transform.SetLocalPosition({0, kParkHeight, 0});
    l.FinalDestinationPanel = panel;
    l.carFinalPos_Deliver = spot;
}

void LevelContent::Rings(const lv::LevelData& data) {
    int n = 0;
    for (const lv::Placed& r : data.rings) {
        GameObject* ring = CreateObject("GreenRing_" + std::to_string(n++), &gameObject());
        ring->tag = "GreenPointer";
        ring->transform.SetLocalPosition(r.position + Vec3(0, 1.7f, 0));
        // Turning the parent turns trigger and mesh alike. The trigger is only 0.8 deep along the
        // ring's own z, so a wrong yaw would leave it across the opening the driver aims for.
        ring->transform.SetLocalRotation(AngleAxis(r.yaw, {0, 1, 0}));
        TriggerBox(ring, {3.8f, 3.2f, 0.8f});
        Shape("Ring", ring, parts->ringMesh, parts->ringGreen, {0, 0, 0}, 0, false);
    }
}

void LevelContent::Stars(const lv::LevelData& data) {
    int n = 0;
    for (const Vec3& s : data.stars) {
        GameObject* star = CreateObject("Star_" + std::to_string(n++), &gameObject());
        star->transform.SetLocalPosition(s + Vec3(0, 1.3f, 0));
        auto* spin = star->AddComponent<TweenRotation>();
        // A full turn in 2.5 seconds is 144 degrees a second. It ends at 360, the same pose as 0,
        // so a loop starting from 0 shows no jump.
        spin->to = {0, 360, 0};
        spin->duration = 2.5f;
        spin->style = TweenStyle::Loop;
        Shape("StarMesh", star, parts->starMesh, parts->star, {0, 0, 0}, 0, false);
        GameObject* trigger = CreateObject("StarTrigger", star);
        trigger->tag = "Star";
        // As a child of the spinning star the box turns too; its corners sweep a circle of about
        // 1.84 around the centre.
        TriggerBox(trigger, {2.6f, 2.6f, 2.6f});
    }
}

void LevelContent::Hurdles(const lv::LevelData& data) {
    int n = 0;
    for (const lv::Hurdle& h : data.hurdles) {
        // The count goes up here, before the switch: the first hurdle is named with 0, but if it
        // is a parked car, its model and colour are picked with n = 1.
        const std::string name = std::string("Hurdle_") + lv::HurdleKindName(h.kind) + "_" + std::to_string(n++);
        switch (h.kind) {
            case lv::HurdleKind::Cone: {
                GameObject* o = Shape(name, &gameObject(), parts->coneMesh, parts->cone, h.position, h.yaw);
                o->tag = "Hurdles";
                auto* c = o->AddComponent<BoxCollider>();
                // Fits the shared cone mesh, which is 0.8 high with its base at the origin; hence
                // the centre at 0.4. Change the two together.
                c->size = {0.55f, 0.8f, 0.55f};
                c->center = {0, 0.4f, 0};
                // At a height of 0.42 the cone's radius is about 0.13, so a band of radius 0.2
                // shows all round it.
                Shape("Stripe", o, shapes::Cylinder(0.2f, 0.12f, 12), parts->coneStripe, {0, 0.42f, 0}, 0, false);
                break;
            }
            case lv::HurdleKind::Barrier: {
                GameObject* o = Solid(name, &gameObject(), h.position + Vec3(0, 0.5f, 0), {2.0f, 1.0f, 0.6f},
                                      parts->barrier, "Hurdles", h.yaw);
                // The stripes are 0.62 deep on a barrier of 0.6, so they stand out by 0.01 on both
                // faces and do not flicker against them.
                for (float x : {-0.6f, 0.0f, 0.6f})
                    Shape("Stripe", o, shapes::Box({0.25f, 0.9f, 0.62f}), parts->coneStripe, {x, 0, 0}, 0, false);
                break;
            }
            case lv::HurdleKind::ParkedCar: {
                CarOptions o;
                o.use = CarOptions::Use::Showroom;
                o.position = h.position;
                o.yaw = h.yaw;
                o.name = name;
                o.tag = "Hurdles";
                o.layer = 0;
                BuiltCar car = BuildCar(n % CarCount(), (n * 3 + mode) % int(CarColors().size()), o);
                // The car was placed by its options before it had this parent; `true` keeps it at
                // that place in the world.
                car.root->transform.SetParent(&transform(), true);
                auto* c = car.root->AddComponent<BoxCollider>();
                c->size = {1.9f, 1.3f, 4.4f};
                // Measured from the car's origin, the box reaches from -1.0 to 0.3. With the
                // origin riding at about 1.1, its underside is roughly 0.1 above the ground.
                c->center = {0, -0.35f, 0};
                break;
            }
            case lv::HurdleKind::Crates:
                Solid(name, &gameObject(), h.position + Vec3(0, 0.8f, 0), {1.6f, 1.6f, 1.6f}, parts->crate, "Hurdles",
                      h.yaw);
                break;
        }
    }
}

void LevelContent::Traffic(const lv::LevelData& data) {
    int n = 0;
    for (const lv::TrafficRoute& t : data.traffic) {
        CarOptions o;
        o.use = CarOptions::Use::Showroom;
        o.name = "TrafficCar_" + std::to_string(n);
        o.tag = "TrafficVehicle";
        o.layer = 0;
        // A route needs at least one point, since the car is set down on the first.
        o.position = t.path.front();
        // The level's number shifts the choice, so the first traffic car of level 4 is model 4 and
        // that of level 5 is model 5, wrapped at the catalogue's size.
        BuiltCar car = BuildCar((n + level) % CarCount(), (n * 2 + level + 1) % int(CarColors().size()), o);
        GameObject* root = car.root;
        root->transform.SetParent(&transform(), true);
        auto* rb = root->AddComponent<Rigidbody>();
        // The path mover decides where the car goes; a kinematic body still takes part in
        // collisions but is not pushed about by them.
        rb->isKinematic = true;
        rb->mass = 1500;
        auto* body = root->AddComponent<BoxCollider>();
        body->size = {1.9f, 1.3f, 4.5f};
        body->center = {0, -0.35f, 0};
        auto* mover = root->AddComponent<PathMover>();
        // The waypoints lie on the road, while the mover moves the car's origin. The height
        // BuildCar gave the car over the first point is therefore added to every point; with an
        // origin at 1.1 over a point at 0, all are raised by 1.1.
        const float ride = root->transform.localPosition().y - t.path.front().y;
        std::vector<Vec3> points;
        for (const Vec3& p : t.path) points.push_back(p + Vec3(0, ride, 0));
        mover->SetWaypoints(std::move(points));
        mover->speed = t.speed;
        mover->loop = t.loop;
        mover->startDistance = t.start;
        mover->turnRate = 120;
        // The stop zone: a few metres of road in front of the bumper.
        GameObject* zone = CreateObject("StopZone", root);
        // The zone is 5.5 long around z 5.2, so it covers 2.45 to 7.95, starting 0.2 in front of
        // the body's collider, which ends at 2.25.
        zone->transform.SetLocalPosition({0, -0.3f, 5.2f});
        TriggerBox(zone, {2.6f, 1.6f, 5.5f});
        zone->AddComponent<TrafficController>();
        ++n;
    }
}

// ---- the yard ----

void BuildGround(GameObject* yardRoot, const y::YardProps& props) {
    // Lawn everywhere; each paved or gravel area lies on it as its own slab, tagged with its
    // surface, so the wheels find what they roll on.
    GameObject* ground = CreateObject("Ground", yardRoot);
    ground->tag = surfaces::kGrass;
    auto* c = ground->AddComponent<BoxCollider>();
    c->size = {260, 1, 200};
    // The box is 1 thick and lies wholly below zero, so its top meets the grass mesh at y = 0.
    c->center = {0, -0.5f, 0};
    Shape("Grass", ground, shapes::Plane(260, 200, 1), Mat("Grass", kGrass, 0.02f), {0, 0, 0}, 0, false);
    constexpr float kSlab = 0.02f;  // the slabs' top above the lawn
    auto slab = [&](const char* name, const char* tag, const y::Rect& r) {
        GameObject* o = CreateObject(name, yardRoot);  // not under the lawn: a body of its own
        o->tag = tag;
        // A thickness of 0.1 around this centre puts the slab's top at 0.02, level with the drawn
        // surface and just above the lawn, so wheels meet the slab first.
        o->transform.SetLocalPosition(r.Center() + Vec3(0, kSlab - 0.05f, 0));
        o->AddComponent<BoxCollider>()->size = {r.Size().x, 0.1f, r.Size().z};
    };

    // One batch for each material, as a merged mesh is drawn with a single one.
    MeshBatch paved, lot, lines, yellow, gravel;
    for (const y::Rect& r : y::PavedAreas()) {
        Vec3 ctr = r.Center(), size = r.Size();
        const bool isLot = r == y::CustomerLot();
        (isLot ? lot : paved).Box(ctr + Vec3(0, kSlab / 2, 0), {size.x, kSlab, size.z});
        slab(isLot ? "LotSlab" : "RoadSlab", isLot ? surfaces::kConcrete : surfaces::kAsphalt, r);
    }
    for (const y::Rect& r : y::GravelAreas()) {
        gravel.Box(r.Center() + Vec3(0, kSlab / 2, 0), {r.Size().x, kSlab, r.Size().z});
        slab("GravelSlab", surfaces::kGravel, r);
    }
    // Dashed centre lines along the streets, kept out of the crossings.
    const y::RoadGrid& grid = y::Roads();
    // Refuses a dash whose centre is within 6 of a crossing road's centre line. Dashes are 3 long,
    // so paint ends at least 4.5 from that line.
    auto clear = [](float v, const std::vector<float>& across) {
        for (float c : across)
            if (std::fabs(v - c) <= 6) return false;
        return true;
    };
    // Dashes of 3 at every 6 leave gaps of 3. The first and last entries serve as the ends of the
    // road, so both lists must be in rising order and not empty.
    for (float z : grid.avenuesZ)
        for (float x = grid.streetsX.front() - 3; x < grid.streetsX.back() + 3; x += 6)
            if (clear(x, grid.streetsX)) lines.Box({x, 0.025f, z}, {3, 0.01f, 0.18f});
    for (float x : grid.streetsX)
        for (float z = grid.avenuesZ.front() - 3; z < grid.avenuesZ.back() + 3; z += 6)
            if (clear(z, grid.avenuesZ)) lines.Box({x, 0.025f, z}, {0.18f, 0.01f, 3});
    // Yellow edges along the bay lanes.
    for (int b = 0; b < y::kBayCount; ++b) {
        const y::BayPlace& bay = y::Bay(b);
        // Lanes may run either way, so the ends are sorted before 5 is cut from each: zIn 40 and
        // zOut 10 give an edge from 15 to 35.
        float z0 = std::min(bay.zIn, bay.zOut) + 5, z1 = std::max(bay.zIn, bay.zOut) - 5;
        for (float side : {-4.2f, 4.2f}) yellow.Box({bay.laneX + side, 0.025f, (z0 + z1) * 0.5f}, {0.2f, 0.01f, z1 - z0});
    }
    // Parking bays in the customer lot.
    const y::LotLines& bays = props.lotLines;
    // Like the other markings, these lines are 0.01 thick around a height of 0.025, so they rest
    // on the slabs' top at 0.02 without sharing its surface.
    for (int i = 0; i < bays.count; ++i)
        lines.Box(bays.first + bays.step * float(i) + Vec3(0, 0.025f, 0), {bays.width, 0.01f, bays.length});
    paved.Build("Roads", ground, Mat("Asphalt", kAsphalt, 0.05f));
    lot.Build("CustomerLot", ground, Mat("Concrete", kConcrete, 0.05f));
    gravel.Build("Gravel", ground, Mat("Gravel", kGravel, 0.02f));
    lines.Build("Markings", ground, Glow("LineWhite", kPaint));
    yellow.Build("BayMarkings", ground, Glow("LineYellow", kYellowLine));
}

void BuildWallsAndBuildings(GameObject* yardRoot) {
    GameObject* walls = CreateObject("Walls", yardRoot);
    auto wallMat = Mat("YardWall", {0.62f, 0.6f, 0.57f, 1});
    const float h = 3.0f, t = 1.0f;
    const y::Rect w = y::Walls();
    const Vec3 mid = w.Center(), size = w.Size();
    // The walls stand outside the rectangle with their inner faces on its edge. The north and
    // south ones are longer by two thicknesses to close the corners, which the east and west ones
    // leave open.
    Solid("WallNorth", walls, {mid.x, h / 2, w.z1 + t / 2}, {size.x + 2 * t, h, t}, wallMat);
    Solid("WallSouth", walls, {mid.x, h / 2, w.z0 - t / 2}, {size.x + 2 * t, h, t}, wallMat);
    Solid("WallEast", walls, {w.x1 + t / 2, h / 2, mid.z}, {t, h, size.z}, wallMat);
    Solid("WallWest", walls, {w.x0 - t / 2, h / 2, mid.z}, {t, h, size.z}, wallMat);

    GameObject* buildings = CreateObject("Buildings", yardRoot);
    auto bodyMat = Mat("Building", kWall);
    auto roofMat = Mat("Roof", kRoof);
    int n = 0;
    for (const y::Rect& r : y::SolidFootprints()) {
        Vec3 size = r.Size();
        // Only the width along x is tested: a footprint 0.3 wide becomes a bay wall, while one
        // that is thin along z counts as a building.
        const bool bayWall = size.x < 1.0f;
        // Buildings are 5, 6.5 or 8 high in turn. The count includes the bay walls, so a footprint
        // added to the list changes the heights of those after it.
        float height = bayWall ? 4.6f : 5.0f + float(n % 3) * 1.5f;
        GameObject* b = Solid((bayWall ? "BayWall_" : "Building_") + std::to_string(n++), buildings,
                              r.Center() + Vec3(0, height / 2, 0), {size.x, height, size.z}, bayWall ? Mat("BayWall", kSteel) : bodyMat);
        if (!bayWall) Shape("Roof", b, shapes::Box({size.x + 0.4f, 0.3f, size.z + 0.4f}), roofMat, {0, height / 2 + 0.15f, 0});
    }
}

// A lit board over a bay's entrance with the bay's name on the side the cars come from. Local -z
// faces the approach; the board blocks the chase camera like a wall.
void BaySign(GameObject* bay, const std::string& label, Vec3 pos, float yaw, const MaterialPtr& frameMat) {
    const Vec3 board{7.6f, 1.3f, 0.2f};
    GameObject* sign = Shape("Sign", bay, shapes::Box(board), frameMat, pos, yaw);
    sign->AddComponent<BoxCollider>()->size = board;
    auto face = Mesh::Create("SignFace");
    // The words lie 0.01 in front of the board's -z side, inside a margin of the frame's colour.
    const float w = board.x / 2 - 0.12f, h = board.y / 2 - 0.1f, z = -board.z / 2 - 0.01f;
    face->SetVertices({{-w, -h, z}, {w, -h, z}, {w, h, z}, {-w, h, z}});
    face->SetNormals(std::vector<Vec3>(4, Vec3(0, 0, -1)));
    face->SetUV({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    face->SetTriangles({0, 3, 2, 0, 2, 1});
    auto text = Material::Unlit("SignText_" + label, Color::White());
    text->mainTexture = PaintText(label, 512, 88, {0.08f, 0.08f, 0.1f, 1}, kBayYellow);
    Shape("Words", sign, face, text, {0, 0, 0}, 0, false);
}

// For a cylinder, size.x is the radius, size.y the height, and size.z is not used. BuildProp asks
// for a mesh only when the prop has one.
MeshPtr PropMesh(const y::Prop& p) {
    return p.mesh == y::PropMesh::Box ? shapes::Box(p.size) : shapes::Cylinder(p.size.x, p.size.y, p.segments);
}

// Copies only the values the prop file gives; the rest keep the particle system's defaults. A
// further number needs one more pair in the list below.
void Emit(ParticleSystem& ps, const y::PropParticles& p) {
    if (p.sphere) ps.shape = *p.sphere ? ParticleShape::Sphere : ParticleShape::Cone;
    if (p.colour) ps.startColor = *p.colour;
    if (p.loop) ps.loop = *p.loop;
    for (auto [from, to] : {std::pair{&p.radius, &ps.shapeRadius}, std::pair{&p.angle, &ps.shapeAngle},
                            std::pair{&p.speed, &ps.startSpeed}, std::pair{&p.size, &ps.startSize},
                            std::pair{&p.endSize, &ps.endSizeMultiplier}, std::pair{&p.lifetime, &ps.startLifetime},
                            std::pair{&p.rate, &ps.emissionRate}, std::pair{&p.duration, &ps.duration},
                            std::pair{&p.gravity, &ps.gravityModifier}})
        if (*from) *to = **from;
}

// One prop and its parts, a copy at each of its places (offsets from `origin`). The props with a
// role are what moves when the bay works; the level hands them to the bay's code.
void BuildProp(const y::Prop& p, GameObject* parent, Vec3 origin, YardParts& parts) {
    for (const Vec3& at : p.at) {
        // A prop without a mesh is a bare object that can still hold parts, particles, a collider
        // or a role.
        GameObject* o = p.mesh == y::PropMesh::None
                            ? CreateObject(p.name, parent)
                            : Shape(p.name, parent, PropMesh(p), Mat(p.material, p.colour, p.smoothness), {}, 0, p.shadows);
        o->transform.SetLocalPosition(origin + at);
        if (p.rotation) o->transform.SetLocalRotation(EulerToQuat(*p.rotation));
        o->tag = p.tag;
        if (p.colliderSize) {
            auto* c = o->AddComponent<BoxCollider>();
            c->size = *p.colliderSize;
            c->center = p.colliderCentre;
        }
        if (p.trigger) TriggerBox(o, *p.trigger);
        if (p.particles) Emit(*o->AddComponent<ParticleSystem>(), *p.particles);
        // Parts are placed from the prop itself, hence the zero origin, and may have parts and
        // roles of their own.
        for (const y::Prop& part : p.parts) BuildProp(part, o, {0, 0, 0}, parts);
        // The role comes after placing and particles because the lifter reads the position and the
        // smoke looks for its particle system. If several copies carry the same role, the last one
        // built is the one the levels get.
        switch (p.role) {
            case y::PropRole::PaintDoor: {
                auto* door = o->AddComponent<TweenRotation>();
                door->from = {0, 0, 0};
                door->to = p.swingTo;
                door->duration = p.seconds;
                door->ease = Ease::InOutQuad;
                // The tween stays off so that the door does not swing as soon as the scene starts.
                door->SetEnabled(false);
                parts.paintDoor = door;
                break;
            }
            case y::PropRole::Lifter: {
                auto* lift = o->AddComponent<TweenPosition>();
                lift->from = o->transform.localPosition();
                // The travel is measured from where the prop stands: placed at y 0.1 with a height
                // of 1.5, it rises to 1.6.
                lift->to = o->transform.localPosition() + Vec3(0, p.height, 0);
                lift->duration = p.seconds;
                lift->ease = Ease::InOutQuad;
                lift->SetEnabled(false);
                parts.lifter = lift;
                break;
            }
            case y::PropRole::PaintSmoke: parts.smoke = o->GetComponent<ParticleSystem>(); break;
            case y::PropRole::WashingPanel: parts.washingPanel = o; break;
            case y::PropRole::None: break;
        }
        if (!p.active) o->SetActive(false);
    }
}

// Bay roofs, signs, props, gates and parking anchors.
void BuildBays(GameObject* yardRoot, const y::YardProps& props, YardParts& parts) {
    GameObject* bays = CreateObject("Bays", yardRoot);
    auto roofMat = Mat("BayRoof", {0.82f, 0.84f, 0.86f, 1});
    auto signMat = Glow("BaySign", kBayYellow);
    for (int i = 0; i < y::kBayCount; ++i) {
        const y::BayPlace& bay = y::Bay(i);
        GameObject* b = CreateObject(std::string("Bay_") + bay.label, bays);
        const y::Rect& r = bay.building;
        Vec3 ctr = r.Center();
        // The roof sticks out 0.3 on each side. Its underside is at 4.575, so it closes onto the
        // bay walls, which are 4.6 high.
        const Vec3 roof{r.x1 - r.x0 + 0.6f, 0.35f, r.z1 - r.z0 + 0.6f};
        Shape("Roof", b, shapes::Box(roof), roofMat, ctr + Vec3(0, 4.75f, 0))->AddComponent<BoxCollider>()->size = roof;
        const bool northward = !(bay.yaw > 90 && bay.yaw < 270);  // cars enter heading +z
        // Cars heading +z enter at the low z edge, the others at the high one. There the sign is
        // turned by 180 degrees, so that its lettered side still faces them.
        const float entrance = northward ? r.z0 : r.z1;
        BaySign(b, bay.label, {bay.laneX, 5.55f, entrance}, northward ? 0.0f : 180.0f, signMat);
        // Where the car is parked: the anchor's local pose is copied to the car.
        GameObject* anchor = CreateObject(std::string("CarPos_") + bay.ringName, yardRoot);
        // The anchor hangs under the yard's root, which is never moved here, so its local pose is
        // also its pose in the world. Under a moved parent the copied pose would put the car
        // elsewhere.
        anchor->transform.SetLocalPosition(bay.anchor + Vec3(0, kParkHeight, 0));
        anchor->transform.SetLocalRotation(AngleAxis(bay.yaw, {0, 1, 0}));
        parts.carPos[i] = anchor;
    }

    // The props of each bay (content/levels/yard_props.json), placed from its parking anchor.
    for (const y::Prop& prop : props.bayProps) {
        // Finds the bay by its place among the children, so `bays` may hold nothing but the bays,
        // made in index order. The bay objects stay at the origin, which lets the anchor serve as
        // a local position.
        Transform* bay = bays->transform.GetChild(prop.bay);
        BuildProp(prop, bay ? &bay->gameObject() : bays, y::Bay(prop.bay).anchor, parts);
    }
}

// The customer lot's back row: parked cars are hurdles like any other.
void BuildLotCars(GameObject* yardRoot) {
    int n = 0;
    for (const y::StartPlace& p : y::YardParkedCars()) {
        CarOptions o;
        o.use = CarOptions::Use::Showroom;
        o.position = p.position;
        o.yaw = p.yaw;
        o.name = "ParkedCar_" + std::to_string(n);
        o.tag = "Hurdles";
        o.layer = 0;
        // The model moves on by one and the colour by two: car 0 gets colour 1, car 1 colour 3,
        // both wrapped at the size of their lists.
        BuiltCar car = BuildCar(n % CarCount(), (n * 2 + 1) % int(CarColors().size()), o);
        car.root->transform.SetParent(&yardRoot->transform, true);
        auto* c = car.root->AddComponent<BoxCollider>();
        c->size = {1.9f, 1.3f, 4.4f};
        c->center = {0, -0.35f, 0};
        ++n;
    }
}

// ---- the mission HUD ----

// The HUD over the driving keys (content/layouts/mission_hud.json): the instruction along the
// top, the pause key, the task timer with its paid skip, the task description that slides in,
// the crash overlay, and the steering popup, which is also the template of the first mission's
// copy (its buttons call their own panel's VehicleSettings, so they go through ClickCalls).
void BuildHud(UIManager* hud, VehicleCamera* camera) {
    GameObject* canvas = &hud->gameObject();
    // The listeners below hold this reference and test it, so a click after the manager is gone
    // does nothing.
    Ref<UIManager> ui(hud);

    DrivingHud driving = BuildDrivingHud(canvas, camera);
    hud->VehicleControlsPanel = driving.root;
    hud->vehiclesBtn = driving.vehicleKeys;  // hidden at a crash
    BuildMinimap(canvas);

    layouts::Layout file = layouts::BuildLayout("mission_hud", canvas);
    // Our own steering popup replaces the driving HUD's: it must work as a copy too.
    GameObject* settings = file.Object("ControlSettings");
    auto* steering = settings->AddComponent<VehicleSettings>();
    // The methods are found by name at the click. Renaming one in VehicleSettings means changing
    // it here as well, and the compiler will not point it out.
    for (auto [button, method] : {std::pair{"TiltBtn", "TiltClicked"}, std::pair{"ButtonsBtn", "ButtonsClicked"}}) {
        auto* call = file.Object(button)->AddComponent<ClickCalls>();
        call->target = steering;
        call->method = method;
    }
    SetUpMinimapSwitch(file.Get<Button>("MapSwitch"), file.Get<Text>("Label"));
    hud->controlSettings = settings;
    Destroy(driving.settingsPopup);
    Ref<GameObject> settingsRef(settings);
    // The key came with listeners of the driving HUD, whose popup has just been destroyed; from
    // here on it opens only the new one.
    driving.settings->onClick.RemoveAllListeners();
    driving.settings->onClick.AddListener([settingsRef] {
        if (settingsRef) settingsRef->SetActive(true);
    });

    hud->gameTotalTask_txt = file.Get<Text>("InstructionText");
    file.Get<Button>("PauseBtn")->onClick.AddListener([ui] {
        if (ui) ui->GamePause();
    });
    hud->eachTaskTimer_txt = file.Get<Text>("Time");
    file.Get<Button>("SkipBtn")->onClick.AddListener([ui] {
        if (ui) ui->SkipToContinueClick();
    });
    hud->taskTimerPanel = file.Object("TaskTimerPanel");

    GameObject* des = file.Object("TaskDescription");
    hud->msgTaskDoing = file.Get<Text>("TaskDescriptionText");
    // Slides in from off the left edge to where its file puts it (under the minimap).
    auto* slide = des->AddComponent<TweenPosition>();
    // The place from the file must be read before the panel is moved. The panel then waits 580 to
    // the left with the tween off, and enabling the tween brings it in.
    slide->to = des->transform.localPosition();
    slide->from = slide->to - Vec3(580, 0, 0);
    des->transform.SetLocalPosition(slide->from);
    slide->duration = 0.4f;
    slide->ease = Ease::OutCubic;
    slide->SetEnabled(false);
    hud->taskDesPanel = slide;
    hud->crashedImg = file.Object("CrashedImg");
    file.Finish({});

    const ResultPanels panels = BuildResultPanels(canvas);
    hud->crashPopUp = panels.crashPopUp;
    hud->pause = panels.pause;
    hud->gameOver = panels.gameOver;
    hud->levelComplete = panels.levelComplete;
}

}  // namespace

void BuildGamePlayScene() {
    sounds::PrepareMissionSounds();
    CreateSoundControllerObject();
    GameObject* yardRoot = CreateObject("Yard");

    // Each LevelContent shares ownership, so the parts outlive this function. Materials and meshes
    // are set here and the bay references in BuildBays, all before a level can wake.
    auto parts = std::make_shared<YardParts>();
    parts->ringYellow = Glow("BayRing", kBayYellow);
    parts->ringGreen = Glow("GreenRing", kRingGreen);
    parts->star = Glow("Star", {1, 0.85f, 0.15f, 1});
    parts->cone = Mat("Cone", {1, 0.42f, 0.05f, 1}, 0.4f);
    parts->coneStripe = Mat("ConeStripe", {0.95f, 0.95f, 0.95f, 1}, 0.4f);
    parts->barrier = Mat("Barrier", {0.85f, 0.1f, 0.1f, 1}, 0.3f);
    parts->crate = Mat("Crate", {0.55f, 0.38f, 0.2f, 1}, 0.1f);
    parts->pad = Glow("DeliveryPad", {0.15f, 0.85f, 0.4f, 1});
    parts->customer = Mat("Customer", {0.25f, 0.3f, 0.6f, 1});
    parts->coneMesh = ConeMesh(0.28f, 0.8f);
    // The radius of 1.9 matches the trigger in Rings, which is 3.8 wide.
    parts->ringMesh = shapes::TorusRing(1.9f, 0.14f, 32, 10);
    parts->bayRingMesh = shapes::TorusRing(3.2f, 0.12f, 40, 8);
    parts->starMesh = shapes::Star(0.7f, 0.3f, 0.18f);

    const y::YardProps props = y::LoadYardProps();
    BuildGround(yardRoot, props);
    BuildWallsAndBuildings(yardRoot);
    BuildBays(yardRoot, props, *parts);
    BuildLotCars(yardRoot);
    BuildSkidmarks();

    // Sun and sky.
    GameObject* sunObj = CreateObject("Sun");
    sunObj->transform.SetLocalRotation(EulerToQuat({48, -35, 0}));
    auto* sun = sunObj->AddComponent<Light>();
    sun->type = LightType::Directional;
    sun->intensity = 1.1f;
    sun->shadows = LightShadows::Soft;
    // These settings are global and not part of any object in the scene, so they are set anew
    // whenever it is built.
    RenderSettings::ambientIntensity = 0.7f;
    RenderSettings::fog = true;
    RenderSettings::fogStartDistance = 90;
    // The lawn's diagonal is about 328, so even its far corner is not lost entirely in the fog.
    RenderSettings::fogEndDistance = 420;

    VehicleCamera* camera = BuildChaseCamera();
    auto* skybox = camera->gameObject().AddComponent<Skybox>();

    // The star pickup's sparkle.
    GameObject* sparkle = Engine::Current().CreateTemplate("StarSparkle");
    auto* ps = sparkle->AddComponent<ParticleSystem>();
    ps->startColor = {1, 0.9f, 0.3f, 1};
    ps->shape = ParticleShape::Sphere;
    ps->startSpeed = 4;
    ps->startLifetime = 0.8f;
    ps->startSize = 0.3f;
    // One burst of 0.3 seconds at 160 a second gives about 48 sparks. The last fades after 0.3 +
    // 0.8 = 1.1 seconds, well before the object is removed at 2.
    ps->loop = false;
    ps->duration = 0.3f;
    ps->emissionRate = 160;
    ps->blend = ParticleBlend::Additive;
    sparkle->AddComponent<DestroyAfter>()->seconds = 2.0f;

    // Every car of the catalogue, each wired for the mission; the level set-up wakes the chosen one.
    GameObject* managerObj = CreateObject("LevelManager");
    auto* manager = managerObj->AddComponent<LevelManager>();
    for (int m = 1; m <= 3; ++m) {
        const y::StartPlace s = y::Start(m);
        GameObject* start = CreateObject("CarInitPos_" + std::to_string(m), managerObj);
        start->transform.SetLocalPosition(s.position + Vec3(0, kParkHeight, 0));
        start->transform.SetLocalRotation(AngleAxis(s.yaw, {0, 1, 0}));
        // Entry m - 1 is the start of mode m.
        manager->CarInitPos.emplace_back(start);
    }
    for (int i = 0; i < CarCount(); ++i) {
        CarOptions o;
        o.active = false;
        // All cars but the second share one place; they are built inactive, so they do not collide
        // there.
        const y::StartPlace at = i == 1 ? y::SecondCarSpot() : y::Start(1);
        o.position = at.position;
        o.yaw = at.yaw;
        BuiltCar car = BuildCar(i, 0, o);
        auto* pc = car.root->AddComponent<PlayerController>();
        GameObject* arrow = Shape("ArrowPointer", car.root, shapes::Arrow(1.6f, 1.0f, 0.2f),
                                  Glow("Arrow", {1, 0.75f, 0.1f, 1}), {0, 1.6f, 0}, 0, false);
        pc->arrowPointer = arrow;
        pc->starParticlesEffect = sparkle;
        // The two lists are filled together: entry i of each belongs to car i of the catalogue.
        manager->CarsList.emplace_back(car.root);
        manager->CarsBodyList.emplace_back(car.body);
    }
    manager->CarColorList = CarColors();
    manager->skyList = {
        Material::Sky("MorningSky", {0.22f, 0.45f, 0.88f, 1}, {0.78f, 0.87f, 0.96f, 1}, {0.35f, 0.36f, 0.33f, 1}),
        Material::Sky("AfternoonSky", {0.3f, 0.42f, 0.75f, 1}, {0.98f, 0.8f, 0.55f, 1}, {0.38f, 0.33f, 0.28f, 1}),
        Material::Sky("DuskSky", {0.12f, 0.12f, 0.32f, 1}, {0.92f, 0.48f, 0.38f, 1}, {0.2f, 0.18f, 0.2f, 1}),
    };
    // As many light colours as there are skies above; when one list changes length, look at the
    // other.
    manager->lightColorList = {{1, 0.97f, 0.9f, 1}, {1, 0.82f, 0.6f, 1}, {0.95f, 0.6f, 0.55f, 1}};
    manager->mainCamSkybox = skybox;
    manager->directionalLight = sun;

    // The 30 levels, asleep until chosen.
    GameObject* levels = CreateObject("Levels");
    for (int m = 1; m <= 3; ++m)
        for (int l = 1; l <= 10; ++l) {
            GameObject* obj = CreateObject(fmt::format("Level_{}_{:02}", m, l), levels);
            // The object must be asleep before LevelContent is added. Otherwise Awake could run
            // before mode, level and parts are set, find no parts and leave the level empty.
            obj->SetActive(false);
            obj->AddComponent<Level>();
            auto* content = obj->AddComponent<LevelContent>();
            content->mode = m;
            content->level = l;
            content->parts = parts;
            // The list runs through mode 1 first, so a level sits at (m - 1) * 10 + l - 1: level 3
            // of mode 2 is entry 12.
            manager->LevelList.emplace_back(obj);
        }

    // The HUD.
    GameObject* canvas = engine::kit::AddCanvas("MissionHUD", 10);
    auto* hud = canvas->AddComponent<UIManager>();
    hud->mainCam = &camera->gameObject();
    BuildHud(hud, camera);
}

}  // namespace content
