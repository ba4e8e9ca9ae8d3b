#pragma once
// Level files: content/levels/mode<M>_level<LL>.json, one per level.
//
//   { "mode": 1, "level": 3, "tasks": 2,
//     "route":    [[[x, z], ...], ...],          one leg per task, then one to the customer
//     "rings":    [{"position": [x, z], "yaw": deg}, ...],
//     "stars":    [[x, z], ...],                 one to three
//     "hurdles":  [{"kind": "cone"|"barrier"|"parked_car"|"crates", "position": [x, z], "yaw": deg}],
//     "traffic":  [{"path": [[x, z], ...], "speed": m/s, "start": m, "loop": true}],
//     "delivery": {"position": [x, z], "yaw": deg} }
//
// Every file is validated when read; an error names the file and the field. A level whose file
// is missing or broken is logged and replaced by the generated layout of that level.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/levels/level_data.h"

namespace content::levels {

std::string LevelFileName(int mode, int level);  // "mode1_level03.json"

// Where the files are read from: the directory set here ("" clears it), else the content folder's
// levels/ (content/files/content_files.h).
void SetLevelDirectory(std::string dir);
std::string LevelDirectory();

// Parses and validates one document. On failure returns nothing and sets `error` to
// "<file>: <field>: <problem>".
std::optional<LevelData> ParseLevel(std::string_view text, const std::string& fileName, std::string* error);

// Reads one level from its file, falling back to the generated layout (logged) when it cannot.
LevelData LoadLevel(int mode, int level);

// All 30 levels, mode 1 level 1 first; each read once per process and kept.
const std::vector<LevelData>& AllLevels();
// One level (mode 1-3, level 1-10, else null), read alone when first asked for and kept: a mission
// needs only its own file.
const LevelData* FindLevel(int mode, int level);
void ClearLevelCache();

// The document for a level, in the layout above.
std::string ToJson(const LevelData& level);

}  // namespace content::levels
