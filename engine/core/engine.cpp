/*
 * Runs the game loop and owns the scenes, objects, components, timed calls and coroutines. New
 * components wait in pending_, are merged into live_ and the per-phase lists in execution order,
 * and receive Start before their first phase callback. Frame advances the clock, runs the phases,
 * invocations, routines and services, and only then frees destroyed objects and switches scenes.
 * The awoken_, enabledState_ and started_ flags record which callbacks a component has had, and
 * are set before the callback runs so that nested calls do not repeat it.
 */
#include "engine/core/engine.h"

#include <algorithm>

#include "engine/core/log.h"

namespace engine {

namespace {
Engine* g_current = nullptr;
}

double ScaledTimeNow() { return Engine::Current().time(); }
double RealTimeNow() { return Engine::Current().realtimeSinceStartup(); }

Engine::Engine(EngineOptions options) : options_(options), rng_(options.randomSeed) {
    g_current = this;
    lastClock_ = std::chrono::steady_clock::now();
}

Engine::~Engine() {
    // Tear down objects while the engine is still current: OnDestroy may look things up.
    for (auto& o : objects_) o->destroyQueued_ = false;
    // Nothing starts any more: dropping the waiting list here spares each object's destroy a search of it.
    toStart_.clear();
    // The search restarts after each tree, since DestroyNow removes entries from objects_ and
    // callbacks may change it too. Services are cleared only afterwards because DestroyNow still
    // notifies them.
    while (!objects_.empty()) {
        GameObject* root = nullptr;
        for (auto& o : objects_)
            if (!o->transform.parent_) {
                root = o.get();
                break;
            }
        if (!root) root = objects_.back().get();
        DestroyNow(root);
    }
    routines_.clear();
    newRoutines_.clear();
    services_.clear();
    // An engine constructed later may have become the current one; leave that pointer alone.
    if (g_current == this) g_current = nullptr;
}

// Throws when no engine exists, so callers that may run without one ask HasCurrent first.
Engine& Engine::Current() {
    if (!g_current) throw std::logic_error("no engine is running");
    return *g_current;
}
bool Engine::HasCurrent() { return g_current != nullptr; }

// ---- scenes ----

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_.emplace_back(name, std::move(builder));
}

int Engine::SceneIndex(const std::string& name) const {
    for (size_t i = 0; i < scenes_.size(); ++i)
        if (scenes_[i].first == name) return static_cast<int>(i);
    return -1;
}

// Only notes the request; Frame builds the scene at its end, so the old objects live through the
// current frame. The last valid request wins, and an unknown name leaves an earlier one in place.
void Engine::LoadScene(const std::string& name) {
    int idx = SceneIndex(name);
    if (idx < 0) {
        LogError("scene '{}' is not registered", name);
        return;
    }
    pendingLoad_ = idx;
}

void Engine::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(scenes_.size())) {
        LogError("scene index {} is not registered", buildIndex);
        return;
    }
    pendingLoad_ = buildIndex;
}

void Engine::LoadSceneNow(const std::string& name) {
    int idx = SceneIndex(name);
    if (idx < 0) {
        LogError("scene '{}' is not registered", name);
        return;
    }
    BuildScene(idx);
}

void Engine::UnloadSceneObjects() {
    // Roots are collected first because DestroyNow erases from objects_. Root templates are
    // included, so they need the persistent mark to outlive a scene.
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->transform.parent_ && !o->persistent_) roots.push_back(o.get());
    for (GameObject* r : roots) DestroyNow(r);
    delayedDestroys_.erase(std::remove_if(delayedDestroys_.begin(), delayedDestroys_.end(),
                                          [](const DelayedDestroy& d) { return !d.obj; }),
                           delayedDestroys_.end());
}

