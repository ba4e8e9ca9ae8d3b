/*
 * Pairs a raw pointer with a shared life token. The token outlives the target for as long as a Ref
 * holds it, so get() can read its flag after the target's memory is gone.
 */
#pragma once
// Weak references between objects: a Ref reads as empty once its target is destroyed.
#include <memory>

namespace engine {

struct LifeToken {
    bool alive = true;
};
using LifeHandle = std::shared_ptr<LifeToken>;

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Reset(target); }
    template <class U>
    Ref(const Ref<U>& other) : ptr_(other.ptr_), token_(other.token_) {}

    void Reset(T* target = nullptr) {
        ptr_ = target;
        token_ = target ? target->Life() : nullptr;
    }
    T* get() const { return (token_ && token_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    // Needs a live target: get() gives null for an empty Ref or a dead one.
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    template <class U> friend class Ref;
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> token_;
};

}  // namespace engine
