#pragma once
// The running world: scenes, the frame loop, time, scheduling and lookups.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object.h"

namespace engine {

// A server that joins the frame at fixed points (physics, input, audio, rendering, tweens).
class EngineService {
public:
    virtual ~EngineService() = default;
    virtual void OnInput() {}                    // 1. start of the frame
    virtual void OnFixedStep(float /*dt*/) {}    // 2. after every FixedUpdate pass
    virtual void OnAnimate(float /*dt*/) {}      // 3. after Update, invokes and coroutines
    virtual void OnLateFrame() {}                // 3. after LateUpdate
    virtual void OnRender() {}                   // 4.
    virtual void OnObjectDestroyed(GameObject&) {}
    virtual void OnSceneLoaded() {}
};

struct SceneInfo {
    std::string name;
    int buildIndex = -1;
};

using SceneBuilder = std::function<void()>;

struct EngineOptions {
    bool virtualClock = true;           // fixed frame time, real-time waits included
    double frameTime = 1.0 / 60.0;      // virtual clock step
    uint32_t randomSeed = 12345;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // Scenes are registered in build order; index = registration order.
    void RegisterScene(const std::string& name, SceneBuilder builder);
    int SceneIndex(const std::string& name) const;
    void LoadScene(const std::string& name);  // at the end of the frame
    void LoadScene(int buildIndex);
    void LoadSceneNow(const std::string& name);  // for start-up and tests
    const SceneInfo& activeScene() const { return active_; }
    const std::vector<std::string>& loadedSceneNames() const { return loadedNames_; }

    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    // A template is never updated nor found; Instantiate copies it.
    GameObject* CreateTemplate(const std::string& name, GameObject* parent = nullptr);
    GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr,
                            bool keepWorldPosition = false);
    void Destroy(GameObject* obj, float delay = 0.0f);
    void Destroy(Component* c);
    void MarkPersistent(GameObject* obj);

    // The type lists hold only components that are a T, so their entries are cast without asking again.
    template <class T>
    T* FindObjectOfType() const {
        for (Component* c : OfType<T>())
            if (Findable(*c)) return static_cast<T*>(c);
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (Component* c : OfType<T>())
            if (Findable(*c)) out.push_back(static_cast<T*>(c));
        return out;
    }
    // Calls `f` on every findable T straight from the engine's list, with no copy of it; `f` must
    // not create or destroy components. An `f` that returns bool stops the walk by returning true,
    // and the call says whether one did.
    template <class T, class F>
    bool ForEachObjectOfType(F&& f) const {
        for (Component* c : OfType<T>()) {
            if (!Findable(*c)) continue;
            T* t = static_cast<T*>(c);
            if constexpr (std::is_same_v<decltype(f(t)), bool>) {
                if (f(t)) return true;
            } else {
                f(t);
            }
        }
        return false;
    }
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    GameObject* Find(std::string_view name) const;  // active objects only
    std::vector<GameObject*> AllObjects() const;    // live, non-template objects

    // Frames.
    void Frame();  // one frame in the order of the frame diagram
    void Quit(const std::string& reason = "quit") { quitRequested_ = true, quitReason_ = reason; }
    bool quitRequested() const { return quitRequested_; }
    const std::string& quitReason() const { return quitReason_; }