void Engine::BuildScene(int index) {
    UnloadSceneObjects();
    active_ = {scenes_[static_cast<size_t>(index)].first, index};
    ++sceneHandle_;
    loadedNames_.push_back(active_.name);
    levelLoadTime_ = scaledTime_;
    LogInfo("scene loaded: {}", active_.name);
    // While this is set, attaching, activating and instantiating do not call Awake or OnEnable.
    // That lets the builder finish the scene and set fields first. A builder that throws a
    // std::exception leaves its partial scene, which is still woken below.
    building_ = true;
    try {
        scenes_[static_cast<size_t>(index)].second();
    } catch (const std::exception& e) {
        LogError("building scene '{}' failed: {}", active_.name, e.what());
    }
    building_ = false;
    startsMayBeReady_ = true;
    MergePending();
    // Awake (and OnEnable) of every active component of the new scene before any Start.
    std::vector<Component*> fresh;
    // The handle was raised after unloading, so persistent objects carried over from earlier
    // scenes do not match it. The conditions are checked again in the next loop, since one Awake
    // can destroy or deactivate another component.
    for (Component* c : live_)
        if (!c->awoken_ && c->owner_->scene_ == sceneHandle_ && c->owner_->activeInHierarchy_ && !c->owner_->template_)
            fresh.push_back(c);
    for (Component* c : fresh) {
        if (c->destroyed() || c->awoken_ || !c->owner_->activeInHierarchy_) continue;
        c->awoken_ = true;
        Guard(*c, "Awake", [&] { c->Awake(); });
        if (c->enabled_ && !c->enabledState_ && c->owner_->activeInHierarchy_ && !c->destroyed()) {
            c->enabledState_ = true;
            Guard(*c, "OnEnable", [&] { c->OnEnable(); });
        }
    }
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnSceneLoaded();
}

// ---- objects ----

void Engine::Register(std::unique_ptr<GameObject> obj, GameObject* parent, bool asTemplate) {
    GameObject* raw = obj.get();
    raw->engine_ = this;
    raw->template_ = asTemplate || (parent && parent->template_);
    // Scene, persistence and template state come from the parent, so a child added to a persistent
    // object also survives scene changes. Only a root takes the current scene handle.
    raw->scene_ = parent ? parent->scene_ : sceneHandle_;
    raw->persistent_ = parent ? parent->persistent_ : false;
    objects_.push_back(std::move(obj));
    if (parent) {
        raw->transform.parent_ = &parent->transform;
        parent->transform.children_.push_back(&raw->transform);
    }
    raw->activeInHierarchy_ = raw->activeSelf_ && (!parent || parent->activeInHierarchy_);
    ++objectsVersion_;
}

GameObject* Engine::CreateObject(const std::string& name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(name);
    GameObject* raw = obj.get();
    Register(std::move(obj), parent, false);
    return raw;
}

GameObject* Engine::CreateTemplate(const std::string& name, GameObject* parent) {
    auto obj = std::make_unique<GameObject>(name);
    GameObject* raw = obj.get();
    Register(std::move(obj), parent, true);
    // Register may have marked it active. Clearing this keeps the template asleep, and children
    // registered under it later come out inactive too.
    raw->activeInHierarchy_ = false;
    ++objectsVersion_;
    return raw;
}

// Copies parent before children and records each object, transform and component in the map.
// References are not remapped here, since they may point to a part of the tree that is not copied
// yet.
GameObject* Engine::CopyTree(const GameObject& src, GameObject* parent, CloneMap& map, bool asTemplate) {
    auto obj = std::make_unique<GameObject>(src.name);
    GameObject* raw = obj.get();
    raw->tag = src.tag;
    raw->layer = src.layer;
    raw->activeSelf_ = src.activeSelf_;
    raw->transform.SetLocalPosition(src.transform.localPosition());
    raw->transform.SetLocalRotation(src.transform.localRotation());
    raw->transform.SetLocalScale(src.transform.localScale());
    Register(std::move(obj), parent, asTemplate);
    map.Add(&src, raw);
    map.Add(&src.transform, &raw->transform);
    // Components are attached without lifecycle calls; the caller wakes the whole tree.
    for (auto& c : src.components_) {
        if (c->destroyed()) continue;
        auto copy = c->CloneComponent();
        copy->owner_ = raw;
        map.Add(c.get(), copy.get());
        raw->components_.push_back(std::move(copy));
    }
    for (Transform* ch : src.transform.children_) CopyTree(ch->gameObject(), raw, map, asTemplate);
    return raw;
}

