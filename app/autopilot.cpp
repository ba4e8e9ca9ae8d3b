#include "app/autopilot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "app/bonus_autoplay.h"
#include "content/levels/level_loader.h"
#include "content/levels/route_way.h"
#include "content/levels/yard.h"
#include "content/scenes/scene_registry.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/motion/path_mover.h"
#include "engine/physics/physics.h"
#include "engine/platform/platform.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/ui.h"
#include "game/core/constants.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/driving/vehicle_camera.h"
#include "game/driving/vehicle_control.h"
#include "game/driving/vehicle_settings.h"
#include "game/mission/level.h"
#include "game/mission/level_manager.h"
#include "game/mission/mission_hud.h"
#include "game/mission/player_controller.h"

using namespace game;

namespace wrenchway {

using namespace engine;

namespace {

Vec3 Flat(const Vec3& v) { return {v.x, 0, v.z}; }

// A polyline with arc lengths.
struct Path {
    std::vector<Vec3> pts;
    std::vector<float> cum;
    std::vector<float> turn;  // radians at each point; kNoTurn at the ends and beside a zero-length step
    static constexpr float kNoTurn = -1.0f;

    // The first inner point not passed over by `before` (true for a leading run of points: cum
    // only grows).
    template <class Pred>
    size_t FirstNot(Pred before) const {
        return std::max<size_t>(1, size_t(std::partition_point(cum.begin(), cum.end(), before) - cum.begin()));
    }

    void Set(std::vector<Vec3> p) {
        pts.clear();
        for (const Vec3& q : p)
            if (pts.empty() || glm::length(Flat(q - pts.back())) > 0.05f) pts.push_back(Flat(q));
        cum.assign(pts.size(), 0.0f);
        for (size_t i = 1; i < pts.size(); ++i) cum[i] = cum[i - 1] + glm::length(pts[i] - pts[i - 1]);
        // The heading change at each inner point, asked for many times a frame.
        turn.assign(pts.size(), kNoTurn);
        for (size_t i = 1; i + 1 < pts.size(); ++i) {
            Vec3 d1 = pts[i] - pts[i - 1], d2 = pts[i + 1] - pts[i];
            float l1 = glm::length(d1), l2 = glm::length(d2);
            if (l1 < 1e-3f || l2 < 1e-3f) continue;
            turn[i] = std::acos(std::clamp(glm::dot(d1 / l1, d2 / l2), -1.0f, 1.0f));
        }
    }
    float length() const { return cum.empty() ? 0.0f : cum.back(); }
    bool empty() const { return pts.size() < 2; }

    // The point `s` metres along; beyond the end it carries on in the last direction.
    Vec3 At(float s) const {
        if (pts.empty()) return {};
        if (pts.size() == 1) return pts[0];
        if (s <= 0) return pts[0];
        if (s >= length()) {
            Vec3 d = glm::normalize(pts.back() - pts[pts.size() - 2]);
            return pts.back() + d * (s - length());
        }
        size_t i = size_t(std::upper_bound(cum.begin(), cum.end(), s) - cum.begin());
        i = std::clamp<size_t>(i, 1, pts.size() - 1);
        float seg = cum[i] - cum[i - 1];
        return Lerp(pts[i - 1], pts[i], seg > 0 ? (s - cum[i - 1]) / seg : 0.0f);
    }

    // Arc length of the point nearest to p among the stretch [from, to]; also its distance.
    float Project(const Vec3& p, float from, float to, float* distance = nullptr) const {
        Vec3 q = Flat(p);
        float best = std::numeric_limits<float>::max(), bestS = from;
        for (size_t i = FirstNot([from](float c) { return c < from; }); i < pts.size(); ++i) {
            if (cum[i - 1] > to) break;  // and so are all after it
            if (cum[i] < from) continue;
            Vec3 a = pts[i - 1], ab = pts[i] - a;
            float l2 = glm::dot(ab, ab);
            float t = l2 > 0 ? std::clamp(glm::dot(q - a, ab) / l2, 0.0f, 1.0f) : 0.0f;
            float sAt = cum[i - 1] + t * (cum[i] - cum[i - 1]);
            if (sAt < from || sAt > to) {
                sAt = std::clamp(sAt, from, to);
            }
            float d = glm::length(q - At(sAt));
            if (d < best) best = d, bestS = sAt;
        }
        if (distance) *distance = best;
        return bestS;
    }

