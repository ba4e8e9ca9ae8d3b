#pragma once
namespace content {
// The driving scene. For now the empty yard the mission content is built into.
void BuildGamePlayScene();
}