GameObject* Engine::Instantiate(const GameObject& original, GameObject* parent, bool keepWorldPosition) {
    CloneMap map;
    // Read before copying: the copy takes over local values, which mean another world pose under a
    // different parent. Only position and rotation are restored, not world scale.
    Vec3 wp = original.transform.position();
    Quat wr = original.transform.rotation();
    GameObject* copy = CopyTree(original, parent, map, false);
    if (keepWorldPosition) {
        copy->transform.SetPosition(wp);
        copy->transform.SetRotation(wr);
    }
    std::vector<GameObject*> stack{copy};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (auto& c : o->components_) {
            c->RemapRefs(map);
            pending_.push_back(c.get());
            ++listVersion_;
        }
        for (Transform* ch : o->transform.children_) stack.push_back(ch->owner_);
    }
    // During a scene build the waking is left to BuildScene, which handles all new objects
    // together.
    if (!building_) AwakeTree(*copy);
    return copy;
}

void Engine::AwakeTree(GameObject& obj) {
    if (!obj.activeInHierarchy_ || obj.template_) return;
    OnActivated(obj);
    for (Transform* ch : obj.transform.children_) AwakeTree(*ch->owner_);
}

// Outside a scene build, a component on an active object gets Awake and OnEnable before this
// returns, while Start waits for RunStarts. On an inactive object both wait for OnActivated. The
// state is tested again after Awake, which may have disabled, destroyed or already enabled the
// component.
void Engine::OnAttached(Component* c) {
    if (c->owner_->template_) return;
    pending_.push_back(c);
    ++listVersion_;
    if (building_) return;
    if (c->owner_->activeInHierarchy_) {
        c->awoken_ = true;
        Guard(*c, "Awake", [&] { c->Awake(); });
        if (c->enabled_ && !c->destroyed() && c->owner_->activeInHierarchy_ && !c->enabledState_) {
            c->enabledState_ = true;
            Guard(*c, "OnEnable", [&] { c->OnEnable(); });
        }
    }
}

void Engine::OnActivated(GameObject& obj) {
    ++objectsVersion_;
    if (building_) {
        startsMayBeReady_ = true;
        return;
    }
    // Goes by index because Awake or OnEnable may add components and move the vector's storage.
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        // Only a component that has not started can be made ready; markers and chevrons shown
        // and hidden every frame would otherwise send the next look through the whole waiting list.
        if (!c->started_) startsMayBeReady_ = true;
        if (c->destroyed() || !obj.activeInHierarchy_) continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            Guard(*c, "Awake", [&] { c->Awake(); });
        }
        if (c->enabled_ && !c->enabledState_ && obj.activeInHierarchy_ && !c->destroyed()) {
            c->enabledState_ = true;
            Guard(*c, "OnEnable", [&] { c->OnEnable(); });
        }
    }
}

