#pragma once
// Objects, their transforms and the components that carry the game's behaviour.
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "engine/core/coroutine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace engine {

class Component;
class Engine;
class GameObject;
class Collider;   // engine/physics
struct Collision; // engine/physics

// The per-frame phases a class overrides; the engine walks only the components that take part.
enum PhaseBits : uint8_t { kPhaseFixedUpdate = 1, kPhaseUpdate = 2, kPhaseLateUpdate = 4 };

// A dense number per component class, handed out on first use.
int NewComponentClassIndex();

// A named operation a class offers to Invoke and SendMessage.
struct MethodEntry {
    const char* name;
    void (*call)(Component&);
};

// Maps originals to copies while Instantiate copies an object tree, so copied
// references that point inside the tree can be pointed at the copies.
class CloneMap {
public:
    void Add(const void* original, void* copy) { map_[original] = copy; }
    template <class T>
    void Remap(Ref<T>& ref) const {
        if (!ref) return;
        auto it = map_.find(static_cast<const void*>(ref.get()));
        if (it != map_.end()) ref.Reset(static_cast<T*>(it->second));
    }
    template <class T>
    void Remap(T*& ptr) const {
        if (!ptr) return;
        auto it = map_.find(static_cast<const void*>(ptr));
        if (it != map_.end()) ptr = static_cast<T*>(it->second);
    }

private:
    std::unordered_map<const void*, void*> map_;
};

enum class Space { Self, World };

// An object's tag. Every assignment is counted, so lookups by tag may keep their answer until
// some tag changes.
class Tag {
public:
    Tag() = default;
    explicit Tag(std::string_view s) : s_(s) {}
    Tag(const Tag&) = delete;
    Tag& operator=(std::string_view s) {
        s_.assign(s);
        ++changes_;
        return *this;
    }
    Tag& operator=(const Tag& o) { return *this = std::string_view(o.s_); }
    const std::string& str() const { return s_; }
    operator const std::string&() const { return s_; }
    operator std::string_view() const { return s_; }
    friend bool operator==(const Tag& a, std::string_view b) { return a.s_ == b; }
    friend bool operator==(const Tag& a, const Tag& b) { return a.s_ == b.s_; }
    friend std::ostream& operator<<(std::ostream& os, const Tag& t) { return os << t.s_; }
    // Assignments to any tag so far.
    static uint64_t changes() { return changes_; }

private:
    static inline uint64_t changes_ = 0;
    std::string s_;
};

class Transform {
public:
    Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    // Every write goes through a setter, which is what tells the world values above and the
    // physics step that something up a chain moved.
    const Vec3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vec3& p) {
        localPosition_ = p;
        Written();
    }
    const Quat& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q) {
        localRotation_ = q;
        Written();
    }
    const Vec3& localScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s) {
        localScale_ = s;
        Written();
    }

    GameObject& gameObject() const { return *owner_; }
    Transform* parent() const { return parent_; }
    Transform& root();
    const std::vector<Transform*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int i) const;
    // Finds a descendant by a slash-separated path of names ("Body/Wheel_FL"); inactive ones too.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;  // true for itself too
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    // Bumped by every SetParent anywhere: servers that cache who owns what re-resolve on a change.
    static uint64_t hierarchyVersion() { return hierarchyVersion_; }

    // Stays the same while neither this transform nor any one above it is written or reparented;
    // grows when one is.
    uint64_t chainStamp() const { return stale_ ? ChainStamp() : chain_; }

    Mat4 LocalMatrix() const;
    Mat4 LocalToWorldMatrix() const;
    Mat4 WorldToLocalMatrix() const;

    Vec3 position() const;
    void SetPosition(const Vec3& p);
    Quat rotation() const;
    void SetRotation(const Quat& q);
    Vec3 eulerAngles() const { return QuatToEuler(rotation()); }
    void SetEulerAngles(const Vec3& e) { SetRotation(EulerToQuat(e)); }
    Vec3 localEulerAngles() const { return QuatToEuler(localRotation_); }
    void SetLocalEulerAngles(const Vec3& e) { SetLocalRotation(EulerToQuat(e)); }
    Vec3 lossyScale() const;

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    Vec3 TransformPoint(const Vec3& p) const;
    Vec3 InverseTransformPoint(const Vec3& p) const;
    Vec3 TransformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 InverseTransformDirection(const Vec3& d) const { return glm::inverse(rotation()) * d; }

    void Translate(const Vec3& d, Space space = Space::Self);
    void Rotate(const Vec3& eulerDegrees, Space space = Space::Self);
    void RotateAround(const Vec3& point, const Vec3& axis, float degrees);
    void LookAt(const Vec3& target, const Vec3& up = {0, 1, 0});

