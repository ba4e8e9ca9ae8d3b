#pragma once
// When progress cannot be saved (read-only folder, full disk), the store keeps changes in memory.
// This service tells the player once, on screen, and asks the store each second to try again.
#include <chrono>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/ref.h"

namespace game {

class SaveNotice final : public engine::EngineService {
public:
    static constexpr double kShowSeconds = 8.0;  // real time on screen
    static constexpr int kSortingOrder = 900;    // over the game's screens, under the ads

    void OnLateFrame() override;
    // The notice's text while it is on screen, else empty.
    std::string visibleText() const;

private:
    void Show(const std::string& problem);

    engine::Ref<engine::GameObject> root_;
    bool shown_ = false;
    double hideAt_ = 0;
    std::chrono::steady_clock::time_point nextRetry_{};
};

}  // namespace game
