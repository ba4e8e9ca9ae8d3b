/*
 * Each frame works out the current leg, asks wayFor for a route when the leg changes, and lays the
 * chevrons along it. The points are flattened and cum_ holds their running length, so Nearest
 * turns a place into an arc length and At turns an arc length back into a place and heading.
 * progress_ links the frames: within a leg it only grows, and the chevrons sit at fixed distances
 * beyond it.
 */
#include "game/mission/route_guide.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "game/mission/level.h"
#include "game/mission/level_manager.h"
#include "game/mission/player_controller.h"

using namespace engine;

namespace game {

namespace {
Vec3 Flat(const Vec3& v) { return {v.x, 0, v.z}; }
}  // namespace

// An active delivery pad wins over the task number. With 3 tasks, legs 0 to 2 are bays and 3 is
// the delivery; any other task number gives -1.
int RouteGuide::CurrentLeg() const {
    auto* manager = FindObjectOfType<LevelManager>();
    Level* level = manager ? manager->currlevel.get() : nullptr;
    if (!level) return -1;
    if (GameObject* pad = level->FinalDestinationPanel.get(); pad && pad->activeSelf()) return level->TotalNoTask;
    const int task = level->localActiveTaskNo;
    return task >= 0 && task < level->TotalNoTask ? task : -1;
}

void RouteGuide::Hide() {
    for (auto& m : marks)
        if (GameObject* o = m.get(); o && o->activeSelf()) o->SetActive(false);
}

// Projects `p` onto each stretch and keeps the closest. For points (0,0,0), (0,0,10), (10,0,10)
// and p = (4,0,9), the first stretch is 4 m away and the second 1 m at t = 0.4, so the result is
// 10 + 0.4 * 10 = 14.
float RouteGuide::Nearest(const Vec3& p, float from) const {
    float best = 1e30f, bestS = 0;
    if (way_.size() < 2) return bestS;
    // Arc lengths only grow: the stretches that end before `from` are a leading run, passed over at once.
    const size_t first = size_t(std::partition_point(cum_.begin() + 1, cum_.end(), [from](float c) { return c < from; }) -
                                cum_.begin()) - 1;
    for (size_t i = first; i + 1 < way_.size(); ++i) {
        if (cum_[i + 1] < from) continue;
        const Vec3 a = way_[i], ab = way_[i + 1] - a;
        const float len2 = glm::dot(ab, ab);
        const float t = len2 > 0 ? std::clamp(glm::dot(Flat(p) - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
        const float d = glm::length(Flat(p) - (a + ab * t));
        if (d < best) best = d, bestS = cum_[i] + t * (cum_[i + 1] - cum_[i]);
    }
    return bestS;
}

// Needs at least two points, which callers check first. The search only moves forward, and an `s`
// past the end gives the last point.
Vec3 RouteGuide::At(float s, Vec3* direction, size_t* segment) const {
    size_t i = segment ? *segment : 0;
    while (i + 2 < way_.size() && cum_[i + 1] < s) ++i;
    if (segment) *segment = i;
    const Vec3 a = way_[i], b = way_[i + 1];
    const float len = cum_[i + 1] - cum_[i];
    if (direction) *direction = len > 0 ? (b - a) / len : Vec3(0, 0, 1);
    return len > 0 ? a + (b - a) * std::clamp((s - cum_[i]) / len, 0.0f, 1.0f) : a;
}

bool RouteGuide::PoseBefore(const Vec3& p, float back, Vec3& pos, float& yaw) const {
    if (way_.size() < 2) return false;
    Vec3 dir;
    pos = At(std::max(0.0f, Nearest(p, 0) - back), &dir);
    yaw = std::atan2(dir.x, dir.z) * kRad2Deg;
    return true;
}

void RouteGuide::LateUpdate() {
    auto* player = FindObjectOfType<PlayerController>();
    Rigidbody* body = player ? player->GetComponent<Rigidbody>() : nullptr;
    const int leg = CurrentLeg();
    if (!player || leg < 0 || !wayFor) {
        // Forgetting the leg makes the route be asked for afresh, from the car's place at that
        // time.
        leg_ = -1;
        Hide();
        return;
    }
    const Transform& car = player->transform();
    if (leg != leg_) {
        const Vec3 f = car.forward();
        way_ = wayFor(leg, car.position(), std::atan2(f.x, f.z) * kRad2Deg);
        // Must come before the lengths are summed, so that they are measured on the ground plane
        // like the distances in Nearest.
        for (Vec3& v : way_) v = Flat(v);
        cum_.assign(way_.size(), 0.0f);
        for (size_t i = 1; i < way_.size(); ++i) cum_[i] = cum_[i - 1] + glm::length(way_[i] - way_[i - 1]);
        leg_ = leg;
        progress_ = 0;
    }
    // Parked in a bay or on the pad: the target is reached.
    if (way_.size() < 2 || (body && body->isKinematic)) {
        Hide();
        return;
    }
    // At progress 40 the search starts from 25; a nearest point at 38 still leaves progress at 40.
    progress_ = std::max(progress_, Nearest(car.position(), progress_ - 15.0f));
    const float end = cum_.back(), reach = lead + spacing * float(marks.size());
    // Chevrons further along start looking for their stretch where the one before found its own;
    // one on the same stretch under the same parent as the one before takes that one's turn, which
    // is what setting the same heading again would give.
    size_t segment = 0;
    const Transform* turned = nullptr;  // the last chevron turned, and its stretch
    size_t turnedSegment = 0;
    for (size_t k = 0; k < marks.size(); ++k) {
        GameObject* mark = marks[k].get();
        if (!mark) continue;
        const float s = progress_ + lead + spacing * float(k);
        // The last metre stays empty. With end 50, progress 30 and the default spacing, chevrons
        // stand at 34, 38.5, 43 and 47.5; the next, at 52, is hidden.
        if (s > end - 1.0f) {
            if (mark->activeSelf()) mark->SetActive(false);
            continue;
        }
        Vec3 dir;
        // The previous stretch is a valid start only while `s` grows from chevron to chevron;
        // negative spacing searches from the beginning.
        size_t at = spacing >= 0 ? segment : 0;
        const Vec3 p = At(s, &dir, &at);
        segment = at;
        mark->transform.SetPosition(p + Vec3(0, lift, 0));
        if (turned && turnedSegment == at && turned->parent() == mark->transform.parent()) {
            mark->transform.SetLocalRotation(turned->localRotation());
        } else {
            mark->transform.SetRotation(AngleAxis(std::atan2(dir.x, dir.z) * kRad2Deg, {0, 1, 0}));
        }
        turned = &mark->transform;
        turnedSegment = at;
        if (auto* r = mark->GetComponent<MeshRenderer>())
            if (MaterialPtr m = r->sharedMaterial()) m->color.a = 0.85f * (1.0f - (s - progress_) / reach);
        if (!mark->activeSelf()) mark->SetActive(true);
    }
}

void RouteGuide::RemapRefs(const CloneMap& map) {
    for (auto& m : marks) map.Remap(m);
}

}  // namespace game
