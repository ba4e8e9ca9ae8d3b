#pragma once
// The yard's ground kinds, by the tag their colliders carry, and what a wheel shows and sounds
// like on each: dust colour, rolling sound, skid sound.
#include <vector>

#include "game/driving/vehicle_control.h"

namespace content::surfaces {

inline constexpr char kStreet[] = "street";  // untyped road (the default tag of a wheel surface)
inline constexpr char kAsphalt[] = "asphalt";
inline constexpr char kConcrete[] = "concrete";
inline constexpr char kGrass[] = "grass";
inline constexpr char kGravel[] = "gravel";

// One entry per surface; grass and gravel raise dust while simply rolling.
std::vector<game::HitGround> HitGroundTable();

}  // namespace content::surfaces
