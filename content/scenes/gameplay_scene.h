#pragma once
// The driving scene "GamePlay": the workshop yard with its roads, buildings and five bays, the
// five drivable cars, the 30 mission levels (each built from its level file when it is chosen)
// and the mission HUD with its panels.
namespace content {
void BuildGamePlayScene();
}
