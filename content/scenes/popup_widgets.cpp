/*
 * Label, Picture, TextButton and Backdrop each create an element under the given parent, style it
 * and return it; GrowIn only passes an existing window on to the UI kit.
 */
#include "content/scenes/popup_widgets.h"

#include "content/scenes/scene_registry.h"
#include "engine/ui/kit.h"
#include "game/core/sound_controller.h"

using namespace game;

namespace content::popup {

engine::Text* Label(const std::string& name, engine::GameObject* parent, const std::string& text, engine::Vec2 pos,
                    engine::Vec2 size, int fontSize, engine::Color color, bool bold) {
    engine::Text* t = CreateText(name, parent, text, pos, size, fontSize);
    t->color = color;
    if (bold) t->fontStyle = engine::FontStyle::Bold;
    return t;
}

engine::Image* Picture(const std::string& name, engine::GameObject* parent, const char* sprite, engine::Vec2 pos,
                       engine::Vec2 size, engine::Color color) {
    engine::Image* img = CreateImage(name, parent, engine::Sprite(sprite), pos, size);
    img->color = color;
    img->raycastTarget = false;
    return img;
}

engine::Button* TextButton(const std::string& name, engine::GameObject* parent, const std::string& label,
                           engine::Vec2 pos, engine::Vec2 size, engine::Color color, int fontSize) {
    // The caption passed here is empty because a Label child is added below, which brings the bold
    // white style and fontSize.
    engine::Button* b = CreateButton(name, parent, "", pos, size);
    auto* img = b->GetComponent<engine::Image>();
    img->sprite = engine::Sprite("Button");
    img->color = color;
    if (!label.empty()) Label("Label", &b->gameObject(), label, {0, 0}, size, fontSize, engine::Color::White(), true);
    b->onClick.AddListener([] {
        // Looked up at each press, so a button can be built before the SoundController exists;
        // with none found, this listener plays nothing.
        if (auto* sc = engine::FindObjectOfType<SoundController>()) sc->ButtonSoundPlay();
    });
    return b;
}

engine::GameObject* Backdrop(const std::string& name, engine::GameObject* parent, float alpha) {
    // The zero size is only a start: Stretch then fits the object to its parent.
    engine::GameObject* obj = CreateUiObject(name, parent, {0, 0}, {0, 0});
    Stretch(obj);
    // Unlike in Picture, raycastTarget is left as created, so this image can catch taps.
    AddImage(obj, engine::Sprite("White"), {0, 0, 0, alpha});
    return obj;
}

void GrowIn(engine::GameObject* window) { engine::kit::GrowIn(window, 0.7f); }

}  // namespace content::popup
