#pragma once
// Pictures painted from signed distances: no picture files ship with the game.
#include <functional>
#include <string>

#include "engine/ui/ui.h"

namespace content::pictures {

// How much of a pixel a shape covers, from its signed distance in pixels (negative inside).
float Coverage(float signedDistance);
// Signed distance to a rectangle of half size `half` with corners rounded by `r`.
float RoundRect(engine::Vec2 p, engine::Vec2 half, float r);
// Distance to the segment a-b.
float Segment(engine::Vec2 p, engine::Vec2 a, engine::Vec2 b);
// `c` laid over `under` with coverage `a`.
engine::Color Over(engine::Color under, engine::Color c, float a);
// Registers a w x h picture under `name`, painted when first drawn (so `paint` must own what it
// uses). `paint` gets the pixel centre relative to the picture's centre, y down.
void Register(const std::string& name, int w, int h, std::function<engine::Color(engine::Vec2)> paint);

}  // namespace content::pictures
