/*
 * Keeps a tree of transforms whose world values are worked out on demand, and links objects and
 * components to the engine for activation, delayed calls and coroutines. A local write takes a new
 * number from one global counter and marks the subtree stale; the next world read finds the newest
 * number up the parent chain and recomputes a kept value if that number is later than the value's
 * own. Activation changes run down the same tree, parent before children.
 */
#include "engine/core/object.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

// ---- Transform ----

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

Transform* Transform::GetChild(int i) const {
    if (i < 0 || i >= childCount()) return nullptr;
    return children_[static_cast<size_t>(i)];
}

// An empty path gives this transform itself. Among children of equal name the first is taken with
// no backtracking, so "A/B" gives null when the first A has no B, even if a second A has one.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->owner_->name == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // IsChildOf is true for the transform itself, so parenting to itself is refused too. A loop
    // would make every walk up parent_ endless.
    if (newParent && newParent->IsChildOf(*this)) {
        LogWarning("SetParent: {} cannot become a child of its own descendant", owner_->name);
        return;
    }
    // World values are read before relinking; afterwards they would be worked out through the new
    // parent.
    Vec3 wp = position();
    Quat wr = rotation();
    Vec3 ws = lossyScale();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = newParent;
    ++hierarchyVersion_;
    if (parent_) parent_->children_.push_back(this);
    // The chain has changed though no local value was written. Without a new stamp, values kept
    // under the old parent could still pass as current.
    Written();
    if (worldPositionStays) {
        SetPosition(wp);
        SetRotation(wr);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        // Divides out the new parent's scale: world scale 6 under a parent of scale 2 gives local
        // 3. Where the parent's axis is 0, the world value is stored undivided.
        SetLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    }
    owner_->RefreshActive(parent_ ? parent_->owner_->activeInHierarchy_ : true);
}

namespace {
uint64_t g_transformStamp = 0;  // the last stamp handed out

// `value` as worked out at stamp `at`, worked out again when `newest` is a later stamp.
template <class T, class F>
const T& Kept(uint64_t newest, uint64_t& at, T& value, F&& compute) {
    if (newest > at) {
        value = compute();
        // Later writes get numbers above the counter, so it can stand in for `newest`. With
        // `newest` 5 and the counter at 9 this keeps 9, and the next write up the chain, stamped
        // 10 or more, still counts as later.
        at = g_transformStamp;
    }
    return value;
}
}  // namespace

// The first stamp is at least 1, so kept values marked 0 are computed on first read.
Transform::Transform() : own_(++g_transformStamp) {}

void Transform::Written() {
    own_ = ++g_transformStamp;
    if (!stale_) MarkStale();
}

void Transform::MarkStale() {
    stale_ = true;
    for (Transform* c : children_)
        if (!c->stale_) c->MarkStale();
}

uint64_t Transform::ChainStamp() const {
    if (stale_) {
        // Asking the parent refreshes it as well, so a fresh transform has only fresh ancestors.
        // MarkStale relies on that when it skips a child that is already stale.
        chain_ = parent_ ? std::max(own_, parent_->chainStamp()) : own_;
        stale_ = false;
    }
    return chain_;
}

Mat4 Transform::LocalMatrix() const {
    return Kept(own_, localAt_, local_, [&] {
        Mat4 m = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_);
        return glm::scale(m, localScale_);
    });
}

Mat4 Transform::LocalToWorldMatrix() const {
    return Kept(chainStamp(), worldAt_, world_, [&] {
        Mat4 m = LocalMatrix();
        // Ancestors multiply from the left, so a point passes through the local matrix first and
        // the root's last.
        for (const Transform* p = parent_; p; p = p->parent_) m = p->LocalMatrix() * m;
        return m;
    });
}

Mat4 Transform::WorldToLocalMatrix() const {
    return Kept(chainStamp(), inverseAt_, inverse_, [&] { return glm::inverse(LocalToWorldMatrix()); });
}

Vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return Vec3(parent_->LocalToWorldMatrix() * Vec4(localPosition_, 1.0f));
}

void Transform::SetPosition(const Vec3& p) {
    SetLocalPosition(parent_ ? Vec3(parent_->WorldToLocalMatrix() * Vec4(p, 1.0f)) : p);
}

Quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    return Kept(chainStamp(), rotationAt_, rotation_, [&] {
        Quat q = localRotation_;
        for (const Transform* t = parent_; t; t = t->parent_) q = t->localRotation_ * q;
        return q;
    });
}

void Transform::SetRotation(const Quat& q) {
    // Solves parent * local = q for the local rotation; normalizing keeps rounding errors from
    // building up over repeated writes.
    SetLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : glm::normalize(q));
}

Vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    return Kept(chainStamp(), scaleAt_, scale_, [&] {
        Vec3 s = localScale_;
        // Multiplies axis by axis and ignores the rotations between levels, so under a rotated,
        // unevenly scaled parent this is an approximation.
        for (const Transform* t = parent_; t; t = t->parent_) s *= t->localScale_;
        return s;
    });
}

Vec3 Transform::TransformPoint(const Vec3& p) const { return Vec3(LocalToWorldMatrix() * Vec4(p, 1.0f)); }
Vec3 Transform::InverseTransformPoint(const Vec3& p) const { return Vec3(WorldToLocalMatrix() * Vec4(p, 1.0f)); }

void Transform::Translate(const Vec3& d, Space space) {
    SetPosition(position() + (space == Space::Self ? rotation() * d : d));
}

void Transform::Rotate(const Vec3& e, Space space) {
    Quat q = EulerToQuat(e);
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (space == Space::Self)
        SetLocalRotation(glm::normalize(localRotation_ * q));
    else
        SetRotation(q * rotation());
}

void Transform::RotateAround(const Vec3& point, const Vec3& axis, float degrees) {
    Quat q = AngleAxis(degrees, axis);
    SetPosition(point + q * (position() - point));
    SetRotation(q * rotation());
}

void Transform::LookAt(const Vec3& target, const Vec3& up) {
    Vec3 d = target - position();
    // A target at this very position gives no direction to face, so the rotation stays as it is.
    if (glm::length(d) < 1e-6f) return;
    SetRotation(LookRotation(d, up));
}

// ---- Component ----

Component::~Component() { Die(); }

void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Without an owner or an engine only the flag is kept.
    if (!owner_ || !owner_->engine_) return;
    if (on)
        owner_->engine_->EnableComponent(*this);
    else
        owner_->engine_->DisableComponent(*this);
}

int NewComponentClassIndex() {
    static int next = 0;
    return next++;
}

void Component::Invoke(std::string_view method, float delay) { Engine::Current().ScheduleInvoke(this, method, delay); }
bool Component::IsInvoking(std::string_view method) const { return Engine::Current().IsInvoking(this, method); }
void Component::CancelInvoke() { Engine::Current().CancelInvokes(this); }
void Component::CancelInvoke(std::string_view method) { Engine::Current().CancelInvokes(this, method); }

bool Component::CallMethod(std::string_view method) {
    for (const MethodEntry& m : Methods())
        if (method == m.name) {
            m.call(*this);
            return true;
        }
    return false;
}

void Component::StartCoroutine(Routine routine) { Engine::Current().StartRoutine(this, std::move(routine)); }
void Component::StopAllCoroutines() { Engine::Current().StopRoutines(this); }

// ---- GameObject ----

GameObject::GameObject(std::string n) : name(std::move(n)), life_(std::make_shared<LifeToken>()) {
    transform.owner_ = this;
}

GameObject::~GameObject() {
    // Members are freed after this body, so Refs to the object and its components already read
    // empty while the component destructors run.
    life_->alive = false;
    for (auto& c : components_) c->Die();
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    c->owner_ = this;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // The engine is told last, when the owner is set and the component is in the list.
    if (engine_) engine_->OnAttached(raw);
}

Component* GameObject::AddComponentCopy(const Component& original) {
    auto c = original.CloneComponent();
    Component* raw = c.get();
    Attach(std::move(c));
    return raw;
}

void GameObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    RefreshActive(transform.parent_ ? transform.parent_->owner_->activeInHierarchy_ : true);
}

void GameObject::RefreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_;
    // Children depend on this object only through this flag, so the walk can stop. Activating an
    // object below an inactive parent ends here, with only activeSelf_ changed.
    if (now == activeInHierarchy_) {
        return;
    }
    activeInHierarchy_ = now;
    // Templates still update their flags and their children's, but the engine hears nothing of it.
    if (engine_ && !template_) {
        if (now)
            engine_->OnActivated(*this);
        else
            engine_->OnDeactivated(*this);
    }
    for (Transform* ch : transform.children_) ch->owner_->RefreshActive(now);
}

void GameObject::SendMessage(std::string_view method) {
    bool any = false;
    // Goes by index because a called method may attach a component and reallocate the vector; one
    // added that way is visited too.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed()) continue;
        for (const MethodEntry& m : c->Methods())
            if (method == m.name) {
                any = true;
                if (engine_)
                    engine_->Guard(*c, m.name, [&] { m.call(*c); });
                else
                    m.call(*c);
            }
    }
    (void)any;
}

}  // namespace engine
