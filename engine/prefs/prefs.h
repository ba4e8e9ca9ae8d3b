#pragma once
// Persistent key-value preferences: int, float and string values under case-sensitive keys.
// Reads are served from an in-memory mirror; every write is committed to SQLite before it returns.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

// Raised when a write cannot be committed (full disk, unwritable folder, ...).
struct PrefsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class PrefKind { Int, Float, String };

class PrefStore {
public:
    // Opens (or creates) the database file. Never throws: a corrupt or unreadable file is moved
    // aside to "<file>.corrupt-YYYYMMDD-HHMMSS" (with its -wal/-shm) and the store starts empty.
    // When no database can be had at all, the store starts empty and every write raises PrefsError.
    static std::unique_ptr<PrefStore> Open(const std::filesystem::path& file);
    static std::unique_ptr<PrefStore> OpenInMemory();

    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // A key holding another kind reads as the default (and is logged once per key).
    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    bool HasKey(const std::string& key) const;

    // Writing a key with another kind replaces it with the new kind.
    void SetInt(const std::string& key, int v);
    void SetFloat(const std::string& key, float v);
    void SetString(const std::string& key, const std::string& v);

    struct Entry {
        std::string key;
        PrefKind kind;
        int i;
        float f;
        std::string s;
    };
    std::vector<Entry> All() const;  // sorted by key
    // {"key": {"kind": "int"|"float"|"string", "value": ...}, ...}, keys sorted.
    std::string DumpJson() const;

    // False when writes are refused for the whole session (no database could be opened).
    bool CanWrite() const { return db_ != nullptr; }
    const std::filesystem::path& File() const { return file_; }  // empty for in-memory

private:
    struct Value {
        PrefKind kind = PrefKind::Int;
        int i = 0;
        float f = 0.0f;
        std::string s;
    };
    enum class Attach { Ok, Corrupt, Failed };

    PrefStore() = default;
    Attach AttachDatabase(const std::string& name, std::string& reason);
    void Detach();
    void Write(const std::string& key, Value v);
    const Value* Find(const std::string& key, PrefKind wanted) const;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    std::string refusal_;  // why writes fail when db_ is null
    std::unordered_map<std::string, Value> mirror_;
    mutable std::unordered_set<std::string> kindWarned_;
};

// Process-wide access for game code: engine::Prefs::GetInt("TotalCash", 0).
class Prefs {
public:
    static void Use(PrefStore* store);  // not owned; nullptr returns to the built-in in-memory store
    static PrefStore& Store();

    static int GetInt(const std::string& key, int def = 0) { return Store().GetInt(key, def); }
    static float GetFloat(const std::string& key, float def = 0.0f) { return Store().GetFloat(key, def); }
    static std::string GetString(const std::string& key, const std::string& def = "") {
        return Store().GetString(key, def);
    }
    static bool HasKey(const std::string& key) { return Store().HasKey(key); }
    static void SetInt(const std::string& key, int v) { Store().SetInt(key, v); }
    static void SetFloat(const std::string& key, float v) { Store().SetFloat(key, v); }
    static void SetString(const std::string& key, const std::string& v) { Store().SetString(key, v); }
};

}  // namespace engine
