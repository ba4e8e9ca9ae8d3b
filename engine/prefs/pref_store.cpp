#include "engine/prefs/prefs.h"

#include "engine/core/log.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace engine {
namespace {

// Stored in the kind column; never renumber.
constexpr int kKindInt = 0;
constexpr int kKindFloat = 1;
constexpr int kKindString = 2;

const char* KindName(PrefKind k) {
    switch (k) {
    case PrefKind::Int: return "int";
    case PrefKind::Float: return "float";
    case PrefKind::String: return "string";
    }
    return "?";
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

bool IsCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string ColumnBytes(sqlite3_stmt* s, int col) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
    const int n = sqlite3_column_bytes(s, col);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

bool PathTaken(const std::string& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Renames the file (and the journal files SQLite keeps beside it) to a free
// "<file>.corrupt-YYYYMMDD-HHMMSS[-n]" name. Nothing is deleted or overwritten.
std::optional<fs::path> MoveAside(const fs::path& file, std::string& err) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

    static constexpr const char* kSiblings[] = {"-wal", "-shm", "-journal"};
    const std::string src = file.string();
    const std::string base = src + ".corrupt-" + stamp;
    std::string target;
    for (int n = 0;; ++n) {
        target = n == 0 ? base : base + "-" + std::to_string(n);
        bool free = !PathTaken(target);
        for (const char* suffix : kSiblings) free = free && !PathTaken(target + suffix);
        if (free) break;
    }

    std::error_code ec;
    fs::rename(src, target, ec);
    if (ec) {
        err = ec.message();
        return std::nullopt;
    }
    // A -wal left behind would be replayed into the fresh database, so the siblings must follow.
    for (const char* suffix : kSiblings) {
        if (!PathTaken(src + suffix)) continue;
        fs::rename(src + suffix, target + suffix, ec);
        if (ec) {
            err = fmt::format("moved {} but not its {} file: {}", src, suffix, ec.message());
            return std::nullopt;
        }
    }
    return fs::path(target);
}

}  // namespace

std::unique_ptr<PrefStore> PrefStore::OpenInMemory() {
    std::unique_ptr<PrefStore> store(new PrefStore);
    std::string reason;
    if (store->AttachDatabase(":memory:", reason) != Attach::Ok) {
        store->Detach();
        store->refusal_ = "in-memory preferences unavailable (" + reason + ")";
        LogError("prefs: {}", store->refusal_);
    }
    return store;
}

std::unique_ptr<PrefStore> PrefStore::Open(const fs::path& file) {
    std::unique_ptr<PrefStore> store(new PrefStore);
    store->file_ = file;
    const std::string name = file.string();

    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);  // a failure shows at open

    std::string reason;
    Attach result;
    const fs::file_status st = fs::status(file, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        result = Attach::Corrupt;
        reason = fs::is_directory(st) ? "a directory is in its place" : "it is not a regular file";
    } else {
        result = store->AttachDatabase(name, reason);
    }

    if (result == Attach::Corrupt) {
        store->Detach();
        std::string moveErr;
        if (auto moved = MoveAside(file, moveErr)) {
            LogError("prefs: {} could not be used ({}); moved it aside to {} and starting with empty preferences",
                     name, reason, moved->string());
            result = store->AttachDatabase(name, reason);
            if (result == Attach::Corrupt) result = Attach::Failed;  // a fresh file is not the old file's fault
        } else {
            reason += "; could not move it aside: " + moveErr;
            result = Attach::Failed;
        }
    }
    if (result != Attach::Ok) {
        store->Detach();
        store->refusal_ = fmt::format("{} cannot be used ({})", name, reason);
        LogError("prefs: {}; preferences will not be saved this session", store->refusal_);
    } else {
        LogInfo("prefs: {} opened with {} keys", name, store->mirror_.size());
    }
    return store;
}

PrefStore::~PrefStore() { Detach(); }

void PrefStore::Detach() {
    sqlite3_finalize(upsert_);
    upsert_ = nullptr;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    mirror_.clear();
}