private:
    friend class GameObject;
    friend class Engine;
    // Takes a new stamp for this transform and marks its subtree for a fresh look at the chain.
    void Written();
    void MarkStale();
    // The newest stamp from here to the root, worked out again after a write up the chain.
    uint64_t ChainStamp() const;

    static inline uint64_t hierarchyVersion_ = 0;
    // What a look at the chain reads comes first, next to the local values.
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    // A stale transform's subtree is stale too, so a write stops marking where it meets one.
    mutable bool stale_ = true;
    uint64_t own_ = 0;            // stamp of the last write or reparenting of this transform
    mutable uint64_t chain_ = 0;  // the newest own_ up the chain, while not stale
    Transform* parent_ = nullptr;
    GameObject* owner_ = nullptr;
    std::vector<Transform*> children_;
    // Each kept value with the stamp it was worked out at (0: not yet); worked out again, by the
    // same operations in the same order, only when the chain (or for the local matrix, this
    // transform) was written since, so it has the bits a computation from scratch gives.
    mutable uint64_t localAt_ = 0, worldAt_ = 0, inverseAt_ = 0, rotationAt_ = 0, scaleAt_ = 0;
    mutable Mat4 local_{1.0f}, world_{1.0f}, inverse_{1.0f};
    mutable Quat rotation_{1, 0, 0, 0};
    mutable Vec3 scale_{1, 1, 1};
};

class Component {
public:
    Component() : life_(std::make_shared<LifeToken>()) {}
    Component(const Component& o) : enabled_(o.enabled_), life_(std::make_shared<LifeToken>()) {}
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    virtual const char* TypeName() const = 0;
    virtual std::unique_ptr<Component> CloneComponent() const = 0;
    virtual int ClassIndex() const = 0;
    virtual uint8_t Phases() const = 0;
    // Lower runs earlier in every phase (the level set-up declares a negative order).
    virtual int ExecutionOrder() const { return 0; }
    virtual std::span<const MethodEntry> Methods() const { return {}; }
    // After Instantiate: point references into the copied tree at the copies.
    virtual void RemapRefs(const CloneMap&) {}

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}

    GameObject& gameObject() const { return *owner_; }
    Transform& transform() const;
    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    const LifeHandle& Life() const { return life_; }
    bool destroyed() const { return !alive_; }
    // ClassIndex(), looked up once.
    int classIndex() const {
        if (classIndex_ < 0) classIndex_ = ClassIndex();
        return classIndex_;
    }

    // Runs the named operation of this component after `delay` seconds of scaled time.
    void Invoke(std::string_view method, float delay);
    bool IsInvoking(std::string_view method) const;
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    // Calls the named operation now; false when the class has no such operation.
    bool CallMethod(std::string_view method);
    void StartCoroutine(Routine routine);
    void StopAllCoroutines();

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;

private:
    friend class GameObject;
    friend class Engine;
    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledState_ = false;  // OnEnable called without a matching OnDisable
    bool alive_ = true;          // life_->alive, kept beside the flags the frame loop reads
    mutable int classIndex_ = -1;
    LifeHandle life_;
    void Die() { alive_ = life_->alive = false; }
};

namespace detail {
// Whether each component class is a T: worked out once per class, then a table read.
template <class T>
struct ClassMatch {
    static inline std::vector<int8_t> known;  // by class index: -1 not asked yet, 0 no, 1 yes
};
}  // namespace detail