// Coroutines end for good here, even those of disabled components, and do not resume on
// reactivation. Scheduled invocations are kept and still run when due.
void Engine::OnDeactivated(GameObject& obj) {
    ++objectsVersion_;
    for (size_t i = 0; i < obj.components_.size(); ++i) {
        Component* c = obj.components_[i].get();
        StopRoutines(c);
        if (c->enabledState_) {
            c->enabledState_ = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
    }
}

// enabled_ is the wish, enabledState_ tells whether OnEnable has been delivered. On an inactive
// object or during a build nothing is called here; OnActivated or BuildScene catches up.
void Engine::EnableComponent(Component& c) {
    if (!c.started_) startsMayBeReady_ = true;
    if (c.owner_->template_ || building_ || !c.owner_->activeInHierarchy_ || c.enabledState_) return;
    if (!c.awoken_) {
        c.awoken_ = true;
        Guard(c, "Awake", [&] { c.Awake(); });
    }
    c.enabledState_ = true;
    Guard(c, "OnEnable", [&] { c.OnEnable(); });
}

void Engine::DisableComponent(Component& c) {
    if (!c.enabledState_) return;
    c.enabledState_ = false;
    Guard(c, "OnDisable", [&] { c.OnDisable(); });
}

// The object stays alive and findable until FlushDestroys at the end of the frame. The flag keeps
// a repeated call from queueing it twice. Delays count in scaled time: a delay of 2 at time 10 is
// due at 12, and does not elapse while the time scale is 0.
void Engine::Destroy(GameObject* obj, float delay) {
    if (!obj || obj->destroyed()) return;
    if (delay > 0) {
        delayedDestroys_.push_back({Ref<GameObject>(obj), scaledTime_ + delay});
        return;
    }
    if (!obj->destroyQueued_) {
        obj->destroyQueued_ = true;
        destroyQueue_.push_back(obj);
    }
}

// Unlike for objects, the callbacks run at once. OnDestroy is called only if Awake was, so the two
// stay paired.
void Engine::Destroy(Component* c) {
    if (!c || c->destroyed()) return;
    GameObject* owner = c->owner_;
    if (c->enabledState_) {
        c->enabledState_ = false;
        Guard(*c, "OnDisable", [&] { c->OnDisable(); });
    }
    if (c->awoken_) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
    StopRoutines(c);
    CancelInvokes(c);
    c->Die();
    componentsDestroyed_ = true;
    // The storage itself goes at the end of the frame, when no loop walks the lists.
    (void)owner;
}

// Marks the whole tree, because unloading looks at roots only and a root takes its children with
// it.
void Engine::MarkPersistent(GameObject* obj) {
    if (!obj) return;
    if (obj->transform.parent_) {
        LogWarning("MarkPersistent: {} is not a root object; its root is kept instead", obj->name);
        obj = &obj->transform.root().gameObject();
    }
    std::vector<GameObject*> stack{obj};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->persistent_ = true;
        for (Transform* ch : o->transform.children_) stack.push_back(ch->owner_);
    }
}

void Engine::DestroyNow(GameObject* obj) {
    // Children first, so each OnDestroy still sees its parent.
    while (!obj->transform.children_.empty()) DestroyNow(obj->transform.children_.back()->owner_);
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnObjectDestroyed(*obj);
    for (auto& c : obj->components_) {
        if (c->destroyed()) continue;
        if (c->enabledState_) {
            c->enabledState_ = false;
            Guard(*c, "OnDisable", [&] { c->OnDisable(); });
        }
        if (c->awoken_) Guard(*c, "OnDestroy", [&] { c->OnDestroy(); });
        c->Die();
    }
    obj->life_->alive = false;
    ++objectsVersion_;
    if (obj->transform.parent_) std::erase(obj->transform.parent_->children_, &obj->transform);
    obj->transform.parent_ = nullptr;
    obj->transform.Written();
    // Every list holding raw component pointers must drop this object's entries before its storage
    // is freed below.
    auto isOwned = [obj](Component* c) { return c->owner_ == obj; };
    EraseLive(isOwned);
    std::erase_if(pending_, isOwned);
    ++listVersion_;
    std::erase_if(toStart_, isOwned);
    // The object may be queued itself, for example a child destroyed together with its parent in
    // the same frame; FlushDestroys would otherwise pop a dead pointer.
    std::erase(destroyQueue_, obj);
    auto it = std::find_if(objects_.begin(), objects_.end(), [obj](auto& p) { return p.get() == obj; });
    if (it != objects_.end()) {
        // Keeps the object alive until the list entry is erased, so its destructor runs when
        // objects_ is consistent again.
        std::unique_ptr<GameObject> hold = std::move(*it);
        objects_.erase(it);
    }
}

