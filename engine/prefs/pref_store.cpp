/*
 * Keeps typed key-value preferences in a SQLite table, with a full copy in memory. Getters answer
 * from that copy, mirror_; setters change it first and then write the database in a transaction of
 * their own. When a write fails, its key joins unsaved_, and later writes, about once a second at
 * most, and the destructor try to store the held keys together. Opening goes through
 * AttachDatabase, which checks the file before loading it, and Open moves a damaged file aside and
 * starts empty. A failed attach can leave a half-built connection, so Detach has to run before the
 * next attempt.
 */
#include "engine/prefs/prefs.h"

#include "engine/core/log.h"
#include "engine/prefs/wal_checkpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>
#include <cerrno>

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

// Finalizes its statement on scope exit, so an early return from AttachDatabase releases it.
// Finalizing null does nothing, which covers a failed prepare.
struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

// The low byte of a result code is the primary code and the rest is detail: 779, a corrupt index,
// masks to 11, SQLITE_CORRUPT.
bool IsCorruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Takes the length from SQLite, not from a terminator, so embedded zero bytes survive. SQLite
// gives a null pointer for NULL and for zero-length blobs, and both become an empty string.
std::string ColumnBytes(sqlite3_stmt* s, int col) {
    const auto* p = static_cast<const char*>(sqlite3_column_blob(s, col));
    const int n = sqlite3_column_bytes(s, col);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

// Looks at the link itself, not its target, so a dangling symbolic link counts as taken and is not
// renamed over.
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
    // Two moves within the same second get the bare stamp and then the stamp with -1. A name is
    // free only if its journal names are free too, because the siblings move under the same base.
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


// The player-facing reason a write failed, from SQLite's code and the system's errno.
std::string ProblemFor(int rc, int sysErrno) {
    if (sysErrno == ENOTDIR) return "a file stands where the save folder should be";
    const int primary = rc & 0xff;
    // The order of the tests settles mixed cases: SQLITE_CANTOPEN with errno ENOSPC is reported as
    // a full disk, because this test runs before the read-only one.
    if (primary == SQLITE_FULL || sysErrno == ENOSPC || sysErrno == EFBIG || sysErrno == EDQUOT)
        return "the disk is full";
    if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN || sysErrno == EROFS ||
        sysErrno == EACCES || sysErrno == EPERM)
        return "the save folder is read-only";
    return "the save file cannot be written";
}

// The list is static, so the ranges apply to every store in the process.
std::vector<PrefRange>& Ranges() {
    static std::vector<PrefRange> r;
    return r;
}

// The first matching entry wins, so a narrow key has to stand before a pattern that covers it. A
// trailing star matches by prefix: vol* covers vol and volume but not vo. The returned pointer
// goes into the shared list and must not be kept across SetRanges.
const PrefRange* RangeFor(const std::string& key) {
    for (const PrefRange& r : Ranges()) {
        if (!r.key.empty() && r.key.back() == '*') {
            if (key.compare(0, r.key.size() - 1, r.key, 0, r.key.size() - 1) == 0 && key.size() >= r.key.size() - 1)
                return &r;
        } else if (r.key == key) {
            return &r;
        }
    }
    return nullptr;
}

std::string ValueText(PrefKind kind, int i, float f, const std::string& s) {
    switch (kind) {
    case PrefKind::Int: return std::to_string(i);
    case PrefKind::Float: return fmt::format("{}", f);
    case PrefKind::String: return "\"" + s + "\"";
    }
    return "?";
}

// Spacing between attempts to reach a failing database. An attempt may reopen the file and check
// all of it, too costly to repeat on each write.
constexpr auto kRetryEvery = std::chrono::seconds(1);

}  // namespace

// Ranges are applied when a number is read, not when it is written, so new ones take effect at
// once for values already stored. The stored values stay as they are.
void PrefStore::SetRanges(std::vector<PrefRange> ranges) { Ranges() = std::move(ranges); }

