/*
 * Pairs each ground tag with a skid sound, a rolling sound and a dust colour, looking the sounds
 * up in the shared bank as the table is built. The paved tags share their sounds and differ in
 * dust; grass and gravel use their rolling sound for skids too.
 */
#include "content/cars/surfaces.h"

#include "content/sounds/sound_bank.h"

using namespace game;

namespace content::surfaces {

std::vector<HitGround> HitGroundTable() {
    namespace s = content::sounds;
    const engine::SoundBank& bank = s::Bank();
    // Skid comes before roll and both are plain strings, so swapping them still compiles.
    auto entry = [&](const char* tag, bool grounded, const char* skid, const char* roll, engine::Color dust) {
        HitGround g;
        g.tag = tag;
        g.grounded = grounded;
        g.brakeSound = bank.Get(skid);
        g.groundSound = bank.Get(roll);
        g.brakeColor = dust;
        return g;
    };
    // Paved ground smokes pale grey when a tyre slides; loose ground throws its own colour.
    return {
        entry(kStreet, false, s::kSkid, s::kRollAsphalt, {0.86f, 0.86f, 0.88f, 0.55f}),
        entry(kAsphalt, false, s::kSkid, s::kRollAsphalt, {0.82f, 0.82f, 0.85f, 0.55f}),
        entry(kConcrete, false, s::kSkid, s::kRollAsphalt, {0.93f, 0.9f, 0.84f, 0.5f}),
        entry(kGrass, true, s::kRollGrass, s::kRollGrass, {0.52f, 0.46f, 0.3f, 0.7f}),  // dry earth
        entry(kGravel, true, s::kRollGravel, s::kRollGravel, {0.74f, 0.63f, 0.46f, 0.62f}),
    };
}

}  // namespace content::surfaces
