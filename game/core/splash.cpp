/*
 * Runs one coroutine that switches on the logo's tween after 2 seconds and loads the menu 3
 * seconds later, about 5 in all, even when there is no tween.
 */
#include "game/core/splash.h"

#include "engine/core/engine.h"
#include "engine/tween/tween.h"

namespace game {

void Splash::Start() { StartCoroutine(Sequence()); }

engine::Routine Splash::Sequence() {
    co_await engine::WaitRealSeconds(kLogoDelay);
    engine::TweenScale* tween = splashImage ? splashImage->GetComponent<engine::TweenScale>() : nullptr;
    if (tween) tween->SetEnabled(true);
    else engine::LogWarning("Splash: no scale tween on the splash image; the logo stays still");
    co_await engine::WaitRealSeconds(kMenuDelay);
    engine::SceneManager::LoadScene("MainMenu");
}

}  // namespace game
