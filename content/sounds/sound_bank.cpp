/*
 * Lists the clips that the disk cache is written from and checked against, and assembles a full
 * bank from the four groups of sounds. The table is static, so the returned span stays valid for
 * the whole run. A clip listed here but not added makes WriteCache fail, and a changed count makes
 * ReadCache refuse an existing file.
 */
#include "content/sounds/sound_bank.h"

#include "content/sounds/sound_parts.h"

namespace content::sounds {

std::span<const ClipInfo> Catalogue() {
    static const ClipInfo clips[] = {
        {kMenuMusic, 20.0f, true},     {kIngameMusic, 24.0f, true},   {kButtonClick, 0.08f, false},
        {kLevelComplete, 2.6f, false}, {kGameOver, 2.8f, false},      {kGreenRing, 0.7f, false},
        {kStarPickup, 0.9f, false},    {kCoin, 0.45f, false},         {kCarCrash, 1.6f, false},
        {kGreeting1, 0.52f, false},    {kGreeting2, 0.73f, false},    {kGreeting3, 0.85f, false},
        {kCrashVoice1, 0.75f, false},  {kCrashVoice2, 0.87f, false},  {kCrashVoice3, 0.55f, false},
        {kHorn1, 0.6f, false},         {kHorn2, 1.05f, false},        {kHorn3, 0.42f, false},
        {kEngineIdle, 1.0f, true},     {kEngineLow, 1.0f, true},      {kEngineHigh, 1.0f, true},
        {kBoost, 2.0f, true},          {kGearChange, 0.25f, false},   {kSirenWail, 4.0f, true},
        {kSirenYelp, 1.6f, true},      {kRollAsphalt, 2.0f, true},    {kRollGravel, 2.0f, true},
        {kRollGrass, 2.0f, true},      {kSkid, 2.0f, true},
    };
    return clips;
}

// Must name the same clips that AddMusic defers, because StartLoadingBank skips these when it
// prepares the others.
bool MadeWhenNeeded(std::string_view name) { return name == kMenuMusic || name == kIngameMusic; }

engine::SoundBank BuildSoundBank() {
    engine::SoundBank bank;
    AddMusic(bank);
    AddVoices(bank);
    AddEffects(bank);
    AddVehicle(bank);
    return bank;
}

}  // namespace content::sounds