    // Heading change, in radians, within `window` metres around `s`.
    float TurnAround(float s, float window) const {
        float total = 0;
        const float half = window * 0.5f;
        for (size_t i = FirstNot([&](float c) { return c - s < -half; }); i + 1 < pts.size(); ++i) {
            if (cum[i] - s > half) break;  // and so are all after it
            if (std::fabs(cum[i] - s) > half || turn[i] == kNoTurn) continue;
            total += turn[i];
        }
        return total;
    }
};

}  // namespace

// Rounds the sharp corners of a route with arcs the car can drive (radius `r`, less where the
// straights around a corner are short), so a long car starts its turn early enough.
std::vector<Vec3> RoundCorners(const std::vector<Vec3>& route, float r) {
    // A repeated waypoint makes a zero-length segment, which has no direction: without it the
    // corner beside it is still a corner.
    std::vector<Vec3> in;
    for (const Vec3& q : route)
        if (in.empty() || glm::length(Flat(q - in.back())) > 1e-3f) in.push_back(q);
    if (in.size() < 3) return in;
    std::vector<Vec3> out{Flat(in.front())};
    for (size_t i = 1; i + 1 < in.size(); ++i) {
        Vec3 a = Flat(in[i - 1]), p = Flat(in[i]), b = Flat(in[i + 1]);
        Vec3 d1 = p - a, d2 = b - p;
        float l1 = glm::length(d1), l2 = glm::length(d2);
        if (l1 < 1e-3f || l2 < 1e-3f) continue;
        d1 /= l1, d2 /= l2;
        float turn = std::acos(std::clamp(glm::dot(d1, d2), -1.0f, 1.0f));
        if (turn < 0.35f) {  // gentle bends (weaves round cones) stay as they are
            out.push_back(p);
            continue;
        }
        float t = std::min({r * std::tan(turn * 0.5f), l1 * 0.5f, l2 * 0.5f});
        float radius = t / std::tan(turn * 0.5f);
        Vec3 start = p - d1 * t;
        float side = (d1.x * d2.z - d1.z * d2.x) > 0 ? 1.0f : -1.0f;  // which way the turn goes
        Vec3 normal = Vec3{-d1.z, 0, d1.x} * side;
        Vec3 centre = start + normal * radius;
        const int steps = std::max(3, int(turn / 0.15f));
        for (int k = 0; k <= steps; ++k) {
            float ang = turn * float(k) / float(steps);
            Vec3 from = start - centre;
            float c = std::cos(ang * side), sn = std::sin(ang * side);
            out.push_back(centre + Vec3{from.x * c - from.z * sn, 0, from.x * sn + from.z * c});
        }
    }
    out.push_back(Flat(in.back()));
    return out;
}

// ---- the driver ----

struct Autopilot::Driver {
    const content::levels::LevelData* level = nullptr;
    Ref<UIManager> hud;
    Ref<VehicleCamera> camera;
    Ref<GameObject> car;
    Ref<VehicleControl> control;
    Ref<Rigidbody> body;
    ScriptedInput* input = nullptr;
    bool keyboard = false;
    float keyAcc[3] = {0, 0, 0};  // throttle, brake, steering: what the keys still owe

    int leg = -1;
    Path path;
    float s = 0;
    double stuckSince = -1, reverseUntil = -1;
    float lastSteer = 0;
    float wheelBase = 2.7f, rearAxle = -1.3f, turnRadius = 6.0f;

    static constexpr float kCruise = 11.0f;    // m/s on straights
    static constexpr float kLateral = 3.0f;    // m/s² in corners
    static constexpr float kBrake = 3.5f;      // m/s² planned deceleration
    static constexpr float kArrive = 3.0f;     // m/s entering a bay or the pad

