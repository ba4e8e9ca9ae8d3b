#include "engine/prefs/wal_checkpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>

#include "engine/core/log.h"

namespace engine {

namespace {
// Writes come in bursts (a mission's end saves a dozen keys); one checkpoint after the burst.
constexpr auto kSettle = std::chrono::milliseconds(200);
// A steady stream is checkpointed every so many writes, so the log is restarted while it is still
// small (appending to a grown log costs each write more).
constexpr int kStream = 256;
}  // namespace

std::unique_ptr<WalCheckpointer> WalCheckpointer::Start(const std::string& file) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // A connection learns that the file uses a log only once it has read it; until then a
    // checkpoint does nothing.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        LogWarning("prefs: no background checkpoints for {} ({}); writes checkpoint as they go", file,
                   db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 50);  // only this thread waits, and a missed checkpoint is retried
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(db));
}

WalCheckpointer::WalCheckpointer(sqlite3* db) : db_(db), thread_([this] { Run(); }) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    sqlite3_close_v2(db_);
}

void WalCheckpointer::Wrote() {
    // Only the first write after a checkpoint wakes the thread: a wake-up per write would cost
    // the writer more than the checkpoint saves it.
    const int before = pending_.fetch_add(1);
    if (before != 0 && before != kStream) return;
    std::lock_guard lock(mu_);
    cv_.notify_one();
}

int WalCheckpointer::checkpoints() const {
    std::lock_guard lock(mu_);
    return done_;
}

void WalCheckpointer::Run() {
    std::unique_lock lock(mu_);
    while (!stop_) {
        cv_.wait(lock, [&] { return stop_ || pending_ > 0; });
        if (stop_) break;
        // Let the burst finish; more writes during the wait join this checkpoint.
        cv_.wait_for(lock, kSettle, [&] { return stop_ || pending_ > kStream; });
        if (stop_) break;
        pending_ = 0;
        lock.unlock();
        // PASSIVE never takes the writer's lock: the game's writes go on while pages are copied.
        int logFrames = 0, copied = 0;
        const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copied);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY) LogWarning("prefs: background checkpoint failed: {}", sqlite3_errmsg(db_));
        lock.lock();
        if (rc != SQLITE_OK || copied < logFrames) pending_.fetch_add(1);  // try again after the next pause
        ++done_;
    }
}

}  // namespace engine
