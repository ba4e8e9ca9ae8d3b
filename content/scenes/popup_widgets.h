#pragma once
// The look and the small building blocks the bonus popups share: the palette, styled labels and
// pictures, coloured buttons that click, and the grow-in of a popup's window.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace content::popup {

inline constexpr engine::Color kWindow{0.15f, 0.18f, 0.23f, 1};
inline constexpr engine::Color kCard{0.07f, 0.09f, 0.12f, 0.95f};
inline constexpr engine::Color kRow{0.16f, 0.19f, 0.24f, 0.95f};
inline constexpr engine::Color kAmber{0.95f, 0.72f, 0.18f, 1};
inline constexpr engine::Color kGold{1.0f, 0.83f, 0.2f, 1};
inline constexpr engine::Color kGreen{0.22f, 0.70f, 0.36f, 1};
inline constexpr engine::Color kSteel{0.34f, 0.38f, 0.44f, 1};
inline constexpr engine::Color kDim{0.72f, 0.75f, 0.80f, 1};

engine::Text* Label(const std::string& name, engine::GameObject* parent, const std::string& text, engine::Vec2 pos,
                    engine::Vec2 size, int fontSize, engine::Color color, bool bold);
// An image that lets taps through to what lies under it.
engine::Image* Picture(const std::string& name, engine::GameObject* parent, const char* sprite, engine::Vec2 pos,
                       engine::Vec2 size, engine::Color color);
// A rounded button of `color` with a bold white label (none when empty) and the click sound.
engine::Button* TextButton(const std::string& name, engine::GameObject* parent, const std::string& label,
                           engine::Vec2 pos, engine::Vec2 size, engine::Color color, int fontSize = 30);
// A full-screen backdrop on `parent` that dims what is behind it and takes every tap meant for it.
engine::GameObject* Backdrop(const std::string& name, engine::GameObject* parent, float alpha);
// The popup's window grows into place each time it is shown (in real time).
void GrowIn(engine::GameObject* window);

}  // namespace content::popup
