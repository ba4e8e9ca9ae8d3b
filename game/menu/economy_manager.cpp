/*
 * Answers reward queries from the designer table and keeps progress in stored keys. The queries go
 * through Entry, so a level outside the table yields zeros instead of a bad index. OnGameOver
 * joins the parts: it posts the experience first and then fills the popup from the updated values.
 * CashforThisLevel writes as well as reads, so the number of calls to it matters.
 */
#include "game/menu/economy_manager.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "game/core/pref_keys.h"
#include "game/core/process_state.h"

using engine::Prefs;

namespace game {

namespace {
// Sums are formed in 64 bits and clamped here: 2147483647 + 1 stays 2147483647, where int
// arithmetic would overflow, which is undefined.
int Saturate(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }
void Show(const engine::Ref<engine::Text>& t, const std::string& s) {
    if (t) t->text = s;
}
}  // namespace

void EconomyManager::Awake() {
    if (ObjCreated) {
        engine::Destroy(&gameObject());
        return;
    }
    // Reached only by the instance that stays. Without the reset, the static flag would make the
    // next manager destroy itself.
    AddProcessStateReset([] { ObjCreated = false; });
    ObjCreated = true;
    engine::MarkPersistent(&gameObject());
}

void EconomyManager::Start() {
    if (!Prefs::HasKey(PrefKeys::CurrentLevel)) Prefs::SetInt(PrefKeys::CurrentLevel, 1);
    if (!Prefs::HasKey(PrefKeys::XPLevel)) Prefs::SetInt(PrefKeys::XPLevel, 1);
}

// Level 1 is entry 0; level 0 or one past the end gives null. The pointer leads into
// economymanager, so it must not be kept across a change to that vector.
const Economy* EconomyManager::Entry(int level) {
    if (level >= 1 && level <= int(economymanager.size())) return &economymanager[size_t(level - 1)];
    if (std::find(warned_.begin(), warned_.end(), level) == warned_.end()) {
        warned_.push_back(level);
        engine::LogWarning("economy: level {} is not in the table of {} levels; it is worth nothing", level,
                           economymanager.size());
    }
    return nullptr;
}

const LevelDesign& EconomyManager::Design(int level) {
    // Static, so the reference returned for an unknown level stays valid after the call.
    static const LevelDesign kNothing;
    const Economy* e = Entry(level);
    return e ? e->Leveldesign : kNothing;
}

int EconomyManager::TotalXpforLevel(int Level) {
    const LevelDesign& d = Design(Level);
    return Saturate(int64_t(d.LevelXP) + d.KillXP);
}
int EconomyManager::GoldforThisLevel(int Level) { return Design(Level).Gold; }
int EconomyManager::ScoreforThisLevel(int Level) { return Design(Level).Score; }

// The first call for a level uses up its full payment, even if the caller only displays or logs
// the result. A Cash of 1000 gives 1000 once and 250 from then on; a Cash of 7 drops to 1.
int EconomyManager::CashforThisLevel(int Level) {
    const int cash = Design(Level).Cash;
    if (Prefs::HasKey(PrefKeys::Replay(Level))) return cash / 4;
    Prefs::SetString(PrefKeys::Replay(Level), "true");
    return cash;
}

int EconomyManager::KillXP(int CurrentLevel) {
    const Economy* e = Entry(CurrentLevel);
    if (!e) return 0;
    int64_t sum = 0;
    // One factor is widened before the multiplication, so the product cannot overflow int either.
    for (const Enemy& en : e->enemy) sum += int64_t(en.CountPerLevel) * en.XP;
    return Saturate(sum);
}

int EconomyManager::GetCurrentXPLevel() { return Prefs::GetInt(PrefKeys::XPLevel); }
int EconomyManager::GetCurrentLevel() { return Prefs::GetInt(PrefKeys::CurrentLevel); }
void EconomyManager::SetCurrentLevel(int Level) { Prefs::SetInt(PrefKeys::CurrentLevel, Level); }
void EconomyManager::IncrementLevel() { SetCurrentLevel(Saturate(int64_t(GetCurrentLevel()) + 1)); }

// The points are stored before the threshold lookup, so they are kept when the level has no entry.
// Example: at experience level 1 with LevelXPThreshold[1] = 100, 80 stored points plus 150 make
// 230; 130 are kept and the level becomes 2. Those 130 are compared with LevelXPThreshold[2] only
// at the next call.
void EconomyManager::PostXP(int XP) {
    const int xp = Saturate(int64_t(Prefs::GetInt(PrefKeys::XP)) + XP);
    Prefs::SetInt(PrefKeys::XP, xp);
    const int level = GetCurrentXPLevel();
    if (level < 0 || level >= int(LevelXPThreshold.size())) {
        engine::LogWarning("economy: no threshold for experience level {}; the points wait", level);
        return;
    }
    const int threshold = LevelXPThreshold[size_t(level)];
    if (xp >= threshold) {
        Prefs::SetInt(PrefKeys::XP, xp - threshold);
        Prefs::SetInt(PrefKeys::XPLevel, level + 1);
    }
}

void EconomyManager::GameWon() { OnGameOver(GetCurrentLevel()); }
void EconomyManager::GameLost() {}

void EconomyManager::OnGameOver(int Level) {
    if (popup.PopUpObject) popup.PopUpObject->SetActive(true);
    // Posted before the texts are filled, so the experience level shown below already includes a
    // level gained here.
    PostXP(TotalXpforLevel(GetCurrentLevel()));
    Show(popup.Coin, std::to_string(GoldforThisLevel(Level)));
    // This also marks the level as replayed, so a second popup for the same level shows a quarter
    // of the cash.
    Show(popup.Cash, std::to_string(CashforThisLevel(Level)));
    Show(popup.XP, std::to_string(TotalXpforLevel(Level)));
    Show(popup.Level, std::to_string(GetCurrentXPLevel()));
    Show(popup.LevelNumber, std::to_string(GetCurrentLevel()));
    Show(popup.LevelBar, "Level  " + std::to_string(GetCurrentXPLevel()));
    Show(popup.XPBar, "XP     " + std::to_string(TotalXpforLevel(GetCurrentLevel())));
    // The listeners capture this Ref and test it, so a click after the manager is gone does
    // nothing.
    engine::Ref<EconomyManager> self(this);
    for (const auto& b : {popup.Home, popup.Replay})
        if (b) b->onClick.AddListener([self] {
            if (self) self->HidePopUp();
        });
}

void EconomyManager::HidePopUp() {
    if (popup.PopUpObject) popup.PopUpObject->SetActive(false);
}

void EconomyManager::OnButtonKill(int Level) { engine::LogInfo("Kill Reward = {}", CashforThisLevel(Level)); }

void EconomyManager::RemapRefs(const engine::CloneMap& map) {
    map.Remap(popup.PopUpObject);
    // The list holds pointers because a braced list of the Refs themselves would hold copies, and
    // Remap would leave the popup's own members unchanged.
    for (auto* t : {&popup.Coin, &popup.Cash, &popup.XP, &popup.Level, &popup.LevelBar, &popup.XPBar, &popup.LevelNumber})
        map.Remap(*t);
    map.Remap(popup.Home);
    map.Remap(popup.Replay);
}

}  // namespace game
