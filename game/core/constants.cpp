/*
 * Maps settings and progress values to preference keys, with the value for an absent key given at
 * each read. The cash and score setters hand AddInt a difference, so a caller that passes a whole
 * balance would add it on top of the stored one.
 */
#include "game/core/constants.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"

using engine::Prefs;

namespace game {

bool Constants::isSoundOn() { return Prefs::GetInt(PrefKeys::Sound, 0) == 0; }
bool Constants::isMusicOn() { return Prefs::GetInt(PrefKeys::Music, 0) == 0; }
void Constants::setSound(int val) { Prefs::SetInt(PrefKeys::Sound, val); }
void Constants::setMusic(int val) { Prefs::SetInt(PrefKeys::Music, val); }

int Constants::GetTotalCash() { return Prefs::GetInt(PrefKeys::TotalCash, 0); }
// Added in the store in one step, so no other write of the balance can be undone by this one.
void Constants::SetTotalCash(int newVal) { Prefs::AddInt(PrefKeys::TotalCash, newVal); }
// Widened before negating, since the negative of the smallest int doesn't fit an int. The last
// argument is the floor: consuming 80 from a balance of 50 leaves 0, not -30.
void Constants::ConsumeTotalCash(int consumeCash) { Prefs::AddInt(PrefKeys::TotalCash, -int64_t(consumeCash), 0); }

int Constants::GetTotalScore() { return Prefs::GetInt(PrefKeys::TotalScore, 0); }
void Constants::SetTotalScore(int newVal) { Prefs::AddInt(PrefKeys::TotalScore, newVal); }

std::string Constants::GetVehicleControl() { return Prefs::GetString(PrefKeys::VehicleControl, "tilt"); }
void Constants::SetVehicleControl(const std::string& newVal) { Prefs::SetString(PrefKeys::VehicleControl, newVal); }

}  // namespace game