void Engine::FlushDestroys() {
    // Due entries move into the queue, so delayed and direct requests share one path.
    for (auto& d : delayedDestroys_)
        if (d.obj && d.due <= scaledTime_) Destroy(d.obj.get());
    std::erase_if(delayedDestroys_, [this](const DelayedDestroy& d) { return !d.obj || d.due <= scaledTime_; });
    // Objects that an OnDestroy callback queues are destroyed in this same pass, as the loop runs
    // until the queue is empty.
    while (!destroyQueue_.empty()) {
        GameObject* o = destroyQueue_.back();
        destroyQueue_.pop_back();
        o->destroyQueued_ = false;
        DestroyNow(o);
    }
    // Components destroyed on their own: drop them from the lists and from their objects.
    if (!componentsDestroyed_) return;
    componentsDestroyed_ = false;
    // The version is raised only if an entry was really removed.
    const size_t before = live_.size() + pending_.size();
    EraseLive([](Component* c) { return c->destroyed(); });
    std::erase_if(pending_, [](Component* c) { return c->destroyed(); });
    if (live_.size() + pending_.size() != before) ++listVersion_;
    std::erase_if(toStart_, [](Component* c) { return c->destroyed(); });
    for (auto& o : objects_)
        std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed(); });
}

// Hands out 0, 1, 2 and so on; the counter is shared by all engines in the process.
size_t Engine::NewTypeSlot() {
    static size_t next = 0;
    return next++;
}

// Rebuilds a tag's list only if a tag changed or objectsVersion_ moved since it was stored, so
// changes to activity or to the object list must raise that version. The reference points into the
// cache and can become invalid when another tag is looked up; FindGameObjectsWithTag returns a
// copy.
const std::vector<GameObject*>& Engine::Tagged(std::string_view tag) const {
    TagSlot* slot = nullptr;
    for (TagSlot& s : tagCache_)
        if (s.tag == tag) slot = &s;
    if (!slot) {
        if (tagCache_.size() >= 16) tagCache_.clear();  // a few tags are asked for; keep it small
        slot = &tagCache_.emplace_back();
        slot->tag = tag;
    }
    if (slot->tags != Tag::changes() || slot->objects != objectsVersion_) {
        slot->items.clear();
        for (auto& o : objects_)
            if (o->tag == tag && o->activeInHierarchy_ && !o->template_ && !o->destroyed()) slot->items.push_back(o.get());
        slot->tags = Tag::changes();
        slot->objects = objectsVersion_;
    }
    return slot->items;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    const std::vector<GameObject*>& found = Tagged(tag);
    return found.empty() ? nullptr : found.front();
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const { return Tagged(tag); }

GameObject* Engine::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (o->name == name && o->activeInHierarchy_ && !o->template_ && !o->destroyed()) return o.get();
    return nullptr;
}

// Includes inactive objects, unlike Find and Tagged.
std::vector<GameObject*> Engine::AllObjects() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->template_ && !o->destroyed()) out.push_back(o.get());
    return out;
}

// ---- scheduling ----

void Engine::ScheduleInvoke(Component* c, std::string_view method, float delay) {
    // A negative delay counts as 0. The sequence number keeps calls with the same due time in the
    // order they were scheduled.
    invokes_.push_back({Ref<Component>(c), std::string(method), scaledTime_ + std::max(0.0f, delay), invokeSeq_++});
}

bool Engine::IsInvoking(const Component* c, std::string_view method) const {
    for (auto& i : invokes_)
        if (i.target.get() == c && (method.empty() || i.method == method)) return true;
    return false;
}

