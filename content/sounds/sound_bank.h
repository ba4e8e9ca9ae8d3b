#pragma once
// The game's sound bank: every clip is synthesized by code in this folder (nothing ships on disk).
// Building it is deterministic; the result is cached in $XDG_CACHE_HOME/wrenchway per synthesis
// version, so later starts only read it.
#include <filesystem>
#include <span>

#include "engine/audio/audio.h"

namespace content::sounds {

// Clip names. Lengths are in seconds; loops repeat seamlessly end to start.
inline constexpr const char* kMenuMusic = "menu_music";          // 20 s loop, 96 BPM
inline constexpr const char* kIngameMusic = "ingame_music";      // 24 s loop, 120 BPM
inline constexpr const char* kButtonClick = "button_click";      // 0.08 s
inline constexpr const char* kLevelComplete = "level_complete";  // 2.6 s jingle
inline constexpr const char* kGameOver = "game_over";            // 2.8 s jingle
inline constexpr const char* kGreenRing = "green_ring";          // 0.7 s chime
inline constexpr const char* kStarPickup = "star_pickup";        // 0.9 s sparkle
inline constexpr const char* kCoin = "coin";                     // 0.45 s
inline constexpr const char* kCarCrash = "car_crash";            // 1.6 s thud and debris
inline constexpr const char* kGreeting1 = "greeting_hey";        // voice "hey!"
inline constexpr const char* kGreeting2 = "greeting_hello";      // voice "hello!"
inline constexpr const char* kGreeting3 = "greeting_welcome";    // voice "welcome!"
inline constexpr const char* kCrashVoice1 = "crash_whoa";        // voice "whoa!"
inline constexpr const char* kCrashVoice2 = "crash_oh_no";       // voice "oh no!"
inline constexpr const char* kCrashVoice3 = "crash_ouch";        // voice "ouch!"
inline constexpr const char* kHorn1 = "horn_sedan";              // two-tone car horn
inline constexpr const char* kHorn2 = "horn_truck";              // low, long
inline constexpr const char* kHorn3 = "horn_double_tap";         // two short beeps
inline constexpr const char* kEngineIdle = "engine_idle";        // loop
inline constexpr const char* kEngineLow = "engine_low";          // loop
inline constexpr const char* kEngineHigh = "engine_high";        // loop
inline constexpr const char* kBoost = "boost";                   // loop-able whoosh, 2 s
inline constexpr const char* kGearChange = "gear_change";        // 0.25 s clunk
inline constexpr const char* kSirenWail = "siren_wail";          // loop
inline constexpr const char* kSirenYelp = "siren_yelp";          // loop
inline constexpr const char* kRollAsphalt = "roll_asphalt";      // loop, tyre hum
inline constexpr const char* kRollGravel = "roll_gravel";        // loop, crunch
inline constexpr const char* kRollGrass = "roll_grass";          // loop, swish
inline constexpr const char* kSkid = "tyre_skid";                // loop, screech

struct ClipInfo {
    const char* name;
    float seconds;
    bool loop;
};

// Every clip of the bank with its length; the bank holds exactly these.
std::span<const ClipInfo> Catalogue();

// Synthesizes the whole bank.
engine::SoundBank BuildSoundBank();

// The bank from `cacheFile` when that holds this version's bank, else synthesized and written
// there (an empty path: synthesized, nothing written). A damaged file is logged and replaced.
// Clips read from the file are views of it and read their samples when first asked for.
engine::SoundBank LoadOrBuildSoundBank(const std::filesystem::path& cacheFile);
std::filesystem::path SoundCacheFile();  // empty when neither XDG_CACHE_HOME nor HOME is set

// Starts reading or synthesizing the process's bank on a worker thread; call early at start-up.
// Clips read from the cache are read ahead on the worker only once SoundOutputOpened says the
// output plays them (a real device or a capture); otherwise only when asked for.
void StartLoadingBank();
void SoundOutputOpened(bool playsSamples);
// The process's bank (waits for the worker if it is still busy), kept for the whole run. Its music
// loops may still be in the making: a clip that is not ready yet waits for its samples when played.
const engine::SoundBank& Bank();
// A mission is loading: its music loop is made (or read) on a worker from now on.
void PrepareMissionSounds();

}  // namespace content::sounds