// The component as a T, or null; the same answer as dynamic_cast without its cost per call.
template <class T>
T* As(Component* c) {
    using U = std::remove_const_t<T>;
    if constexpr (std::is_same_v<U, Component>) {
        return c;
    } else {
        if (!c) return nullptr;
        auto& known = detail::ClassMatch<U>::known;
        const size_t i = size_t(c->classIndex());
        if (i >= known.size()) known.resize(i + 1, -1);
        if (known[i] < 0) known[i] = dynamic_cast<U*>(c) ? 1 : 0;
        return known[i] ? static_cast<U*>(c) : nullptr;
    }
}
template <class T>
const T* As(const Component* c) {
    return As<std::remove_const_t<T>>(const_cast<Component*>(c));
}

// Every component class states its name once; the engine uses it for copies, logs and tables.
#define WW_COMPONENT(T)                                                                      \
public:                                                                                      \
    const char* TypeName() const override { return #T; }                                     \
    std::unique_ptr<::engine::Component> CloneComponent() const override {                   \
        return std::make_unique<T>(*this);                                                   \
    }                                                                                        \
    int ClassIndex() const override {                                                        \
        static const int index = ::engine::NewComponentClassIndex();                         \
        return index;                                                                        \
    }                                                                                        \
    uint8_t Phases() const override {                                                        \
        using Base = void (::engine::Component::*)();                                        \
        return uint8_t((std::is_same_v<decltype(&T::FixedUpdate), Base> ? 0 : ::engine::kPhaseFixedUpdate) | \
                       (std::is_same_v<decltype(&T::Update), Base> ? 0 : ::engine::kPhaseUpdate) |           \
                       (std::is_same_v<decltype(&T::LateUpdate), Base> ? 0 : ::engine::kPhaseLateUpdate));  \
    }

// Named operations for Invoke/SendMessage: WW_METHODS(WW_METHOD(UIManager, LevelComplete), ...)
#define WW_METHOD(T, Name) ::engine::MethodEntry{#Name, [](::engine::Component& c) { static_cast<T&>(c).Name(); }}
#define WW_METHODS(...)                                                                      \
    std::span<const ::engine::MethodEntry> Methods() const override {                        \
        static const ::engine::MethodEntry table[] = {__VA_ARGS__};                          \
        return table;                                                                        \
    }

class GameObject {
public:
    explicit GameObject(std::string n = "GameObject");
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    Tag tag{"Untagged"};
    int layer = 0;
    Transform transform;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool on);
    bool CompareTag(std::string_view t) const { return tag == t; }
    bool isTemplate() const { return template_; }
    bool persistent() const { return persistent_; }
    int sceneHandle() const { return scene_; }
    const LifeHandle& Life() const { return life_; }
    bool destroyed() const { return !life_->alive; }

    template <class T, class... A>
    T* AddComponent(A&&... args) {
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    Component* AddComponentCopy(const Component& original);

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->destroyed()) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (auto* t = As<T>(c.get()); t && !c->destroyed()) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = GetComponent<T>()) return t;
        for (Transform* ch : transform.children())
            if (T* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform; t; t = t->parent())
            if (T* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Calls the named operation on every component of this object that offers it.
    void SendMessage(std::string_view method);

private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto* t : GetComponents<T>()) out.push_back(t);
        for (Transform* ch : transform.children()) ch->gameObject().CollectInChildren<T>(out, includeInactive);
    }
    void Attach(std::unique_ptr<Component> c);
    void RefreshActive(bool parentActive);

    Engine* engine_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool template_ = false;
    bool persistent_ = false;
    bool destroyQueued_ = false;
    int scene_ = 0;
    LifeHandle life_;
    std::vector<std::unique_ptr<Component>> components_;
};

inline Transform& Component::transform() const { return owner_->transform; }
inline bool Component::isActiveAndEnabled() const {
    return enabled_ && owner_ && owner_->activeInHierarchy_ && alive_;
}
template <class T> T* Component::GetComponent() const { return owner_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool inc) const { return owner_->GetComponentInChildren<T>(inc); }

}  // namespace engine