void Engine::CancelInvokes(const Component* c, std::string_view method) {
    std::erase_if(invokes_, [&](const Invocation& i) {
        return i.target.get() == c && (method.empty() || i.method == method);
    });
}

void Engine::RunInvokes() {
    // Collect what is due now; invocations scheduled while running wait for a later pass.
    std::vector<Invocation> due;
    // The tolerance absorbs rounding: ten steps of 0.1 add up to 0.9999999999999999, which still
    // reaches a due time of 1. The erase below must use the same test, or a call would run twice
    // or be lost.
    for (auto& i : invokes_)
        if (i.due <= scaledTime_ + 1e-9) due.push_back(i);
    if (due.empty()) return;
    std::erase_if(invokes_, [&](const Invocation& i) { return i.due <= scaledTime_ + 1e-9; });
    std::sort(due.begin(), due.end(), [](auto& a, auto& b) { return a.due != b.due ? a.due < b.due : a.seq < b.seq; });
    for (auto& i : due) {
        Component* c = i.target.get();
        if (!c) continue;
        bool found = false;
        for (const MethodEntry& m : c->Methods())
            if (i.method == m.name) {
                found = true;
                Guard(*c, m.name, [&] { m.call(*c); });
                break;
            }
        if (!found) LogWarning("Invoke: {} has no operation named {}", c->TypeName(), i.method);
    }
}

void Engine::StartRoutine(Component* owner, Routine routine) {
    if (!routine.handle) return;
    if (!owner || !owner->owner_ || !owner->owner_->activeInHierarchy_) {
        LogWarning("StartCoroutine: {} is inactive; the sequence does not start", owner ? owner->TypeName() : "?");
        return;
    }
    RoutineSlot slot{Ref<Component>(owner), std::move(routine), frameCount_};
    // Runs up to the first wait right away. A routine that finishes or fails here is never stored.
    Resume(slot);
    if (slot.routine.handle && !slot.routine.handle.done()) {
        // RunRoutines holds a reference into routines_ while a routine runs, and appending could
        // move the storage, so new ones wait in a second list.
        if (runningRoutines_)
            newRoutines_.push_back(std::move(slot));
        else
            routines_.push_back(std::move(slot));
    }
}

// Only clears the owner, which marks the slot for removal by RunRoutines. Erasing here could
// destroy the frame of the very coroutine that is making this call, or shift the list under the
// loop.
void Engine::StopRoutines(const Component* owner) {
    for (auto& r : routines_)
        if (r.owner.get() == owner) r.owner.Reset();
    for (auto& r : newRoutines_)
        if (r.owner.get() == owner) r.owner.Reset();
}

void Engine::Resume(RoutineSlot& slot) {
    auto h = slot.routine.handle;
    Component* owner = slot.owner.get();
    try {
        // Cleared so that an old wait kind is not read again if the routine stops without setting
        // one.
        h.promise().kind = WaitKind::None;
        h.resume();
        // An exception inside the coroutine is stored in its promise; rethrowing it here lets the
        // handler log it and drop the slot.
        if (h.promise().error) std::rethrow_exception(std::exchange(h.promise().error, nullptr));
    } catch (const std::exception& e) {
        LogError("{} sequence failed: {}", owner ? owner->TypeName() : "?", e.what());
        slot.owner.Reset();
    }
    // A NextFrame wait needs a later frame number: one that began in Update of frame 7 is passed
    // over by RunRoutines in frame 7 and resumes in frame 8.
    slot.suspendedFrame = frameCount_;
}

