#pragma once
// Persistent key-value preferences: int, float and string values under case-sensitive keys.
// Reads are served from an in-memory mirror; while the file takes writes, every write is committed
// to SQLite before it returns. When it does not (read-only folder, full disk), changes are held in
// memory and written as soon as the file takes writes again.
#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class WalCheckpointer;

// Kept for callers that still catch it; the store no longer raises it (refused writes are held).
struct PrefsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class PrefKind { Int, Float, String };

// The values a numeric key may hold. `key` ending in '*' covers every key with that prefix
// ("MissionMode_*"). A stored value outside it (or a NaN or infinite float) reads as the
// caller's default, with one log line per key.
struct PrefRange {
    std::string key;
    double min;
    double max;
};

class PrefStore {
public:
    // Opens (or creates) the database file. Never throws: a corrupt or unreadable file is moved
    // aside to "<file>.corrupt-YYYYMMDD-HHMMSS" (with its -wal/-shm) and the store starts empty.
    // When no database can be had at all, the store starts empty and every write raises PrefsError.
    // A file that can be read but not written (read-only folder, full disk) is opened read-only:
    // its values are served and changes are held in memory (see SaveProblem).
    static std::unique_ptr<PrefStore> Open(const std::filesystem::path& file);
    static std::unique_ptr<PrefStore> OpenInMemory();
    // For inspection: reads what is stored and changes nothing on disk (creates nothing, moves
    // nothing aside). An absent file is an empty store; a file that cannot be read or is damaged
    // gives null and the reason in `error`.
    static std::unique_ptr<PrefStore> OpenForReading(const std::filesystem::path& file, std::string& error);

    // Process-wide limits on stored numbers (see PrefRange).
    static void SetRanges(std::vector<PrefRange> ranges);

    ~PrefStore();
    PrefStore(const PrefStore&) = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // A key holding another numeric kind is converted when that loses nothing (a float 12345.0
    // reads as the int 12345); otherwise it reads as the default (logged once per key), and when
    // the key is written with the new kind the old value is first copied to the prefs_replaced table.
    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    bool HasKey(const std::string& key) const;

    // Writing a key with another kind replaces it with the new kind. Never throws: a write the
    // file refuses is held in memory, shown by the getters, and retried.
    void SetInt(const std::string& key, int v);
    void SetFloat(const std::string& key, float v);
    void SetString(const std::string& key, const std::string& v);
    // Adds `delta` to the int under `key` as stored in the file at this moment, in one transaction,
    // so another writer's addition is never undone; the sum saturates and never goes below `floor`.
    // Returns the new value.
    int AddInt(const std::string& key, int64_t delta, int64_t floor = INT32_MIN);

    // Empty while every change is on disk; otherwise why changes are held in memory, in words for
    // the player ("the save folder is read-only", "the disk is full").
    const std::string& SaveProblem() const { return problem_; }
    size_t UnsavedCount() const { return unsaved_.size(); }
    // Tries now to write every held change (reopening the file for writing if need be). Returns
    // true when nothing is held any more. Writes also retry on their own, at most once a second.
    bool RetryUnsaved();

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

    // True while changes go straight to the file.
    bool CanWrite() const { return db_ != nullptr && writable_ && problem_.empty(); }
    const std::filesystem::path& File() const { return file_; }  // empty for in-memory

private:
    struct Value {
        PrefKind kind = PrefKind::Int;
        int i = 0;
        float f = 0.0f;
        std::string s;
    };
    enum class Attach { Ok, Corrupt, Failed };
    enum class Access { ReadWrite, ReadOnly, Immutable };
    using Map = std::unordered_map<std::string, Value>;

    PrefStore() = default;
    Attach AttachDatabase(const std::string& name, Access access, Map& into, std::string& reason);
    void Detach();
    void Write(const std::string& key, Value v);
    static bool DecodeRow(sqlite3_stmt* row, int kindCol, Value& out);
    bool Commit(const std::string& key, const Value& v, std::string& err);
    bool Exec(sqlite3_stmt* statement, std::string& err);
    void Hold(const std::string& key, std::string problem, const std::string& detail);
    bool TryReopenForWriting();
    template <class T> std::optional<T> Read(const std::string& key, const Value& v) const;
    void WarnOnce(const std::string& key, const std::string& what) const;

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    bool writable_ = false;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* keepOld_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    // Prepared once: parsing them again for every write was a measurable part of a write.
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* beginImmediate_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    Map mirror_;
    std::unordered_set<std::string> unsaved_;  // keys whose mirror value is not yet in the file
    std::string problem_;
    std::unique_ptr<WalCheckpointer> checkpointer_;  // file stores: checkpoints off the caller's thread
    std::chrono::steady_clock::time_point nextRetry_{};
    mutable std::unordered_set<std::string> warned_;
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
    static int AddInt(const std::string& key, int64_t delta, int64_t floor = INT32_MIN) {
        return Store().AddInt(key, delta, floor);
    }
};

}  // namespace engine