// Columns kindCol.. are kind, ivalue, fvalue, svalue. False when the row holds no usable value.
bool PrefStore::DecodeRow(sqlite3_stmt* r, int kindCol, Value& v) {
    // The types are taken before any value is read, because reading a column as another type may
    // convert it and leave its reported type undefined.
    const int itype = sqlite3_column_type(r, kindCol + 1);
    const int ftype = sqlite3_column_type(r, kindCol + 2);
    const int stype = sqlite3_column_type(r, kindCol + 3);
    const sqlite3_int64 iv = sqlite3_column_int64(r, kindCol + 1);
    switch (sqlite3_column_int(r, kindCol)) {
    case kKindInt:
        v.kind = PrefKind::Int;
        v.i = static_cast<int>(iv);
        // A stored 3000000000 does not fit an int, so the row is refused instead of wrapping.
        // After false, v holds nothing the caller may use.
        return itype == SQLITE_INTEGER && iv >= std::numeric_limits<int>::min() && iv <= std::numeric_limits<int>::max();
    case kKindFloat: {
        // ivalue keeps the exact bit pattern: SQLite stores NaN as NULL and -0.0 as 0.
        v.kind = PrefKind::Float;
        // Commit stores the bits as an unsigned 32-bit number, so an ivalue outside 0 to
        // 0xFFFFFFFF cannot be a float's bits.
        const bool hasBits = itype == SQLITE_INTEGER && iv >= 0 && iv <= 0xFFFFFFFFll;
        const float fromBits = std::bit_cast<float>(static_cast<uint32_t>(iv));
        if (ftype == SQLITE_FLOAT || ftype == SQLITE_INTEGER) {
            const double d = sqlite3_column_double(r, kindCol + 2);
            // The bits win when they agree with fvalue: -0.0 is stored as 0 with the bits
            // 0x80000000, and as -0.0 == 0.0 the sign comes back. When the two differ, fvalue is
            // taken.
            v.f = hasBits && static_cast<double>(fromBits) == d ? fromBits : static_cast<float>(d);
            return true;
        }
        // No number in fvalue, as happens with a NaN, leaves the bits as the only source.
        v.f = fromBits;
        return hasBits;
    }
    case kKindString:
        v.kind = PrefKind::String;
        v.s = ColumnBytes(r, kindCol + 3);
        return stype == SQLITE_TEXT || stype == SQLITE_BLOB;
    default: return false;
    }
}

// file_ stays empty, which tells the destructor there is no file to save to. If even this database
// fails, the store still works from mirror_ alone.
std::unique_ptr<PrefStore> PrefStore::OpenInMemory() {
    std::unique_ptr<PrefStore> store(new PrefStore);
    std::string reason;
    if (store->AttachDatabase(":memory:", Access::ReadWrite, store->mirror_, reason) != Attach::Ok) {
        store->Detach();
        store->problem_ = "the save cannot be opened";
        LogError("prefs: in-memory preferences unavailable ({})", reason);
    }
    return store;
}

// Null with error set means something is there but cannot be used. A missing file gives an empty
// store instead, so a first run is no error. Unlike Open, this never moves a damaged file aside.
std::unique_ptr<PrefStore> PrefStore::OpenForReading(const fs::path& file, std::string& error) {
    std::unique_ptr<PrefStore> store(new PrefStore);
    store->file_ = file;
    error.clear();
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) {
        if (ec && ec != std::errc::no_such_file_or_directory) {
            error = fmt::format("{} cannot be read: {}", file.string(), ec.message());
            return nullptr;
        }
        return store;  // nothing stored yet
    }
    if (!fs::is_regular_file(st)) {
        error = fmt::format("{} cannot be read: {}", file.string(),
                            fs::is_directory(st) ? "a directory is in its place" : "it is not a regular file");
        return nullptr;
    }
    std::string reason;
    Attach r = store->AttachDatabase(file.string(), Access::ReadOnly, store->mirror_, reason);
    // Only Failed is tried again as immutable; a file found damaged is reported as such.
    if (r == Attach::Failed) {
        store->Detach();
        r = store->AttachDatabase(file.string(), Access::Immutable, store->mirror_, reason);
    }
    if (r != Attach::Ok) {
        error = fmt::format("{} {}: {}", file.string(), r == Attach::Corrupt ? "is damaged" : "cannot be read", reason);
        return nullptr;
    }
    return store;
}