void Engine::RunRoutines() {
    runningRoutines_ = true;
    for (size_t i = 0; i < routines_.size(); ++i) {
        RoutineSlot& slot = routines_[i];
        Component* owner = slot.owner.get();
        if (!owner || !owner->owner_->activeInHierarchy_ || !slot.routine.handle || slot.routine.handle.done()) {
            slot.owner.Reset();
            continue;
        }
        auto& p = slot.routine.handle.promise();
        bool ready = false;
        switch (p.kind) {
            case WaitKind::None:
            case WaitKind::NextFrame: ready = frameCount_ > slot.suspendedFrame; break;
            case WaitKind::Scaled: ready = p.due <= scaledTime_ + 1e-9; break;
            case WaitKind::Real: ready = p.due <= realTime_ + 1e-9; break;
            case WaitKind::Until: {
                bool ok = false;
                Guard(*owner, "WaitUntil", [&] { ok = p.until(); });
                ready = ok;
                break;
            }
        }
        if (ready) Resume(slot);
        if (slot.routine.handle.done()) slot.owner.Reset();
    }
    runningRoutines_ = false;
    std::erase_if(routines_, [](const RoutineSlot& s) { return !s.owner; });
    for (auto& r : newRoutines_) routines_.push_back(std::move(r));
    newRoutines_.clear();
}

// ---- the frame ----

void Engine::MergePending() {
    if (pending_.empty()) return;
    ++listVersion_;
    // Inserts behind entries of equal order, so components with the same order run as they were
    // attached: a new 0 goes into 0, 0, 10 just before the 10.
    auto insertSorted = [](std::vector<Component*>& list, Component* c, int order) {
        auto pos = std::upper_bound(list.begin(), list.end(), order,
                                    [](int o, Component* x) { return o < x->ExecutionOrder(); });
        list.insert(pos, c);
    };
    for (Component* c : pending_) {
        if (c->destroyed()) continue;
        int order = c->ExecutionOrder();
        insertSorted(live_, c, order);
        // One bit per phase list: 1 for FixedUpdate, 2 for Update, 4 for LateUpdate. A value of 5
        // puts the component in the first and last.
        const uint8_t phases = c->Phases();
        for (int p = 0; p < 3; ++p)
            if (phases & (1 << p)) insertSorted(phase_[p], c, order);
        if (!c->started_) {
            toStart_.push_back(c);
            startsMayBeReady_ = true;
        }
    }
    pending_.clear();
}

template <class Pred>
void Engine::EraseLive(Pred pred) {
    std::erase_if(live_, pred);
    for (auto& list : phase_) std::erase_if(list, pred);
}

void Engine::RunPhase(int phase, const char* what, void (Component::*call)()) {
    // By index: a scene loaded from inside a callback replaces the list under the loop.
    const std::vector<Component*>& list = phase_[phase];
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        // A merged component may not have had Start yet; it is passed over until RunStarts has
        // reached it.
        if (!c->started_ || !c->isActiveAndEnabled()) continue;
        Guard(*c, what, [&] { (c->*call)(); });
    }
}

void Engine::RunStarts() {
    // Starting may add components; loop until nothing new is waiting.
    for (int guard = 0; guard < 8; ++guard) {
        MergePending();
        if (toStart_.empty() || !startsMayBeReady_) break;
        // Cleared before any Start runs, so that an activation caused by one sets it again and is
        // not missed on the next look.
        startsMayBeReady_ = false;
        // Most waiting components sit on inactive objects; without one ready there is no sorting.
        bool ready = false;
        for (Component* c : toStart_)
            if (!c->destroyed() && !c->started_ && c->awoken_ && c->isActiveAndEnabled()) {
                ready = true;
                break;
            }
        if (!ready) break;
        // In execution order; components still inactive wait in the list.
        std::vector<Component*> batch;
        // Empties the waiting list, so components that are not ready can be put back while the
        // batch is being walked.
        batch.swap(toStart_);
        std::stable_sort(batch.begin(), batch.end(),
                         [](Component* a, Component* b) { return a->ExecutionOrder() < b->ExecutionOrder(); });
        bool any = false;
        for (size_t i = 0; i < batch.size(); ++i) {
            Component* c = batch[i];
            if (c->destroyed() || c->started_) continue;
            if (!c->awoken_ || !c->isActiveAndEnabled()) {
                toStart_.push_back(c);
                continue;
            }
            c->started_ = true;
            any = true;
            Guard(*c, "Start", [&] { c->Start(); });
        }
        if (!any || pending_.empty()) break;
    }
}