    void Bind() {
        hud = FindObjectOfType<UIManager>();
        camera = FindObjectOfType<VehicleCamera>();
        auto* manager = FindObjectOfType<LevelManager>();
        car = manager ? manager->PlayerCar() : nullptr;
        control = car ? car->GetComponent<VehicleControl>() : nullptr;
        body = car ? car->GetComponent<Rigidbody>() : nullptr;
        if (auto* svc = FindService<InputService>()) input = svc->scripted();
        level = content::levels::FindLevel(UIControllerState::SelectedMissionMode, UIControllerState::SelectedLevel);
        leg = -1;
        // The car's own geometry: how far apart the axles are and how tight it can turn.
        if (VehicleControl* vc = control.get(); vc && car) {
            float front = 0, back = 0;
            if (auto* fr = vc->carWheels.wheels.frontRight.get()) front = fr->transform.localPosition().z;
            if (auto* br = vc->carWheels.wheels.backRight.get()) back = br->transform.localPosition().z;
            if (front - back > 1.0f) wheelBase = front - back, rearAxle = back;
            float lock = std::max(5.0f, vc->carSetting.maxSteerAngle) * kDeg2Rad;
            turnRadius = std::max(6.0f, 1.25f * wheelBase / std::tan(lock));
        }
    }

    // Keys are all or nothing: each is held on the frames that keep its average at the amount
    // wanted (the car's steering and throttle smooth the rest).
    bool Pulse(int which, float amount) {
        keyAcc[which] += Clamp(amount, 0.0f, 1.0f);
        if (keyAcc[which] < 0.5f) return false;
        keyAcc[which] -= 1.0f;
        return true;
    }
    void Keys(float throttle, float brake, float steer, bool hold) {
        const bool gas = Pulse(0, throttle);
        const bool back = !gas && Pulse(1, brake);
        const bool turn = Pulse(2, std::fabs(steer));
        input->SetKey(Key::W, gas);
        input->SetKey(Key::S, back);
        input->SetKey(Key::D, turn && steer > 0);
        input->SetKey(Key::A, turn && steer < 0);
        input->SetKey(Key::Space, hold);
        lastSteer = steer;
    }

    void Controls(float throttle, float brake, float steer, bool hold) {
        VehicleCamera* cam = camera.get();
        if (!cam) return;
        if (keyboard && input) {
            Keys(throttle, brake, steer, hold);
            return;
        }
        cam->CarAccelForward(throttle);
        cam->CarAccelBack(brake > 0 ? -brake : 0.0f);
        cam->CarHandBrake(hold);
        lastSteer = steer;
        if (cam->v_Control == VehicleCamera::vehicleConrtrol::TiltControl && input) {
            input->SetAcceleration({steer, 0, 0});
        } else {
            // No scripted tilt (a windowed run reads the real device): steer with the buttons
            // for this run, without changing the stored choice.
            cam->v_Control = VehicleCamera::vehicleConrtrol::ButtonsControl;
            cam->CarSteer(steer);
        }
    }

    // Nearest traffic car in our way: the distance along the path to its back, or a big number.
    float TrafficAhead(const Vec3& carPos, float speed) const {
        float nearest = 1e9f;
        const float horizon = 10.0f + speed * 2.5f;
        for (GameObject* t : Engine::Current().FindGameObjectsWithTag("TrafficVehicle")) {
            auto* mover = t->GetComponent<PathMover>();
            if (!mover) continue;
            Vec3 p = Flat(t->transform.position());
            if (glm::length(p - carPos) > horizon + 8) continue;
            for (float lead : {0.0f, 1.2f}) {  // where it is, and where it will be in a moment
                Vec3 q = p;
                if (lead > 0) {
                    if (mover->paused()) continue;
                    q = p + Flat(t->transform.forward()) * mover->speed * lead;
                }
                float lateral = 0;
                float at = path.Project(q, s, s + horizon, &lateral);
                if (lateral > 3.0f || at <= s + 0.5f) continue;
                // Oncoming on the other side of the road: it stops for us, so waiting for it would
                // leave both standing.
                const Vec3 along = path.At(at + 1.0f) - path.At(at);
                if (glm::dot(Flat(t->transform.forward()), along) < -0.5f * glm::length(along)) continue;
                nearest = std::min(nearest, at - s - 4.8f);
            }
        }
        return nearest;
    }