    // Time.
    float deltaTime() const { return inFixed_ ? fixedDeltaTime : float(dt_ * timeScale_); }
    float unscaledDeltaTime() const { return float(dt_); }
    double time() const { return scaledTime_; }
    double unscaledTime() const { return realTime_; }
    double realtimeSinceStartup() const { return realTime_; }
    double timeSinceLevelLoad() const { return scaledTime_ - levelLoadTime_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
    uint64_t frameCount() const { return frameCount_; }
    const float fixedDeltaTime = 0.02f;
    bool virtualClock() const { return options_.virtualClock; }
    void SetFrameTime(double seconds) { options_.frameTime = seconds; }

    std::mt19937& rng() { return rng_; }

    // Services.
    template <class T>
    T* AddService(std::unique_ptr<T> s) {
        T* raw = s.get();
        services_.push_back(std::move(s));
        return raw;
    }
    // The first installed service that is a T; looked for again only after a service is added.
    template <class T>
    T* FindService() const {
        const size_t i = TypeSlotOf<T>();
        if (i >= serviceCache_.size()) serviceCache_.resize(i + 1);
        ServiceSlot& slot = serviceCache_[i];
        if (slot.seen != services_.size()) {
            slot.found = nullptr;
            for (auto& s : services_)
                if (auto* t = dynamic_cast<T*>(s.get())) {
                    slot.found = t;
                    break;
                }
            slot.seen = services_.size();
        }
        return static_cast<T*>(slot.found);
    }

    // Scheduling used by Component.
    void ScheduleInvoke(Component* c, std::string_view method, float delay);
    bool IsInvoking(const Component* c, std::string_view method) const;
    void CancelInvokes(const Component* c, std::string_view method = {});
    void StartRoutine(Component* owner, Routine routine);
    void StopRoutines(const Component* owner);
    size_t routineCount() const { return routines_.size(); }

    // Runs a component callback; an exception is logged with the component's name and the frame goes on.
    template <class F>
    void Guard(Component& c, const char* what, F&& f);

    // Lifecycle plumbing for GameObject/Component.
    void OnAttached(Component* c);
    void OnActivated(GameObject& obj);
    void OnDeactivated(GameObject& obj);
    void EnableComponent(Component& c);
    void DisableComponent(Component& c);

private:
    struct Invocation {
        Ref<Component> target;
        std::string method;
        double due;
        uint64_t seq;
    };
    struct RoutineSlot {
        Ref<Component> owner;
        Routine routine;
        uint64_t suspendedFrame;
    };
    struct DelayedDestroy {
        Ref<GameObject> obj;
        double due;
    };

    // The components of type T in the lists' order, kept until a component is added, merged or
    // removed: services look up cameras and canvases every frame.
    struct TypeSlot {
        uint64_t version = ~0ull;
        std::vector<Component*> items;
    };
    static size_t NewTypeSlot();
    template <class T>
    static size_t TypeSlotOf() {
        static const size_t slot = NewTypeSlot();
        return slot;
    }
    template <class T>
    const std::vector<Component*>& OfType() const {
        const size_t i = TypeSlotOf<T>();
        if (i >= typeCache_.size()) typeCache_.resize(i + 1);
        TypeSlot& slot = typeCache_[i];
        if (slot.version != listVersion_) {
            slot.items.clear();
            for (const auto* list : {&live_, &pending_})
                for (Component* c : *list)
                    if (As<T>(c)) slot.items.push_back(c);
            slot.version = listVersion_;
        }
        return slot.items;
    }
    bool Findable(const Component& c) const {
        return !c.destroyed() && !c.owner_->template_ && c.owner_->activeInHierarchy_;
    }
    void MergePending();
    template <class Pred>
    void EraseLive(Pred pred);
    void RunPhase(int phase, const char* what, void (Component::*call)());
    void RunStarts();
    void RunFixedSteps();
    void RunInvokes();
    void RunRoutines();
    void Resume(RoutineSlot& slot);
    void FlushDestroys();
    void DestroyNow(GameObject* obj);
    void UnloadSceneObjects();
    void BuildScene(int index);
    void AwakeTree(GameObject& obj);
    GameObject* CopyTree(const GameObject& src, GameObject* parent, CloneMap& map, bool asTemplate);
    void Register(std::unique_ptr<GameObject> obj, GameObject* parent, bool asTemplate);
    void AdvanceClock();

    EngineOptions options_;
    std::vector<std::pair<std::string, SceneBuilder>> scenes_;
    SceneInfo active_;
    int sceneHandle_ = 1;
    std::vector<std::string> loadedNames_;
    int pendingLoad_ = -1;
    bool building_ = false;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> live_;     // sorted by execution order
    std::vector<Component*> phase_[3]; // the part of live_ whose class overrides FixedUpdate, Update, LateUpdate
    std::vector<Component*> pending_;  // attached since the last merge
    std::vector<Component*> toStart_;  // merged but not yet started
    bool startsMayBeReady_ = false;    // something was added, woken, enabled or activated since the last look
    uint64_t listVersion_ = 0;         // bumped whenever live_ or pending_ change
    bool componentsDestroyed_ = false; // Destroy(Component*) since the last flush
    mutable std::vector<TypeSlot> typeCache_;  // by TypeSlotOf<T>()
    struct ServiceSlot {
        size_t seen = ~size_t(0);  // services_.size() when looked for
        void* found = nullptr;     // the T*
    };
    mutable std::vector<ServiceSlot> serviceCache_;  // by TypeSlotOf<T>()
    // The live objects with one tag, in creation order, kept until a tag is assigned or an object
    // is registered, destroyed, activated or deactivated: the minimap and the autopilot ask every frame.
    struct TagSlot {
        std::string tag;
        uint64_t tags = ~0ull, objects = ~0ull;
        std::vector<GameObject*> items;
    };
    const std::vector<GameObject*>& Tagged(std::string_view tag) const;
    uint64_t objectsVersion_ = 0;  // bumped whenever the set of findable objects may change
    mutable std::vector<TagSlot> tagCache_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<Invocation> invokes_;
    uint64_t invokeSeq_ = 0;
    std::vector<RoutineSlot> routines_;
    std::vector<RoutineSlot> newRoutines_;
    bool runningRoutines_ = false;
    std::vector<std::unique_ptr<EngineService>> services_;

    double dt_ = 0;
    double scaledTime_ = 0, realTime_ = 0, levelLoadTime_ = 0, fixedAccumulator_ = 0;
    float timeScale_ = 1.0f;
    bool inFixed_ = false;
    uint64_t frameCount_ = 0;
    std::chrono::steady_clock::time_point lastClock_;
    bool quitRequested_ = false;
    std::string quitReason_;
    std::mt19937 rng_;
};

template <class F>
void Engine::Guard(Component& c, const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        LogError("{}.{} failed: {}", c.TypeName(), what, e.what());
    } catch (...) {
        LogError("{}.{} failed with an unknown error", c.TypeName(), what);
    }
}