PrefStore::Attach PrefStore::AttachDatabase(const std::string& name, std::string& reason) {
    const bool inMemory = name == ":memory:";
    int rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // An existing file we cannot open is as lost to us as a corrupt one.
        return !inMemory && PathTaken(name) ? Attach::Corrupt : Attach::Failed;
    }
    auto fail = [&](int code) {
        reason = sqlite3_errmsg(db_);
        return IsCorruption(code) ? Attach::Corrupt : Attach::Failed;
    };
    // Until the file has passed the checks, closing must not checkpoint a WAL into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db_, 2000);

    {
        Stmt check;
        rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check.s, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_step(check.s);
        if (rc != SQLITE_ROW) return fail(rc);
        const std::string verdict = ColumnBytes(check.s, 0);
        if (verdict != "ok") {
            reason = "integrity check: " + verdict;
            return Attach::Corrupt;
        }
    }
    if (sqlite3_db_readonly(db_, "main") == 1) {
        reason = "the file is read-only";
        return Attach::Failed;
    }

    bool hasTable = false, otherTables = false;
    {
        Stmt tables;
        rc = sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables.s, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        while ((rc = sqlite3_step(tables.s)) == SQLITE_ROW) {
            const std::string t = ColumnBytes(tables.s, 0);
            if (t == "prefs") hasTable = true;
            else if (t.rfind("sqlite_", 0) != 0) otherTables = true;
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }
    if (hasTable) {
        static const char* const kColumns[][2] = {
            {"key", "TEXT"}, {"kind", "INTEGER"}, {"ivalue", "INTEGER"}, {"fvalue", "REAL"}, {"svalue", "TEXT"}};
        Stmt info;
        rc = sqlite3_prepare_v2(db_, "SELECT name, upper(type), pk FROM pragma_table_info('prefs') ORDER BY cid", -1,
                                &info.s, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        size_t n = 0;
        bool match = true;
        while ((rc = sqlite3_step(info.s)) == SQLITE_ROW) {
            const bool pk = sqlite3_column_int(info.s, 2) != 0;
            match = match && n < std::size(kColumns) && ColumnBytes(info.s, 0) == kColumns[n][0] &&
                    ColumnBytes(info.s, 1) == kColumns[n][1] && pk == (n == 0);
            ++n;
        }
        if (rc != SQLITE_DONE) return fail(rc);
        if (!match || n != std::size(kColumns)) {
            reason = "its prefs table has an unexpected layout";
            return Attach::Corrupt;
        }
    } else if (otherTables) {
        reason = "it holds other tables and no prefs table";
        return Attach::Corrupt;
    }

    if (!inMemory) {
        // WAL with synchronous=NORMAL: a returned write is in the WAL file, so it survives the process
        // being killed; only an OS crash or power loss can drop the last commits.
        Stmt mode;
        rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode.s, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_step(mode.s);
        if (rc != SQLITE_ROW) return fail(rc);
        const std::string got = ColumnBytes(mode.s, 0);
        if (got != "wal") LogWarning("prefs: {} stays in journal mode {} (WAL not available)", name, got);
    }
    if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK) return fail(rc);
    if (!hasTable) {
        rc = sqlite3_exec(db_,
                          "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER, ivalue INTEGER, "
                          "fvalue REAL, svalue TEXT)",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
    }
    rc = sqlite3_prepare_v3(db_, "INSERT OR REPLACE INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?1, ?2, ?3, ?4, ?5)",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    if (rc != SQLITE_OK) return fail(rc);

    Stmt rows;
    rc = sqlite3_prepare_v2(db_, "SELECT key, kind, ivalue, fvalue, svalue FROM prefs", -1, &rows.s, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
        sqlite3_stmt* r = rows.s;
        const int keyType = sqlite3_column_type(r, 0);
        if (keyType != SQLITE_TEXT && keyType != SQLITE_BLOB) continue;
        std::string key = ColumnBytes(r, 0);
        const int itype = sqlite3_column_type(r, 2);
        const int ftype = sqlite3_column_type(r, 3);
        const int stype = sqlite3_column_type(r, 4);
        const sqlite3_int64 iv = sqlite3_column_int64(r, 2);
        Value v;
        bool ok = false;
        switch (sqlite3_column_int(r, 1)) {
        case kKindInt:
            v.kind = PrefKind::Int;
            ok = itype == SQLITE_INTEGER && iv >= std::numeric_limits<int>::min() &&
                 iv <= std::numeric_limits<int>::max();
            v.i = static_cast<int>(iv);
            break;
        case kKindFloat: {
            // ivalue keeps the exact bit pattern: SQLite stores NaN as NULL and -0.0 as 0.
            v.kind = PrefKind::Float;
            const bool hasBits = itype == SQLITE_INTEGER && iv >= 0 && iv <= 0xFFFFFFFFll;
            const float fromBits = std::bit_cast<float>(static_cast<uint32_t>(iv));
            if (ftype == SQLITE_FLOAT || ftype == SQLITE_INTEGER) {
                const double d = sqlite3_column_double(r, 3);
                v.f = hasBits && static_cast<double>(fromBits) == d ? fromBits : static_cast<float>(d);
                ok = true;
            } else {
                v.f = fromBits;
                ok = hasBits;
            }
            break;
        }
        case kKindString:
            v.kind = PrefKind::String;
            ok = stype == SQLITE_TEXT || stype == SQLITE_BLOB;
            v.s = ColumnBytes(r, 4);
            break;
        default: break;
        }
        if (!ok) {
            LogWarning("prefs: ignoring unreadable stored value of \"{}\" in {}", key, name);
            continue;
        }
        mirror_.insert_or_assign(std::move(key), std::move(v));
    }
    if (rc != SQLITE_DONE) return fail(rc);

    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    return Attach::Ok;
}

void PrefStore::Write(const std::string& key, Value v) {
    if (!db_) throw PrefsError(fmt::format("prefs: cannot save \"{}\": {}", key, refusal_));

    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);  // unbound parameters are NULL
    int rc = sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc == SQLITE_OK) {
        switch (v.kind) {
        case PrefKind::Int:
            rc = sqlite3_bind_int(upsert_, 2, kKindInt);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 3, v.i);
            break;
        case PrefKind::Float:
            rc = sqlite3_bind_int(upsert_, 2, kKindFloat);
            if (rc == SQLITE_OK) rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<uint32_t>(v.f));
            if (rc == SQLITE_OK) rc = sqlite3_bind_double(upsert_, 4, static_cast<double>(v.f));
            break;
        case PrefKind::String:
            rc = sqlite3_bind_int(upsert_, 2, kKindString);
            if (rc == SQLITE_OK) rc = sqlite3_bind_text64(upsert_, 5, v.s.data(), v.s.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
    if (rc != SQLITE_DONE) {
        const std::string msg = sqlite3_errmsg(db_);
        sqlite3_reset(upsert_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw PrefsError(fmt::format("prefs: could not save \"{}\" to {}: {}", key,
                                     file_.empty() ? std::string("memory") : file_.string(), msg));
    }
    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);
    // Only now, with the value committed, may the mirror show it.
    mirror_.insert_or_assign(key, std::move(v));
}

const PrefStore::Value* PrefStore::Find(const std::string& key, PrefKind wanted) const {
    auto it = mirror_.find(key);
    if (it == mirror_.end()) return nullptr;
    if (it->second.kind != wanted) {
        if (kindWarned_.insert(key).second)
            LogWarning("prefs: \"{}\" holds a value of kind {} but was read as {}; using the default", key,
                       KindName(it->second.kind), KindName(wanted));
        return nullptr;
    }
    return &it->second;
}

int PrefStore::GetInt(const std::string& key, int def) const {
    const Value* v = Find(key, PrefKind::Int);
    return v ? v->i : def;
}

float PrefStore::GetFloat(const std::string& key, float def) const {
    const Value* v = Find(key, PrefKind::Float);
    return v ? v->f : def;
}

std::string PrefStore::GetString(const std::string& key, const std::string& def) const {
    const Value* v = Find(key, PrefKind::String);
    return v ? v->s : def;
}

bool PrefStore::HasKey(const std::string& key) const { return mirror_.count(key) != 0; }

void PrefStore::SetInt(const std::string& key, int v) {
    Value val;
    val.kind = PrefKind::Int;
    val.i = v;
    Write(key, std::move(val));
}

void PrefStore::SetFloat(const std::string& key, float v) {
    Value val;
    val.kind = PrefKind::Float;
    val.f = v;
    Write(key, std::move(val));
}

void PrefStore::SetString(const std::string& key, const std::string& v) {
    Value val;
    val.kind = PrefKind::String;
    val.s = v;
    Write(key, std::move(val));
}

std::vector<PrefStore::Entry> PrefStore::All() const {
    std::vector<Entry> out;
    out.reserve(mirror_.size());
    for (const auto& [key, v] : mirror_) out.push_back(Entry{key, v.kind, v.i, v.f, v.s});
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
}

std::string PrefStore::DumpJson() const {
    nlohmann::json doc = nlohmann::json::object();
    for (const Entry& e : All()) {
        nlohmann::json value;
        switch (e.kind) {
        case PrefKind::Int: value = e.i; break;
        case PrefKind::Float: value = static_cast<double>(e.f); break;  // exact; NaN and infinities print as null
        case PrefKind::String: value = e.s; break;
        }
        doc[e.key] = {{"kind", KindName(e.kind)}, {"value", std::move(value)}};
    }
    // Stored text need not be valid UTF-8; replace bad bytes rather than throw.
    return doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace engine