// Always hands back a store: saving normally, fresh after a damaged file was moved aside,
// read-only, or in memory alone. If saving does not work at this point, problem_ holds the
// player-facing reason.
std::unique_ptr<PrefStore> PrefStore::Open(const fs::path& file) {
    std::unique_ptr<PrefStore> store(new PrefStore);
    store->file_ = file;
    const std::string name = file.string();

    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);  // a failure shows at open

    std::string reason;
    Attach result;
    const fs::file_status st = fs::status(file, ec);
    // Something else in the file's place is handled like damage, so MoveAside gets the chance to
    // rename it out of the way.
    if (fs::exists(st) && !fs::is_regular_file(st)) {
        result = Attach::Corrupt;
        reason = fs::is_directory(st) ? "a directory is in its place" : "it is not a regular file";
    } else {
        result = store->AttachDatabase(name, Access::ReadWrite, store->mirror_, reason);
    }

    if (result == Attach::Corrupt) {
        // Close first: an open connection would stay attached to the renamed file.
        store->Detach();
        std::string moveErr;
        if (auto moved = MoveAside(file, moveErr)) {
            LogError("prefs: {} could not be used ({}); moved it aside to {} and starting with empty preferences",
                     name, reason, moved->string());
            result = store->AttachDatabase(name, Access::ReadWrite, store->mirror_, reason);
            if (result == Attach::Corrupt) result = Attach::Failed;  // a fresh file is not the old file's fault
        } else {
            // Left where it is, untouched: nothing is read from it and nothing written over it.
            reason += "; could not move it aside: " + moveErr;
            store->Detach();
            store->problem_ = "the save file is damaged and cannot be replaced";
            LogError("prefs: {} cannot be used ({}); playing on without saving", name, reason);
            return store;
        }
    }
    if (result == Attach::Ok) {
        LogInfo("prefs: {} opened with {} keys", name, store->mirror_.size());
        // Automatic checkpoints would run inside whichever write crosses the threshold.
        if ((store->checkpointer_ = WalCheckpointer::Start(name))) sqlite3_wal_autocheckpoint(store->db_, 0);
        return store;
    }

    // Not writable: read what is there so the player keeps their progress.
    const std::string writeReason = reason;
    // Both codes belong to the connection, so they are read before Detach closes it. Without a
    // connection there is no code to ask for, and 0 stands in.
    const int sysErrno = store->db_ ? sqlite3_system_errno(store->db_) : 0;
    store->problem_ = ProblemFor(store->db_ ? sqlite3_extended_errcode(store->db_) : 0, sysErrno);
    store->Detach();
    // When SQLite could open the file only for reading, no call has failed and ProblemFor has no
    // code to go by. The reason text from AttachDatabase tells this case apart, so rewording it
    // there would break the match.
    if (writeReason.find("read-only") != std::string::npos) store->problem_ = "the save folder is read-only";
    if (fs::exists(file, ec)) {
        // A read-only attach leaves writable_ false, so changes are held in unsaved_ and
        // RetryUnsaved later tries to open the file for writing.
        Attach r = store->AttachDatabase(name, Access::ReadOnly, store->mirror_, reason);
        if (r == Attach::Failed) {
            store->Detach();
            r = store->AttachDatabase(name, Access::Immutable, store->mirror_, reason);
        }
        if (r == Attach::Ok) {
            LogError("prefs: {} cannot be written ({}); opened it read-only with {} keys; changes are kept in memory "
                     "until it can be written",
                     name, writeReason, store->mirror_.size());
            return store;
        }
        store->Detach();
    }
    LogError("prefs: {} cannot be used ({}); changes are kept in memory until it can be written", name, writeReason);
    return store;
}

// Makes one last attempt without waiting for nextRetry_. It has to come before Detach, which
// closes the connection it writes through.
PrefStore::~PrefStore() {
    if (!unsaved_.empty() && !file_.empty() && !RetryUnsaved())
        LogError("prefs: {} changes could not be saved to {} ({})", unsaved_.size(), file_.string(), problem_);
    Detach();
}