// Spends the scaled time gathered so far in steps of fixedDeltaTime and carries the rest over to
// the next frame. At 0.02, a frame of 0.05 gives two steps and leaves 0.01. The cap is a third of
// a second's worth of steps, 16 at 0.02; beyond it the backlog is thrown away, so slow frames
// cannot pile up ever more work.
void Engine::RunFixedSteps() {
    if (timeScale_ <= 0) return;
    fixedAccumulator_ += dt_ * timeScale_;
    const double maxSteps = std::max(1.0, std::floor((1.0 / 3.0) / fixedDeltaTime + 1e-6));
    int steps = 0;
    while (fixedAccumulator_ + 1e-9 >= fixedDeltaTime) {
        if (steps >= maxSteps) {
            fixedAccumulator_ = 0;
            break;
        }
        fixedAccumulator_ -= fixedDeltaTime;
        ++steps;
        inFixed_ = true;
        MergePending();
        RunPhase(0, "FixedUpdate", &Component::FixedUpdate);
        for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnFixedStep(fixedDeltaTime);
        inFixed_ = false;
    }
}

void Engine::AdvanceClock() {
    if (options_.virtualClock) {
        dt_ = options_.frameTime;
    } else {
        auto now = std::chrono::steady_clock::now();
        dt_ = std::chrono::duration<double>(now - lastClock_).count();
        lastClock_ = now;
        // A stall, such as a long load, counts as a third of a second at most, for real time as
        // well as scaled time. The virtual clock is not limited.
        dt_ = std::clamp(dt_, 0.0, 1.0 / 3.0);
    }
    realTime_ += dt_;
    scaledTime_ += dt_ * timeScale_;
}

void Engine::Frame() {
    // Keeps the time between construction and the first frame out of the first step.
    if (frameCount_ == 0 && !options_.virtualClock) lastClock_ = std::chrono::steady_clock::now();
    ++frameCount_;
    AdvanceClock();
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnInput();
    RunStarts();
    RunFixedSteps();
    // A second pass, so components that the fixed steps added or enabled get Start before Update.
    RunStarts();
    RunPhase(1, "Update", &Component::Update);
    RunInvokes();
    RunRoutines();
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnAnimate(float(dt_ * timeScale_));
    // Components added since Update join the lists here, but RunPhase skips them until the next
    // frame's RunStarts has started them.
    MergePending();
    RunPhase(2, "LateUpdate", &Component::LateUpdate);
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnLateFrame();
    for (size_t si = 0; si < services_.size(); ++si) services_[si]->OnRender();
    FlushDestroys();
    if (pendingLoad_ >= 0) {
        // Reset before building, so a load requested by the new scene's own Awake is kept for the
        // end of the next frame.
        int idx = std::exchange(pendingLoad_, -1);
        BuildScene(idx);
    }
}

// ---- random ----

namespace Random {
// The upper bound is excluded: Range(0, 3) gives 0, 1 or 2. An empty range returns min without
// drawing, so the random sequence does not move on.
int Range(int min, int max) {
    if (max <= min) return min;
    std::uniform_int_distribution<int> d(min, max - 1);
    return d(Engine::Current().rng());
}
float Range(float min, float max) {
    if (max <= min) return min;
    // The distribution excludes its upper end; moving that end to the next float above lets max
    // itself come up, so value() can return 1.
    std::uniform_real_distribution<float> d(min, std::nextafter(max, max + 1.0f));
    return d(Engine::Current().rng());
}
float value() { return Range(0.0f, 1.0f); }
void Seed(uint32_t seed) { Engine::Current().rng().seed(seed); }
}  // namespace Random

}  // namespace engine