// The game's vocabulary over the current engine.
namespace Time {
inline float deltaTime() { return Engine::Current().deltaTime(); }
inline float unscaledDeltaTime() { return Engine::Current().unscaledDeltaTime(); }
inline float fixedDeltaTime() { return Engine::Current().fixedDeltaTime; }
inline double time() { return Engine::Current().time(); }
inline double realtimeSinceStartup() { return Engine::Current().realtimeSinceStartup(); }
inline double timeSinceLevelLoad() { return Engine::Current().timeSinceLevelLoad(); }
inline float timeScale() { return Engine::Current().timeScale(); }
inline void SetTimeScale(float s) { Engine::Current().SetTimeScale(s); }
inline uint64_t frameCount() { return Engine::Current().frameCount(); }
}  // namespace Time

namespace SceneManager {
inline void LoadScene(const std::string& name) { Engine::Current().LoadScene(name); }
inline void LoadScene(int index) { Engine::Current().LoadScene(index); }
inline const SceneInfo& GetActiveScene() { return Engine::Current().activeScene(); }
}  // namespace SceneManager

namespace Random {
// Whole number in [min, max); returns min when max <= min.
int Range(int min, int max);
// Float in [min, max].
float Range(float min, float max);
float value();
void Seed(uint32_t seed);
}  // namespace Random

inline GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr) {
    return Engine::Current().CreateObject(name, parent);
}
inline GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr, bool keepWorld = false) {
    return Engine::Current().Instantiate(original, parent, keepWorld);
}
inline void Destroy(GameObject* obj, float delay = 0.0f) { Engine::Current().Destroy(obj, delay); }
inline void Destroy(Component* c) { Engine::Current().Destroy(c); }
inline void MarkPersistent(GameObject* obj) { Engine::Current().MarkPersistent(obj); }
template <class T> T* FindObjectOfType() { return Engine::Current().FindObjectOfType<T>(); }
// The running engine's service of type T; null when no engine runs or none was installed.
template <class T> T* FindService() { return Engine::HasCurrent() ? Engine::Current().FindService<T>() : nullptr; }
// Services are installed once, at start-up, in one place (never on first use); code that finds
// one missing says so, once per service and user, and goes on without it.
void LogMissingService(const char* service, const char* user);
template <class T> std::vector<T*> FindObjectsOfType() { return Engine::Current().FindObjectsOfType<T>(); }
inline GameObject* FindWithTag(std::string_view tag) { return Engine::Current().FindWithTag(tag); }

}  // namespace engine
