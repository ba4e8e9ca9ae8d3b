// Rows of the save file as another program, an old build or a damaged disk may leave them: any
// kind code, any column types and values. The store must open, read every key as every kind and
// dump, without crashing; NaN, infinities and out-of-range numbers must read as the default.
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/prefs/prefs.h"
#include "fuzz/fuzz_input.h"

namespace {

// Takes bytes from the front of the input.
struct Bytes {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() { return n ? (--n, *p++) : 0; }
    int64_t Int() {
        int64_t v = 0;
        const size_t k = std::min<size_t>(n, 8);
        std::memcpy(&v, p, k);
        p += k, n -= k;
        return v;
    }
    std::string Str() {
        const size_t k = std::min<size_t>(n, Byte() % 24);
        std::string s(reinterpret_cast<const char*>(p), k);
        p += k, n -= k;
        return s;
    }
};

void Bind(sqlite3_stmt* st, int col, Bytes& in) {
    switch (in.Byte() % 5) {
    case 0: sqlite3_bind_null(st, col); break;
    case 1: sqlite3_bind_int64(st, col, in.Int()); break;
    case 2: {
        double d;
        const int64_t bits = in.Int();
        std::memcpy(&d, &bits, sizeof d);
        sqlite3_bind_double(st, col, d);
        break;
    }
    case 3: {
        const std::string s = in.Str();
        sqlite3_bind_text(st, col, s.data(), int(s.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const std::string s = in.Str();
        sqlite3_bind_blob(st, col, s.data(), int(s.size()), SQLITE_TRANSIENT);
        break;
    }
    }
}

const std::string& Folder() {
    static const std::string dir = [] {
        // Memory-backed when there is one: a file system that syncs makes each run slow.
        std::error_code ec;
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string t = (base / "ww-fuzz-prefs-XXXXXX").string();
        return std::string(mkdtemp(t.data()));
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)fuzz::Text(data, size);
    static const bool ranges = (engine::PrefStore::SetRanges({{"Energy", 0, 1000}, {"MissionMode_*", 1, 10}}), true);
    (void)ranges;
    const std::filesystem::path file = Folder() + "/prefs.sqlite3";
    std::error_code ec;
    for (const char* s : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(file.string() + s, ec);

    Bytes in{data, size};
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY, kind INTEGER, ivalue INTEGER, fvalue REAL, svalue TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES(?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
    std::vector<std::string> keys{"Energy", "MissionMode_2", "TotalCash"};
    for (int row = 0; row < 8 && in.n > 0; ++row) {
        const uint8_t pick = in.Byte();
        std::string key = pick < 96 ? keys[pick % 3] : in.Str();
        keys.push_back(key);
        sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
        if (in.Byte() & 1) sqlite3_bind_int(st, 2, in.Byte() % 4);
        else Bind(st, 2, in);
        for (int col = 3; col <= 5; ++col) Bind(st, col, in);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);

    std::string error;
    auto view = engine::PrefStore::OpenForReading(file, error);
    auto store = engine::PrefStore::Open(file);
    for (auto* s : {view.get(), store.get()}) {
        if (!s) continue;
        for (const std::string& k : keys) {
            (void)s->GetInt(k, 1);
            const float f = s->GetFloat(k, 1.0f);
            if (!std::isfinite(f)) __builtin_trap();  // a number that is not one must read as the default
            if (k == "Energy" && (f < 0 || f > 1000)) __builtin_trap();
            const int m = s->GetInt("MissionMode_2", 1);
            if (m < 1 || m > 10) __builtin_trap();
            (void)s->GetString(k, "d");
        }
        (void)s->DumpJson();
    }
    store->SetFloat("Energy", 3.5f);  // a write over whatever kind was there
    return 0;
}
