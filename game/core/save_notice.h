#pragma once
// When progress cannot be saved (read-only folder, full disk), the store keeps changes in memory.
// This service tells the player once, on screen, and asks the store each second to try again.
#include <chrono>
#include <functional>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/ref.h"
#include "engine/ui/ui.h"

namespace game {

class SaveNotice final : public engine::EngineService {
public:
    static constexpr double kShowSeconds = 8.0;  // real time on screen
    static constexpr int kSortingOrder = 900;    // over the game's screens, under the ads
    // Builds the notice on its canvas and returns the label the message goes into (the app hands
    // in the one made from the content's layout file).
    using Build = std::function<engine::Text*(engine::GameObject* canvas)>;
    explicit SaveNotice(Build build) : build_(std::move(build)) {}

    void OnLateFrame() override;
    // The notice's text while it is on screen, else empty.
    std::string visibleText() const;

private:
    void Show(const std::string& problem);

    Build build_;
    engine::Ref<engine::GameObject> root_;
    bool shown_ = false;
    double hideAt_ = 0;
    std::chrono::steady_clock::time_point nextRetry_{};
};

}  // namespace game
