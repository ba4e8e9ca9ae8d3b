#include "content/scenes/gameplay_scene.h"

#include "content/scenes/scene_registry.h"

namespace content {

void BuildGamePlayScene() {
    CreateSoundControllerObject();
    engine::CreateObject("Yard");
}

}  // namespace content
