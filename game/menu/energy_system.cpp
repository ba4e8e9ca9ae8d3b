#include "game/menu/energy_system.h"

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"

using engine::Prefs;

namespace game {

void EnergySystem::OnEnable() {
    currEnergy = Prefs::GetFloat(PrefKeys::Energy, 0.0f);
    engine::LogInfo("Curr Energy {}", currEnergy);
    UpdateUI();
}

void EnergySystem::Start() {
    // A fresh install starts with a full bar.
    if (!Prefs::HasKey(PrefKeys::Energy)) Prefs::SetFloat(PrefKeys::Energy, totalEnergy);
    UpdateUI();
}

void EnergySystem::UpdateUI() {
    currEnergy = Prefs::GetFloat(PrefKeys::Energy, 0.0f);
    // The image keeps the fraction within 0..1, so a stock above the maximum draws full.
    if (filler) filler->SetFillAmount(totalEnergy > 0.0f ? currEnergy / totalEnergy : 0.0f);
}

void EnergySystem::UpdateEnergy(float value) {
    Prefs::SetFloat(PrefKeys::Energy, Prefs::GetFloat(PrefKeys::Energy, 0.0f) + value);
    UpdateUI();
}

}  // namespace game
