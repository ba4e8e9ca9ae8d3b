#pragma once
// One mission level: its tasks in bay order, the delivery point, and the bay props and parking
// anchors its tasks use. The mission HUD walks the task sequence through it.
#include <vector>

#include "engine/core/object.h"

namespace engine {
class ParticleSystem;
class TweenPosition;
class TweenRotation;
}  // namespace engine

namespace game {

class Level final : public engine::Component {
    WW_COMPONENT(Level)
public:
    int TotalNoTask = 1;  // 1 to 5
    // Task i holds bay i's trigger ring and the arrow's target for that task.
    std::vector<engine::Ref<engine::GameObject>> TaskList;
    engine::Ref<engine::GameObject> FinalDestinationPanel;  // off until every task is done
    int localActiveTaskNo = -1;

    // Bay props (absent in levels that never reach that bay).
    engine::Ref<engine::ParticleSystem> SmokeParticleObj;  // paint booth smoke
    engine::Ref<engine::TweenRotation> PaintDoorObj;        // forward opens, reverse closes
    engine::Ref<engine::GameObject> washingPanel;           // wash bay spray
    engine::Ref<engine::TweenPosition> tweenLifter;         // forward raises, reverse lowers

    // Where the car is parked for each bay (local position and rotation are copied).
    engine::Ref<engine::GameObject> carPos_Paint, carPos_wash, carPos_Lifter, carPos_Oil, carPos_Engine;
    engine::Ref<engine::GameObject> carFinalPos_Deliver;  // world position at delivery

    // Activates the next task object alone.
    void AssignNextTask();
    void DisableAllTask();

    WW_METHODS(WW_METHOD(Level, AssignNextTask), WW_METHOD(Level, DisableAllTask))
    void RemapRefs(const engine::CloneMap& map) override;
};

}  // namespace game
