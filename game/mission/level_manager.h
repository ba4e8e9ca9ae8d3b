#pragma once
// Turns the player's choices into the live driving scene before anything else there starts:
// the chosen car in its colour at the mode's start point, the chosen level, the mode's sky and sun.
#include <memory>
#include <vector>

#include "engine/core/object.h"

namespace engine {
class Light;
class Material;
class MeshRenderer;
class Skybox;
}  // namespace engine

namespace game {

class Level;

class LevelManager final : public engine::Component {
    WW_COMPONENT(LevelManager)
public:
    std::vector<engine::Ref<engine::GameObject>> CarsList;         // by vehicle index, all inactive
    std::vector<engine::Ref<engine::MeshRenderer>> CarsBodyList;  // each car's painted body
    std::vector<engine::Color> CarColorList;                       // by colour index
    std::vector<engine::Ref<engine::GameObject>> LevelList;       // 30: mode 1 at 0..9, mode 2 at 10..19, ...
    engine::Ref<Level> currlevel;                                  // set at wake-up
    int CarIndex = 0;
    engine::Color carColorGen;
    std::vector<std::shared_ptr<engine::Material>> skyList;        // per mode
    std::vector<engine::Color> lightColorList;                     // sun colour per mode
    engine::Ref<engine::Skybox> mainCamSkybox;
    engine::Ref<engine::Light> directionalLight;
    std::vector<engine::Ref<engine::GameObject>> CarInitPos;      // start point per mode

    // Runs before every other component of the scene.
    int ExecutionOrder() const override { return -1000; }
    void Awake() override;
    void Start() override;

    // Paints the selected car with the selected colour again.
    void CarColorChange();
    // The active player car (CarsList[CarIndex]).
    engine::GameObject* PlayerCar() const;

    WW_METHODS(WW_METHOD(LevelManager, CarColorChange))
    void RemapRefs(const engine::CloneMap& map) override;
};

}  // namespace game
