#pragma once
// The notice shown when progress cannot be saved (content/layouts/save_notice.json).
#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace content {

// Builds the notice on `canvas`; returns the label its message goes into.
engine::Text* BuildSaveNotice(engine::GameObject* canvas);

}  // namespace content
