/*
 * Steps through a level's task objects, switching the rest off before turning one on. The index
 * starts at -1, so the first AssignNextTask turns on entry 0. The mission HUD makes these calls
 * and opens the delivery panel itself after the last task.
 */
#include "game/mission/level.h"

#include "engine/core/log.h"
#include "engine/render/particles.h"
#include "engine/tween/tween.h"

namespace game {

void Level::AssignNextTask() {
    ++localActiveTaskNo;
    if (localActiveTaskNo > TotalNoTask) return;
    DisableAllTask();
    // The previous task's object is already off here, so a list that is too short leaves none
    // active.
    if (localActiveTaskNo >= int(TaskList.size())) {
        engine::LogWarning("Level {}: no task object {} ({} listed)", gameObject().name, localActiveTaskNo,
                           TaskList.size());
        return;
    }
    if (engine::GameObject* task = TaskList[size_t(localActiveTaskNo)].get()) task->SetActive(true);
}

void Level::DisableAllTask() {
    for (auto& task : TaskList)
        if (task) task->SetActive(false);
}

void Level::RemapRefs(const engine::CloneMap& map) {
    for (auto& t : TaskList) map.Remap(t);
    map.Remap(FinalDestinationPanel);
    map.Remap(SmokeParticleObj);
    map.Remap(PaintDoorObj);
    map.Remap(washingPanel);
    map.Remap(tweenLifter);
    for (auto* r : {&carPos_Paint, &carPos_wash, &carPos_Lifter, &carPos_Oil, &carPos_Engine, &carFinalPos_Deliver})
        map.Remap(*r);
}

}  // namespace game
