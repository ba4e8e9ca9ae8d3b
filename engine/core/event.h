#pragma once
// A list of listeners that scene wiring fills in (button clicks, tween finishes).
#include <functional>
#include <vector>

namespace engine {

template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;
    void AddListener(Listener l) { listeners_.push_back(std::move(l)); }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t Count() const { return listeners_.size(); }
    void Invoke(Args... args) const {
        auto copy = listeners_;  // a listener may change the list
        for (auto& l : copy) l(args...);
    }

private:
    std::vector<Listener> listeners_;
};

}  // namespace engine
