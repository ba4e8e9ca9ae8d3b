/*
 * Places the map markers once a frame in LateUpdate, after the frame's ordinary updates have run.
 * World x and z are scaled onto the picture's rectangle for the player, the target and the
 * traffic. While the stored switch is off, the frame is hidden and the rest of the work is
 * skipped.
 */
#include "game/mission/minimap.h"

#include <algorithm>
#include <cmath>

#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/core/pref_keys.h"
#include "game/mission/player_controller.h"

using namespace engine;

namespace game {

// The stored value is inverted, with 0 meaning shown, so a player who has never touched the switch
// gets the map.
bool Minimap::Shown() { return Prefs::GetInt(PrefKeys::Minimap, 0) == 0; }
void Minimap::SetShown(bool on) { Prefs::SetInt(PrefKeys::Minimap, on ? 0 : 1); }

Vec2 Minimap::OnMap(const Vec3& world) const {
    const RectTransform* m = map.get();
    return m ? OnMap(world, m->rect().size()) : Vec2(0, 0);
}

Vec2 Minimap::OnMap(const Vec3& world, Vec2 size) const {
    // Points beyond the covered area stick to the picture's edge; the y of worldMin and worldMax
    // holds world z. With the default bounds x = 47.5 gives u = 0.75, a quarter of the width right
    // of the centre.
    const float u = std::clamp((world.x - worldMin.x) / (worldMax.x - worldMin.x), 0.0f, 1.0f);
    const float v = std::clamp((world.z - worldMin.y) / (worldMax.y - worldMin.y), 0.0f, 1.0f);
    return {(u - 0.5f) * size.x, (v - 0.5f) * size.y};
}

namespace {
void Place(RectTransform* marker, Vec2 at, bool show) {
    if (!marker) return;
    if (marker->gameObject().activeSelf() != show) marker->gameObject().SetActive(show);
    if (show) marker->transform().SetLocalPosition({at.x, at.y, 0});
}
}  // namespace

void Minimap::LateUpdate() {
    const bool shown = Shown();
    if (GameObject* f = frame.get(); f && f->activeSelf() != shown) f->SetActive(shown);
    if (!shown) return;

    // The picture's size is worked out from the canvas down: once per frame, not once per marker.
    const Vec2 size = map.get() ? map->rect().size() : Vec2(0);
    auto* car = FindObjectOfType<PlayerController>();
    if (RectTransform* p = player.get()) {
        Place(p, car ? OnMap(car->transform().position(), size) : Vec2(0), car != nullptr);
        if (car) {
            // A car facing east (+x) gives 90 degrees, negated to -90: a quarter turn clockwise
            // from north.
            const Vec3 f = car->transform().forward();
            // The marker points up at heading north (+z); interface rotations turn anticlockwise.
            p->transform().SetLocalRotation(AngleAxis(-std::atan2(f.x, f.z) * kRad2Deg, {0, 0, 1}));
        }
    }
    GameObject* goal = car ? car->target.get() : nullptr;
    const bool hasGoal = goal && goal->activeInHierarchy();
    Place(target.get(), hasGoal ? OnMap(goal->transform.position(), size) : Vec2(0), hasGoal);

    const std::vector<GameObject*> cars = Engine::Current().FindGameObjectsWithTag("TrafficVehicle");
    for (size_t i = 0; i < traffic.size(); ++i) {
        // Markers beyond the number of cars are hidden, and cars beyond the number of markers are
        // not drawn.
        const bool on = i < cars.size();
        Place(traffic[i].get(), on ? OnMap(cars[i]->transform.position(), size) : Vec2(0), on);
    }
}

void Minimap::RemapRefs(const CloneMap& m) {
    m.Remap(frame);
    m.Remap(map);
    m.Remap(player);
    m.Remap(target);
    for (auto& t : traffic) m.Remap(t);
}

}  // namespace game
