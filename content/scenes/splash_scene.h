#pragma once
namespace content {
// The first scene: the logo grows after 2 s and the menu follows 3 s later, or at the first tap.
void BuildSplashScene();
}
