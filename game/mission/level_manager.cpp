/*
 * Builds the driving scene from the stored vehicle and colour and from the selected mode and
 * level. Awake activates and paints the car, places it, activates one level object and sets sky
 * and sun. The CarIndex and currlevel it leaves behind are what PlayerCar, CarColorChange and the
 * mission HUD read later, which is why it has to wake first. Start only reports that the level has
 * begun.
 */
#include "game/mission/level_manager.h"

#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/components.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"
#include "game/mission/level.h"
#include "game/services/ads_manager.h"
#include "game/services/analytics_events.h"

using namespace engine;

namespace game {

namespace {
// Stored choices index the scene's lists; one out of range falls back to the first entry.
int Checked(int value, size_t size, const char* what) {
    // An empty list rejects every value and still yields 0, so callers must test for an empty list
    // before indexing with the result.
    if (value >= 0 && size_t(value) < size) return value;
    LogWarning("LevelManager: {} {} is not in the scene's list of {}; using 0", what, value, size);
    return 0;
}
}  // namespace

void LevelManager::Awake() {
    const int mode = UIControllerState::SelectedMissionMode;
    // Modes count from 1 and the scene's lists from 0, so modes 1 to 3 become 0 to 2.
    const int modeIndex = (mode >= 1 && mode <= 3) ? mode - 1 : Checked(mode - 1, 3, "mission mode");

    // 1. The car.
    CarIndex = Checked(Prefs::GetInt(PrefKeys::SelectedVehicle, 0), CarsList.size(), "vehicle");
    GameObject* car = CarsList.empty() ? nullptr : CarsList[size_t(CarIndex)].get();
    if (car) car->SetActive(true);
    // 2. Its colour.
    CarColorChange();
    // The second vehicle keeps its own place in the yard.
    if (car && CarIndex != 1 && size_t(modeIndex) < CarInitPos.size() && CarInitPos[size_t(modeIndex)]) {
        const Transform& start = CarInitPos[size_t(modeIndex)]->transform;
        car->transform.SetPosition(start.position());
        car->transform.SetRotation(start.rotation());
    }

    // 3. The level.
    int level = UIControllerState::SelectedLevel;
    // Checked works on indices, hence the shift down and back up: level 12 becomes index 11, is
    // refused as out of range and ends up as level 1.
    if (level < 1 || level > 10) level = Checked(level - 1, 10, "level") + 1;
    // Counts from 1 across all modes: mode 2, level 3 gives 1 * 10 + 3 = 13, which is entry 12 of
    // LevelList.
    const size_t position = size_t(modeIndex * 10 + level);
    if (position - 1 < LevelList.size() && LevelList[position - 1]) {
        GameObject* obj = LevelList[position - 1].get();
        obj->SetActive(true);
        currlevel = obj->GetComponent<Level>();
    } else {
        LogError("LevelManager: the scene has no level object at position {}", position);
    }

    // 4. Sky and sun of the mode; any other mode keeps the scene's.
    if (mode >= 1 && mode <= 3) {
        // A sky or colour list too short for the mode leaves the scene's own setting in place.
        if (Skybox* sky = mainCamSkybox.get(); sky && size_t(mode - 1) < skyList.size())
            sky->material = skyList[size_t(mode - 1)];
        if (Light* sun = directionalLight.get(); sun && size_t(mode - 1) < lightColorList.size())
            sun->color = lightColorList[size_t(mode - 1)];
    }
}

void LevelManager::Start() {
    if (!AdsManager::Instance) return;
    AnalyticsEvents::SendLevelEvents(AnalyticsEvents::Start);
    const int level = UIControllerState::SelectedLevel;
    if (level <= 9) LogInfo("{}", AnalyticsEvents::LevelEventName(AnalyticsEvents::Start, level));
}

void LevelManager::CarColorChange() {
    if (CarColorList.empty()) return;
    const int index = Checked(Prefs::GetInt(PrefKeys::SelectedVehicleColor, 0), CarColorList.size(), "colour");
    // Kept even if the car has no body listed, because the HUD tints the paint booth smoke with
    // it.
    carColorGen = CarColorList[size_t(index)];
    // The colour is written to the shared material, so anything else drawn with that material
    // changes too.
    if (size_t(CarIndex) < CarsBodyList.size())
        if (MeshRenderer* body = CarsBodyList[size_t(CarIndex)].get())
            if (MaterialPtr m = body->sharedMaterial()) m->color = carColorGen;
}

GameObject* LevelManager::PlayerCar() const {
    return size_t(CarIndex) < CarsList.size() ? CarsList[size_t(CarIndex)].get() : nullptr;
}

void LevelManager::RemapRefs(const CloneMap& map) {
    for (auto& r : CarsList) map.Remap(r);
    for (auto& r : CarsBodyList) map.Remap(r);
    for (auto& r : LevelList) map.Remap(r);
    for (auto& r : CarInitPos) map.Remap(r);
    map.Remap(currlevel);
    map.Remap(mainCamSkybox);
    map.Remap(directionalLight);
}

}  // namespace game
