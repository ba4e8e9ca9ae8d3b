#pragma once
namespace content {
// The first scene: the logo grows after 2 s and the menu follows 3 s later, or at the first tap.
void BuildSplashScene();
// Paints the splash's background on a worker while the window opens, so its first frame finds it
// made. Without it the background is painted when first drawn.
void StartPaintingSplash();
}
