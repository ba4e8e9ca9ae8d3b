#pragma once
// The advertising facade lives in game/services, above this layer. It registers itself here
// when it becomes the single instance, so the scene flow can reach it without depending on it.
// A facade whose object was destroyed counts as absent.
#include "engine/core/object.h"

namespace game {

class AdsFacadeLink {
public:
    virtual ~AdsFacadeLink() = default;
    virtual void OnLoading() = 0;
    virtual void ShowBanner() = 0;

    static void Register(engine::Component& owner, AdsFacadeLink& facade);
    static void Unregister(const AdsFacadeLink& facade);
    static AdsFacadeLink* Instance();  // nullptr when none is present
};

}  // namespace game