// Drops the connection but keeps mirror_, unsaved_ and problem_, so the store goes on answering
// reads. It also clears up after a failed attach, when some statements are still null. Statements
// go before the connection, because sqlite3_close_v2 would otherwise keep it alive until the last
// one is finalized.
void PrefStore::Detach() {
    checkpointer_.reset();
    for (sqlite3_stmt** s : {&upsert_, &keepOld_, &select_, &begin_, &beginImmediate_, &commit_}) {
        sqlite3_finalize(*s);
        *s = nullptr;
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
    writable_ = false;
}

// Opens the database into db_, checks it and fills `into` with its rows. Corrupt means damaged or
// not our layout, which lets Open move the file; Failed means it could not be used this time. Both
// set reason and may leave db_ and some statements set, so the caller can read the error codes and
// then call Detach. db_ must not own a connection on entry, since opening overwrites it.
PrefStore::Attach PrefStore::AttachDatabase(const std::string& name, Access access, Map& into, std::string& reason) {
    const bool inMemory = name == ":memory:";
    const bool rw = access == Access::ReadWrite;
    int rc;
    if (rw) {
        rc = sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    } else {
        // immutable: a read-only folder without the WAL's index file can still be read this way.
        const std::string path = fs::absolute(name).string();
        std::string u = "file:";
        for (char c : path) {
            // These characters have a meaning in a URI and would cut or change the path: save#1.db
            // becomes save%231.db.
            if (c == '%' || c == '?' || c == '#') u += fmt::format("%{:02X}", static_cast<unsigned char>(c));
            else u += c;
        }
        u += access == Access::Immutable ? "?immutable=1" : "?mode=ro";
        rc = sqlite3_open_v2(u.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and its message says more.
        // Without one, as when memory ran out, only the code's text is left.
        reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        // An existing file we cannot open is as lost to us as a corrupt one.
        return rw && !inMemory && PathTaken(name) && (rc & 0xff) != SQLITE_CANTOPEN ? Attach::Corrupt : Attach::Failed;
    }
    auto fail = [&](int code) {
        // The message is copied here, before the local Stmt is finalized and before Detach closes
        // the connection that owns the text.
        reason = sqlite3_errmsg(db_);
        return IsCorruption(code) ? Attach::Corrupt : Attach::Failed;
    };
    // Until the file has passed the checks, closing must not checkpoint a WAL into it.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // Waits up to 2000 ms for another connection's lock before a call gives up as busy.
    sqlite3_busy_timeout(db_, 2000);

    {
        // A sound file gives one row reading ok; otherwise the first problem row becomes the
        // reason. A file that is no database fails with SQLITE_NOTADB, which fail turns into
        // Corrupt. The block finalizes the statement, so no read is left open when the journal
        // mode changes below.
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
    // SQLite opens a write-protected file for reading without complaint even when asked for
    // read-write, so this needs its own test. Returning Failed, not Corrupt, keeps Open from
    // moving a good file aside.
    if (rw && sqlite3_db_readonly(db_, "main") == 1) {
        reason = "the file is read-only";
        return Attach::Failed;
    }

    // Keeps our tables out of a database that belongs to something else. An empty file sets
    // neither flag and is accepted. Tables named sqlite_ are SQLite's own and prefs_replaced is
    // created below, so neither counts as foreign.
    bool hasTable = false, otherTables = false;
    {
        Stmt tables;
        rc = sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &tables.s, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        while ((rc = sqlite3_step(tables.s)) == SQLITE_ROW) {
            const std::string t = ColumnBytes(tables.s, 0);
            if (t == "prefs") hasTable = true;
            else if (t.rfind("sqlite_", 0) != 0 && t != "prefs_replaced") otherTables = true;
        }
        if (rc != SQLITE_DONE) return fail(rc);
    }
    if (hasTable) {
        // The table must have these five columns in this order, with key alone as the primary key.
        // Changing the list makes existing files fail the check, and Open would then move them
        // aside.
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
            // n is tested before kColumns is indexed, so a sixth column makes match false without
            // reading past the array. A missing column shows in the count after the loop.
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

    if (rw) {
        if (!inMemory) {
            // WAL with synchronous=NORMAL: a returned write is in the WAL file, so it survives the
            // process being killed; an OS crash or power loss can drop the last commits.
            Stmt mode;
            rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &mode.s, nullptr);
            if (rc != SQLITE_OK) return fail(rc);
            rc = sqlite3_step(mode.s);
            if (rc != SQLITE_ROW) return fail(rc);
            const std::string got = ColumnBytes(mode.s, 0);
            // When WAL cannot be used, SQLite answers with the mode that stays in force. Saving
            // works in that mode too, so this is logged and not treated as a failure.
            if (got != "wal") LogWarning("prefs: {} stays in journal mode {} (WAL not available)", name, got);
        }
        if ((rc = sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr)) != SQLITE_OK)
            return fail(rc);
        // prefs_replaced has no primary key, so the same key can be kept there several times.
        rc = sqlite3_exec(db_,
                          "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, kind INTEGER, ivalue INTEGER, "
                          "fvalue REAL, svalue TEXT);"
                          "CREATE TABLE IF NOT EXISTS prefs_replaced(key TEXT, kind INTEGER, ivalue INTEGER, "
                          "fvalue REAL, svalue TEXT, replaced_at TEXT)",
                          nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        // One statement inserts or replaces. All value columns come from the new row, so those
        // left unbound become NULL: an int written over a string leaves no old svalue behind.
        rc = sqlite3_prepare_v3(db_,
                                "INSERT INTO prefs(key, kind, ivalue, fvalue, svalue) VALUES(?1, ?2, ?3, ?4, ?5) "
                                "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, ivalue = excluded.ivalue, "
                                "fvalue = excluded.fvalue, svalue = excluded.svalue",
                                -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        // A value of another kind about to be replaced is kept, so nothing stored is lost.
        rc = sqlite3_prepare_v3(db_,
                                "INSERT INTO prefs_replaced SELECT key, kind, ivalue, fvalue, svalue, "
                                "strftime('%Y-%m-%dT%H:%M:%SZ','now') FROM prefs WHERE key = ?1 AND kind IS NOT ?2",
                                -1, SQLITE_PREPARE_PERSISTENT, &keepOld_, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        rc = sqlite3_prepare_v3(db_, "SELECT kind, ivalue, fvalue, svalue FROM prefs WHERE key = ?1", -1,
                                SQLITE_PREPARE_PERSISTENT, &select_, nullptr);
        if (rc != SQLITE_OK) return fail(rc);
        // Plain BEGIN takes the write lock at the first write, which is enough for Write. AddInt
        // reads first, so it uses BEGIN IMMEDIATE to hold the lock from the start.
        for (auto [sql, stmt] : {std::pair{"BEGIN", &begin_}, {"BEGIN IMMEDIATE", &beginImmediate_}, {"COMMIT", &commit_}}) {
            if ((rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr)) != SQLITE_OK)
                return fail(rc);
        }
    } else if (!hasTable) {
        into.clear();
        sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        return Attach::Ok;  // a file that never got its table holds nothing yet
    }

    Stmt rows;
    rc = sqlite3_prepare_v2(db_, "SELECT key, kind, ivalue, fvalue, svalue FROM prefs", -1, &rows.s, nullptr);
    if (rc != SQLITE_OK) return fail(rc);
    // Cleared only now, so an attach that failed in an earlier step has left the caller's map as
    // it was.
    into.clear();
    while ((rc = sqlite3_step(rows.s)) == SQLITE_ROW) {
        sqlite3_stmt* r = rows.s;
        const int keyType = sqlite3_column_type(r, 0);
        // SQLite allows NULL in a TEXT primary key, and such a row has no name to be read by.
        if (keyType != SQLITE_TEXT && keyType != SQLITE_BLOB) continue;
        std::string key = ColumnBytes(r, 0);
        Value v;
        // The row is left out of memory but stays in the file, so one bad value does not cost the
        // player the others.
        if (!DecodeRow(r, 1, v)) {
            LogWarning("prefs: ignoring unreadable stored value of \"{}\" in {}", key, name);
            continue;
        }
        into.insert_or_assign(std::move(key), std::move(v));
    }
    if (rc != SQLITE_DONE) return fail(rc);

    // The file has passed its checks, so closing may checkpoint the WAL into it again.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    writable_ = rw;
    return Attach::Ok;
}

// The error text is copied before the reset, and the reset runs after a failure too, so the
// statement is ready for its next use. Only a finished COMMIT is reported to the checkpointer;
// until then the change can still be rolled back.
bool PrefStore::Exec(sqlite3_stmt* statement, std::string& err) {
    const int rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) err = sqlite3_errmsg(db_);
    sqlite3_reset(statement);
    if (rc != SQLITE_DONE) return false;
    if (checkpointer_ && statement == commit_) checkpointer_->Wrote();
    return true;
}

// Writes one value inside the caller's transaction.
bool PrefStore::Commit(const std::string& key, const Value& v, std::string& err) {
    // SQLITE_STATIC means SQLite reads the caller's memory instead of copying it, so key and v
    // must stay alive and unchanged until the steps are done.
    sqlite3_reset(keepOld_);
    int rc = sqlite3_bind_text64(keepOld_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    const int kind = v.kind == PrefKind::Int ? kKindInt : v.kind == PrefKind::Float ? kKindFloat : kKindString;
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(keepOld_, 2, kind);
    if (rc == SQLITE_OK) rc = sqlite3_step(keepOld_);
    // No changed rows is the usual case: the key is new or already has this kind.
    if (rc == SQLITE_DONE && sqlite3_changes(db_) > 0)
        LogWarning("prefs: \"{}\" held a value of another kind; kept it in the prefs_replaced table before writing a {}",
                   key, KindName(v.kind));
    sqlite3_reset(keepOld_);
    if (rc != SQLITE_DONE) {
        err = sqlite3_errmsg(db_);
        return false;
    }

    sqlite3_reset(upsert_);
    sqlite3_clear_bindings(upsert_);  // unbound parameters are NULL
    rc = sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    if (rc == SQLITE_OK) rc = sqlite3_bind_int(upsert_, 2, kind);
    if (rc == SQLITE_OK) {
        switch (v.kind) {
        case PrefKind::Int: rc = sqlite3_bind_int(upsert_, 3, v.i); break;
        case PrefKind::Float:
            // The bits go in as an unsigned value, 1.0 as 0x3F800000 or 1065353216. A negative
            // float therefore still gives a positive number, inside the range DecodeRow accepts.
            rc = sqlite3_bind_int64(upsert_, 3, std::bit_cast<uint32_t>(v.f));
            if (rc == SQLITE_OK) rc = sqlite3_bind_double(upsert_, 4, static_cast<double>(v.f));
            break;
        case PrefKind::String:
            rc = sqlite3_bind_text64(upsert_, 5, v.s.data(), v.s.size(), SQLITE_STATIC, SQLITE_UTF8);
            break;
        }
    }
    if (rc == SQLITE_OK) rc = sqlite3_step(upsert_);
    sqlite3_reset(upsert_);
    // Drops the pointers into key and v, which may be gone by the next call.
    sqlite3_clear_bindings(upsert_);
    if (rc != SQLITE_DONE) {
        err = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// Keeps a change in memory only, and tells the log the first time writes start failing.
void PrefStore::Hold(const std::string& key, std::string problem, const std::string& detail) {
    unsaved_.insert(key);
    // problem_ doubles as the mark that the failure was logged. It stays set until RetryUnsaved
    // succeeds, so a full disk gives one line here and not one per write.
    if (problem_.empty()) {
        problem_ = std::move(problem);
        LogError("prefs: cannot save \"{}\" to {}: {} ({}); changes are kept in memory until it can be written",
                 key, file_.empty() ? std::string("memory") : file_.string(), detail, problem_);
    }
    nextRetry_ = std::chrono::steady_clock::now() + kRetryEvery;
}

// mirror_ changes first, so the next read sees the new value even if saving fails. While other
// keys are held, a new change joins them instead of being written alone, and RetryUnsaved saves
// them together.
void PrefStore::Write(const std::string& key, Value v) {
    mirror_.insert_or_assign(key, v);
    if (!unsaved_.empty() || !writable_) {
        unsaved_.insert(key);
        if (std::chrono::steady_clock::now() >= nextRetry_) RetryUnsaved();
        return;
    }
    std::string err;
    const bool ok = Exec(begin_, err) && Commit(key, v, err) && Exec(commit_, err);
    if (!ok) {
        // Both codes are read before ROLLBACK, which would overwrite them.
        const int rc = sqlite3_extended_errcode(db_), sysErrno = sqlite3_system_errno(db_);
        // After some errors, a full disk among them, SQLite may have rolled back by itself.
        // Autocommit is then on again and there is no transaction left to end.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Hold(key, ProblemFor(rc, sysErrno), err);
    }
}

// Tries for a writable connection while the old one waits in keep and keepStmts; a failed try puts
// it back, a successful one closes it. Rows load into stored, not mirror_, so a failed try does
// not disturb what reads return. Writing the held keys is left to RetryUnsaved.
bool PrefStore::TryReopenForWriting() {
    std::error_code ec;
    const fs::file_status st = fs::status(file_, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return false;
    Map stored;
    std::string reason;
    sqlite3* keep = db_;
    sqlite3_stmt** stmts[] = {&upsert_, &keepOld_, &select_, &begin_, &beginImmediate_, &commit_};
    sqlite3_stmt* keepStmts[std::size(stmts)];
    for (size_t i = 0; i < std::size(stmts); ++i) keepStmts[i] = std::exchange(*stmts[i], nullptr);
    db_ = nullptr;
    if (AttachDatabase(file_.string(), Access::ReadWrite, stored, reason) != Attach::Ok) {
        Detach();
        db_ = keep;
        for (size_t i = 0; i < std::size(stmts); ++i) *stmts[i] = keepStmts[i];
        return false;
    }
    for (sqlite3_stmt* s : keepStmts) sqlite3_finalize(s);
    sqlite3_close_v2(keep);
    // What the file holds now, with the changes made meanwhile on top.
    for (const std::string& k : unsaved_) {
        // With coins 50 and level 3 in the file and coins 80 held here, the result is coins 80 and
        // level 3: keys this store has not changed follow the file.
        auto it = mirror_.find(k);
        if (it != mirror_.end()) stored.insert_or_assign(k, it->second);
    }
    mirror_ = std::move(stored);
    return true;
}

// Saves the held keys in one transaction. unsaved_ is cleared only after COMMIT, so a failure
// part-way leaves the whole set for the next attempt. True means nothing is left unsaved.
bool PrefStore::RetryUnsaved() {
    if (unsaved_.empty() && writable_) return true;
    // An in-memory store that never opened has no file to go back to.
    if (file_.empty() && !db_) return false;
    // Set before the attempt, so a failed one also waits out the interval.
    nextRetry_ = std::chrono::steady_clock::now() + kRetryEvery;
    if (!writable_ && !TryReopenForWriting()) return false;
    std::string err;
    bool ok = Exec(begin_, err);
    // at() relies on held keys being in mirror_: Write and AddInt put them there before holding
    // them, and TryReopenForWriting carries them over.
    for (auto it = unsaved_.begin(); ok && it != unsaved_.end(); ++it) ok = Commit(*it, mirror_.at(*it), err);
    ok = ok && Exec(commit_, err);
    if (!ok) {
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    LogInfo("prefs: {} can be written again; saved {} held changes", file_.string(), unsaved_.size());
    unsaved_.clear();
    problem_.clear();
    return true;
}

int PrefStore::AddInt(const std::string& key, int64_t delta, int64_t floor) {
    // With 3 stored, delta -5 and floor 0 the result is 0. At 2147483647 a delta of 1 changes
    // nothing, because the sum is made in 64 bits and clamped before it becomes an int.
    auto sum = [&](int current) {
        const int64_t v = std::max<int64_t>(floor, int64_t(current) + delta);
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    // With changes held, mirror_ may be newer than the file, so the sum starts from it and Write
    // does the holding or retrying.
    if (!unsaved_.empty() || !writable_) {
        Value v;
        v.i = sum(GetInt(key, 0));
        Write(key, v);
        return v.i;
    }
    // Read and write under one write lock, so an addition by another writer is never undone.
    std::string err;
    bool ok = Exec(beginImmediate_, err);
    Value v;
    if (ok) {
        int current = 0;
        sqlite3_reset(select_);
        int rc = sqlite3_bind_text64(select_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        if (rc == SQLITE_OK) rc = sqlite3_step(select_);
        if (rc == SQLITE_ROW) {
            Value stored;
            // A row that cannot be decoded, is not a whole number or lies outside the key's range
            // counts as 0, as a missing key does. A float 3.0 counts as 3.
            if (DecodeRow(select_, 0, stored)) {
                if (auto i = Read<int>(key, stored)) current = *i;
            }
        } else if (rc != SQLITE_DONE) {
            ok = false;
            err = sqlite3_errmsg(db_);
        }
        sqlite3_reset(select_);
        // Starts from the row just read, not from mirror_: if mirror_ says 10 but another
        // connection has stored 15, adding 5 gives 20.
        v.i = sum(current);
        ok = ok && Commit(key, v, err) && Exec(commit_, err);
    }
    if (!ok) {
        const int rc = sqlite3_extended_errcode(db_), sysErrno = sqlite3_system_errno(db_);
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // The database could not be used, so the sum falls back on mirror_. The result goes there
        // before Hold, so that RetryUnsaved finds it.
        v.i = sum(GetInt(key, 0));
        mirror_.insert_or_assign(key, v);
        Hold(key, ProblemFor(rc, sysErrno), err);
        return v.i;
    }
    mirror_.insert_or_assign(key, v);
    return v.i;
}

// Remembers keys, not messages: a second, different problem with the same key is not logged.
// Without this, a bad value would log again on each read.
void PrefStore::WarnOnce(const std::string& key, const std::string& what) const {
    if (warned_.insert(key).second) LogWarning("prefs: \"{}\" {}; using the default", key, what);
}

// The stored value as kind T, converted when nothing is lost, checked against the key's range.
template <class T> std::optional<T> PrefStore::Read(const std::string& key, const Value& v) const {
    // A double holds every int and every float exactly, so one variable serves both kinds in the
    // checks below.
    double d = 0;
    constexpr PrefKind want = std::is_same_v<T, int> ? PrefKind::Int : PrefKind::Float;
    if (v.kind == PrefKind::String) {
        WarnOnce(key, fmt::format("holds a string but was read as {}", KindName(want)));
        return std::nullopt;
    }
    if (v.kind == PrefKind::Float) {
        if (!std::isfinite(v.f)) {
            WarnOnce(key, fmt::format("holds {}, not a number", v.f));
            return std::nullopt;
        }
        d = v.f;
        if constexpr (std::is_same_v<T, int>) {
            // 3.0 reads as 3 and 2.5 is refused. 2147483648.0 is above the int limit and must be
            // stopped before the cast at the end, which would be undefined for it.
            if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max()) {
                WarnOnce(key, fmt::format("holds the float {} but was read as int", v.f));
                return std::nullopt;
            }
        }
    } else {
        d = v.i;
        if constexpr (std::is_same_v<T, float>) {
            // Up to 16777216, or 1 << 24, a float holds each whole number. 16777217 would come
            // back as 16777216, so it is refused.
            if (std::abs(v.i) > (1 << 24)) {
                WarnOnce(key, fmt::format("holds the int {} but was read as float", v.i));
                return std::nullopt;
            }
        }
    }
    // Both limits are inclusive. A value outside them gives the caller's default and is not moved
    // to the nearest limit.
    if (const PrefRange* r = RangeFor(key); r && (d < r->min || d > r->max)) {
        WarnOnce(key, fmt::format("holds {}, outside {} to {}", ValueText(v.kind, v.i, v.f, v.s), r->min, r->max));
        return std::nullopt;
    }
    return static_cast<T>(d);
}

int PrefStore::GetInt(const std::string& key, int def) const {
    auto it = mirror_.find(key);
    if (it == mirror_.end()) return def;
    // An int without a range has nothing to convert or check, so it skips Read. Otherwise Read
    // decides, and a refused value turns into def.
    if (it->second.kind == PrefKind::Int && !RangeFor(key)) return it->second.i;
    return Read<int>(key, it->second).value_or(def);
}

float PrefStore::GetFloat(const std::string& key, float def) const {
    auto it = mirror_.find(key);
    if (it == mirror_.end()) return def;
    // NaN and infinities do not take the shortcut, so Read can warn about them and refuse them.
    if (it->second.kind == PrefKind::Float && std::isfinite(it->second.f) && !RangeFor(key)) return it->second.f;
    return Read<float>(key, it->second).value_or(def);
}

// Strings are neither converted nor checked against ranges: a number under this key gives def, not
// its digits.
std::string PrefStore::GetString(const std::string& key, const std::string& def) const {
    auto it = mirror_.find(key);
    if (it == mirror_.end()) return def;
    if (it->second.kind != PrefKind::String) {
        WarnOnce(key, fmt::format("holds a value of kind {} but was read as string", KindName(it->second.kind)));
        return def;
    }
    return it->second.s;
}

// Also true for a value the typed getters refuse, so a getter may still return its default for
// this key.
bool PrefStore::HasKey(const std::string& key) const { return mirror_.count(key) != 0; }

// The value is not checked against the ranges here: one outside is stored, and GetInt then answers
// with its default.
void PrefStore::SetInt(const std::string& key, int v) {
    Value val;
    val.kind = PrefKind::Int;
    val.i = v;
    Write(key, std::move(val));
}

// A NaN is stored with its bits, but GetFloat returns the default for it.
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

// Copies the values as stored, without range checks. Sorting by key makes the result independent
// of the order in which mirror_ iterates.
std::vector<PrefStore::Entry> PrefStore::All() const {
    std::vector<Entry> out;
    out.reserve(mirror_.size());
    for (const auto& [key, v] : mirror_) out.push_back(Entry{key, v.kind, v.i, v.f, v.s});
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return out;
}

// Each entry carries its kind, since a JSON number alone does not say whether an int or a float
// was stored. Floats are widened to double first, so 0.1 prints as 0.10000000149011612, the value
// the float really holds.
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