    float TargetSpeed(const Vec3& carPos, float v) const {
        float limit = kCruise;
        // Corners ahead: the speed a corner allows, less what braking until then can shed.
        const float horizon = 10 + v * v / (2 * kBrake) + 5;
        for (float d = 0; d <= horizon; d += 2.0f) {
            float turn = path.TurnAround(s + d, 10.0f);
            if (turn < 0.05f) continue;
            float curvature = turn / 10.0f;
            float vc = std::max(kArrive, std::sqrt(kLateral / curvature));
            limit = std::min(limit, std::sqrt(vc * vc + 2 * kBrake * std::max(0.0f, d - 3.0f)));
        }
        // The end of the leg: into the bay ring or onto the pad at walking pace.
        float toEnd = path.length() - s;
        limit = std::min(limit, std::sqrt(kArrive * kArrive + 2 * kBrake * std::max(0.0f, toEnd - 2.0f)));
        // Traffic in the way: stop a couple of metres behind it.
        float gap = TrafficAhead(carPos, v);
        if (gap < 1e8f) limit = std::min(limit, std::sqrt(2 * kBrake * std::max(0.0f, gap - 2.0f)));
        return limit;
    }

    void Drive() {
        GameObject* c = car.get();
        UIManager* ui = hud.get();
        Rigidbody* rb = body.get();
        VehicleControl* vc = control.get();
        if (!c || !ui || !rb || !vc || !level) return;
        // Parked in a bay, lifted, delivered or wrecked: hands off.
        if (rb->isKinematic || ui->istasktimerStart) {
            Controls(0, 0, 0, false);
            stuckSince = -1;
            return;
        }
        const double now = Time::time();
        Vec3 pos = Flat(c->transform.position());
        Vec3 fwd = Flat(c->transform.forward());
        if (glm::length(fwd) < 1e-3f) return;
        fwd = glm::normalize(fwd);
        const float yaw = content::yard::YawOf(fwd);
        const float v = glm::dot(rb->velocity(), fwd);

        int want = std::clamp(ui->counterOfTaskDone, 0, level->tasks);
        if (want != leg) {
            leg = want;
            Vec3 arrow;
            Vec3* arrowPtr = nullptr;
            if (auto* pc = c->GetComponent<PlayerController>(); pc && pc->target) {
                arrow = pc->target->transform.position();
                arrowPtr = &arrow;
            }
            path.Set(RoundCorners(content::levels::WayFor(*level, leg, pos, yaw, arrowPtr), turnRadius));
            s = path.Project(pos, 0, 12);
        }
        if (path.empty()) {
            Controls(0, 0, 0, true);
            return;
        }
        s = path.Project(pos, s - 3, s + 25);

        // Stuck against something: back off a little, then try again.
        if (now < reverseUntil) {
            Controls(0, 1, -lastSteer, false);
            return;
        }
        float target = TargetSpeed(pos, std::max(v, 0.0f));
        if (target > 1.5f && std::fabs(v) < 0.3f) {
            if (stuckSince < 0) stuckSince = now;
            if (now - stuckSince > 6.0) {
                reverseUntil = now + 1.5;
                stuckSince = -1;
                LogInfo("autopilot: stuck near ({:.1f}, {:.1f}), backing off", pos.x, pos.z);
            }
        } else {
            stuckSince = -1;
        }

        // Pure pursuit from the rear axle.
        const float look = std::clamp(2.5f + 0.55f * std::fabs(v), 4.0f, 10.0f);
        Vec3 rear = pos + fwd * rearAxle;
        Vec3 aim = path.At(s + look) - rear;
        Vec3 right{fwd.z, 0, -fwd.x};
        float alpha = std::atan2(glm::dot(aim, right), glm::dot(aim, fwd));
        float dist = std::max(1.0f, glm::length(aim));
        float delta = std::atan(2.0f * wheelBase * std::sin(alpha) / dist) * kRad2Deg;
        const float units = std::fabs(v) * 2.7f;
        const float maxSteer = std::max(1.0f, vc->carSetting.maxSteerAngle);
        const float reduce = std::max(1.0f, Clamp(units / maxSteer, 1.0f, maxSteer));
        float steer = Clamp(delta / (maxSteer / reduce), -1.0f, 1.0f);

        // Speed.
        float throttle = 0, brake = 0;
        bool hold = false;
        float err = target - v;
        if (target < 0.3f) {
            if (v > 2.5f) brake = 1;
            else hold = true;
        } else if (err > 0) {
            throttle = Clamp(0.35f + 0.3f * err, 0.0f, 1.0f);
        } else if (err < -0.6f && v > 2.5f) {
            brake = Clamp(-err * 0.35f, 0.15f, 1.0f);
        }
        Controls(throttle, brake, steer, hold);
    }
};

// ---- the service ----

Autopilot::Autopilot(AutopilotOptions options) : options_(std::move(options)), driver_(std::make_unique<Driver>()) {
    driver_->keyboard = options_.keyboard;
}
Autopilot::~Autopilot() = default;

Autopilot& StartAutopilot(Engine& engine, int mode, int level) {
    AutopilotOptions o;
    o.missions = {{mode, level}};
    return StartAutopilot(engine, o);
}

Autopilot& StartAutopilot(Engine& engine, const AutopilotOptions& options) {
    return *engine.AddService(std::make_unique<Autopilot>(options));
}

void Autopilot::SetPhase(Phase p) {
    phase_ = p;
    phaseSince_ = Engine::Current().realtimeSinceStartup();
}

std::string Autopilot::WaitingFor() const {
    const auto [mode, level] = next_ < options_.missions.size() ? options_.missions[next_] : std::pair{0, 0};
    switch (phase_) {
        case Phase::Menu: {
            std::string what = fmt::format("the menu to start mode {} level {}", mode, level);
            if (!menu_.taps().empty()) what += fmt::format(" (last tap {} of {})", menu_.taps().back(), menu_.taps().size());
            return what;
        }
        case Phase::Loading: return "the driving scene to load";
        case Phase::Driving: return fmt::format("mode {} level {} to end", mode, level);
        case Phase::Ending: return "the result screen";
        case Phase::Leaving: return "the result screen to lead to the menu";
        case Phase::Done: return "nothing";
    }
    return "nothing";
}

// No progress within the phase's bound: the report says what was awaited, the run ends.
void Autopilot::Stuck(const std::string& waitingFor) {
    LogError("autopilot: stuck: waiting for {}", waitingFor);
    waitingFor_ = waitingFor;
    next_ = options_.missions.size();
    SetPhase(Phase::Done);
    if (options_.quitWhenDone) Engine::Current().Quit("stuck");
}

void Autopilot::OnSceneLoaded() {
    framesInScene_ = 0;
    const std::string& scene = Engine::Current().activeScene().name;
    if (scene == content::kMainMenuScene && phase_ == Phase::Leaving) SetPhase(Phase::Menu);
    if (scene == content::kGamePlayScene && (phase_ == Phase::Loading || phase_ == Phase::Menu)) {
        SetPhase(Phase::Driving);
        missionStart_ = Engine::Current().realtimeSinceStartup();
        driver_->Bind();
        starsAtStart_ = -1;
    }
}

void Autopilot::Prepare(int mode, int level) {
    // What the menu does before a mission: the selection, the mode's first unlock (the level
    // picker writes it when it first shows a mode), the attempt's stars.
    UIControllerState::SelectedMissionMode = mode;
    UIControllerState::SelectedLevel = level;
    const std::string unlock = PrefKeys::MissionMode(mode);
    if (!Prefs::HasKey(unlock)) Prefs::SetInt(unlock, 1);
    UIControllerState::LevelStar = 1;
    Prefs::SetInt(PrefKeys::IsPlayerDieOnce, 0);
    Time::SetTimeScale(1);
    LogInfo("autopilot: mode {} level {}", mode, level);
    SceneManager::LoadScene(content::kGamePlayScene);
    SetPhase(Phase::Loading);
}

void Autopilot::Finish(const std::string& outcome) {
    MissionResult r;
    r.mode = UIControllerState::SelectedMissionMode;
    r.level = UIControllerState::SelectedLevel;
    r.outcome = outcome;
    r.rings = UIManagerState::RingCrossingCounter;
    int starsLeft = int(Engine::Current().FindGameObjectsWithTag("Star").size());
    r.stars = std::max(0, starsAtStart_ - starsLeft);
    if (UIManager* hud = driver_->hud.get())
        r.tasks = driver_->level ? std::clamp(hud->counterOfTaskDone, 0, driver_->level->tasks) : hud->counterOfTaskDone;
    r.simulated_seconds = Engine::Current().realtimeSinceStartup() - missionStart_;
    r.cash_after = Constants::GetTotalCash();
    r.peak_rss_mb = Platform::PeakMemoryMb();
    LogInfo("autopilot: mode {} level {} {} (rings {}, stars {}, tasks {}, {:.1f} s)", r.mode, r.level, r.outcome,
            r.rings, r.stars, r.tasks, r.simulated_seconds);
    results_.push_back(r);
    ++next_;
    if (options_.attract && next_ >= options_.missions.size()) options_.missions.push_back(options_.missions.back());
    if (next_ < options_.missions.size()) {
        Time::SetTimeScale(1);
        if (options_.throughMenu) {
            // As a player leaves: through the result screen (or the pause panel after a timeout).
            SetPhase(Phase::Leaving);
            leaveTapped_ = LeaveThroughResultScreen();
            return;
        }
        SceneManager::LoadScene(content::kMainMenuScene);
        SetPhase(Phase::Menu);
    } else {
        SetPhase(Phase::Done);
        if (options_.quitWhenDone) Engine::Current().Quit("autoplay");
    }
}

void Autopilot::OnInput() {
    ++framesInScene_;
    Engine& e = Engine::Current();
    const std::string& scene = e.activeScene().name;
    if (phase_ != Phase::Done) {
        const double bound = options_.stuckSeconds + (phase_ == Phase::Driving ? options_.missionTimeout : 0.0);
        if (e.realtimeSinceStartup() - phaseSince_ > bound) {
            if (phase_ == Phase::Menu) {
                MissionResult r;
                std::tie(r.mode, r.level) = options_.missions[std::min(next_, options_.missions.size() - 1)];
                r.outcome = "menu_stuck";
                r.cash_after = Constants::GetTotalCash();
                results_.push_back(r);
            }
            Stuck(WaitingFor());
            return;
        }
    }
    switch (phase_) {
        case Phase::Menu:
            if (next_ >= options_.missions.size()) {
                SetPhase(Phase::Done);
                return;
            }
            if (scene == content::kGamePlayScene) {  // started straight in the driving scene
                OnSceneLoaded();
                return;
            }
            if (scene == content::kMainMenuScene && framesInScene_ > 2) {
                if (options_.throughMenu && !(options_.attract && next_ == 0))
                    StepMenu();
                else
                    Prepare(options_.missions[next_].first, options_.missions[next_].second);
            }
            return;
        case Phase::Leaving:
            // The button shows the loading overlay and loads the menu 2 s later; the phase's
            // bound catches a screen that never leads there.
            if (!leaveTapped_ && scene == content::kGamePlayScene) leaveTapped_ = LeaveThroughResultScreen();
            return;
        case Phase::Loading:
            return;
        case Phase::Driving: {
            UIManager* hud = driver_->hud.get();
            if (!hud) {
                driver_->Bind();
                return;
            }
            if (starsAtStart_ < 0 && framesInScene_ > 1)
                starsAtStart_ = int(e.FindGameObjectsWithTag("Star").size());
            if (hud->levelComplete && hud->levelComplete->activeSelf()) {
                pendingOutcome_ = "complete";
            } else if (hud->gameOver && hud->gameOver->activeSelf()) {
                pendingOutcome_ = "game_over";
            } else if (hud->crashPopUp && hud->crashPopUp->activeSelf()) {
                // Give up, as the popup's back button does.
                Button* back = nullptr;
                for (Button* b : hud->crashPopUp->GetComponentsInChildren<Button>())
                    if (b->gameObject().name == "BackBtn") back = b;
                if (back && back->onClick.Count() > 0)
                    UIEventSystem::Click(*back);
                else
                    hud->GameOver();
                return;
            } else if (e.realtimeSinceStartup() - missionStart_ > options_.missionTimeout) {
                pendingOutcome_ = "timeout";
            } else {
                CloseSteeringPopup();
                // Nobody drives a paused game (and Space would press the pause panel's button).
                if (Time::timeScale() == 0) {
                    driver_->Controls(0, 0, 0, false);
                    return;
                }
                driver_->Drive();
                return;
            }
            driver_->Controls(0, 0, 0, false);
            SetPhase(Phase::Ending);
            endingFrames_ = 0;
            endingSince_ = e.realtimeSinceStartup();
            return;
        }
        case Phase::Ending:
            // A couple of frames for the result screen to pay out before the balance is read; in
            // attract mode it stays up long enough to be seen.
            if (++endingFrames_ == 2 && driver_->hud && driver_->hud->levelComplete)
                TakeLuckyBonus(*driver_->hud->levelComplete);
            if (endingFrames_ >= 3 && (!options_.attract || e.realtimeSinceStartup() - endingSince_ >= options_.resultSeconds))
                Finish(pendingOutcome_);
            return;
        case Phase::Done:
            return;
    }
}

// The real menu, tapped through like a player: the mission starts when the loading screen runs.
void Autopilot::StepMenu() {
    if (framesInScene_ == 3) {
        menu_.Restart();
        const MenuChoice c = MenuAutoplay::NextChoice(int(next_));
        options_.missions[next_] = {c.mode, c.level};
        LogInfo("autopilot: through the menu to mode {} level {}", c.mode, c.level);
    }
    const auto [mode, level] = options_.missions[next_];
    switch (menu_.Step(Engine::Current(), {mode, level})) {
        case MenuAutoplay::Result::Started:
            Time::SetTimeScale(1);
            SetPhase(Phase::Loading);
            return;
        case MenuAutoplay::Result::Stuck: {
            MissionResult r;
            r.mode = mode;
            r.level = level;
            r.outcome = "menu_stuck";
            r.cash_after = Constants::GetTotalCash();
            results_.push_back(r);
            Stuck(fmt::format("the menu to start mode {} level {}: {}", mode, level, menu_.stuckReason()));
            return;
        }
        case MenuAutoplay::Result::Working:
            return;
    }
}

// The first mission's steering popup waits for a choice: make the stored one, as a player would
// who keeps it, so the popup does not sit over the drive.
void Autopilot::CloseSteeringPopup() {
    const char* choice = nullptr;  // read from the stored choice once a popup is up (every frame asks)
    for (VehicleSettings* popup : Engine::Current().FindObjectsOfType<VehicleSettings>()) {
        if (!popup->gameObject().activeInHierarchy()) continue;
        if (!choice) choice = Constants::GetVehicleControl() == "tilt" ? "TiltBtn" : "ButtonsBtn";
        for (Button* b : popup->gameObject().GetComponentsInChildren<Button>())
            if (b->gameObject().name == choice && UIEventSystem::Click(*b)) {
                LogInfo("autopilot: closed the steering popup ({})", choice);
                break;
            }
    }
}

// Next on the level-complete screen, Home on the game-over screen, as a player leaves them; with
// neither (a timeout) the pause button, then Home on the pause panel. True once the way out was
// pressed; false while it is not there or not wired yet.
bool Autopilot::LeaveThroughResultScreen() {
    UIManager* hud = driver_->hud.get();
    if (!hud) return false;
    GameObject* panel = nullptr;
    const char* name = nullptr;
    if (hud->levelComplete && hud->levelComplete->activeInHierarchy()) {
        panel = hud->levelComplete.get();
        name = "NextBtn";
    } else if (hud->gameOver && hud->gameOver->activeInHierarchy()) {
        panel = hud->gameOver.get();
        name = "HomeBtn";
    } else if (hud->pause && hud->pause->activeInHierarchy()) {
        panel = hud->pause.get();
        name = "HomeBtn";
    } else if (GameObject* pause = Engine::Current().Find("PauseBtn")) {
        if (auto* b = pause->GetComponent<Button>()) UIEventSystem::Click(*b);
        return false;
    }
    if (!panel) return false;
    for (Button* b : panel->GetComponentsInChildren<Button>())
        if (b->gameObject().name == name && b->onClick.Count() > 0 && UIEventSystem::Click(*b)) {
            LogInfo("autopilot: leaving through {}", name);
            return true;
        }
    return false;
}

nlohmann::json Autopilot::Report() const {
    nlohmann::json list = nlohmann::json::array();
    for (const MissionResult& r : results_)
        list.push_back({{"mode", r.mode},
                        {"level", r.level},
                        {"outcome", r.outcome},
                        {"rings", r.rings},
                        {"stars", r.stars},
                        {"tasks", r.tasks},
                        {"simulated_seconds", r.simulated_seconds},
                        {"cash_after", r.cash_after},
                        {"peak_rss_mb", r.peak_rss_mb}});
    nlohmann::json report{{"missions", list}};
    if (stuck()) report["waiting_for"] = waitingFor_;
    return report;
}

}  // namespace wrenchway
