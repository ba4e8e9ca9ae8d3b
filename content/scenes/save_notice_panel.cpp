/*
 * Builds the notice from its layout, wiring its buttons to no controller, and returns the "Text"
 * label.
 */
#include "content/scenes/save_notice_panel.h"

#include "content/scenes/layout_loader.h"

namespace content {

engine::Text* BuildSaveNotice(engine::GameObject* canvas) {
    layouts::Layout ui = layouts::BuildLayout("save_notice", canvas);
    engine::Text* text = ui.Get<engine::Text>("Text");
    ui.Finish({});
    return text;
}

}  // namespace content
