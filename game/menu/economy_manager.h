#pragma once
// A self-contained calculator of per-level rewards and experience: a designer table gives each
// level's gold, cash, score and experience and the enemies whose kills add experience; replays
// pay a quarter of the cash; experience levels up against a threshold table; a result popup can
// be filled. It keeps its own keys and nothing in the game's flow calls it.
//
// One instance per process: a later one removes its own object at wake-up.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace game {

struct Enemy {
    std::string EnemyName;
    int EnemyTag = 0;
    int killReward = 0;
    int CountPerLevel = 0;
    int XP = 0;  // experience per kill
};

struct LevelDesign {
    int Gold = 0, Cash = 0, Score = 0, LevelXP = 0, KillXP = 0, ReplayCoins = 0, ReplayMax = 0, NoOfWaves = 0,
        WavesCount = 0;
};

struct Economy {
    int Level = 0;
    std::vector<Enemy> enemy;
    LevelDesign Leveldesign;
};

struct PopUp {
    engine::Ref<engine::GameObject> PopUpObject;
    engine::Ref<engine::Text> Coin, Cash, XP, Level, LevelBar, XPBar, LevelNumber;
    engine::Ref<engine::Button> Home, Replay;
};

class EconomyManager final : public engine::Component {
    WW_COMPONENT(EconomyManager)
public:
    std::vector<Economy> economymanager;  // entry level - 1 for level numbers from 1
    PopUp popup;
    std::vector<int> LevelXPThreshold;  // by experience level: the points needed to leave it
    inline static bool ObjCreated = false;

    // A level outside the table reads as a level worth nothing (logged once per level).
    int TotalXpforLevel(int Level);
    int GoldforThisLevel(int Level);
    int ScoreforThisLevel(int Level);
    int CashforThisLevel(int Level);  // full the first time, a quarter after (integer division)
    int KillXP(int CurrentLevel);
    int GetCurrentXPLevel();
    int GetCurrentLevel();
    void SetCurrentLevel(int Level);
    void IncrementLevel();
    // Adds experience; at most one experience level is gained per call, the surplus waits.
    void PostXP(int XP);
    void GameWon();
    void GameLost();
    void OnGameOver(int Level);
    void HidePopUp();
    void OnButtonKill(int Level);

    void Awake() override;
    void Start() override;
    void RemapRefs(const engine::CloneMap& map) override;

    WW_METHODS(WW_METHOD(EconomyManager, GameWon), WW_METHOD(EconomyManager, GameLost),
               WW_METHOD(EconomyManager, HidePopUp), WW_METHOD(EconomyManager, IncrementLevel))

private:
    const LevelDesign& Design(int level);
    const Economy* Entry(int level);
    std::vector<int> warned_;  // levels already reported as outside the table
};

}  // namespace game
