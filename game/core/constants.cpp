#include "game/core/constants.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"

using engine::Prefs;

namespace {
// Balances are 32-bit in the store; sums saturate instead of wrapping into a negative balance.
int Saturate(int64_t v) {
    return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

bool Constants::isSoundOn() { return Prefs::GetInt(PrefKeys::Sound, 0) == 0; }
bool Constants::isMusicOn() { return Prefs::GetInt(PrefKeys::Music, 0) == 0; }
void Constants::setSound(int val) { Prefs::SetInt(PrefKeys::Sound, val); }
void Constants::setMusic(int val) { Prefs::SetInt(PrefKeys::Music, val); }

int Constants::GetTotalCash() { return Prefs::GetInt(PrefKeys::TotalCash, 0); }
void Constants::SetTotalCash(int newVal) {
    Prefs::SetInt(PrefKeys::TotalCash, Saturate(int64_t(GetTotalCash()) + newVal));
}
void Constants::ConsumeTotalCash(int consumeCash) {
    Prefs::SetInt(PrefKeys::TotalCash, Saturate(std::max<int64_t>(0, int64_t(GetTotalCash()) - consumeCash)));
}

int Constants::GetTotalScore() { return Prefs::GetInt(PrefKeys::TotalScore, 0); }
void Constants::SetTotalScore(int newVal) {
    Prefs::SetInt(PrefKeys::TotalScore, Saturate(int64_t(GetTotalScore()) + newVal));
}

std::string Constants::GetVehicleControl() { return Prefs::GetString(PrefKeys::VehicleControl, "tilt"); }
void Constants::SetVehicleControl(const std::string& newVal) { Prefs::SetString(PrefKeys::VehicleControl, newVal); }
