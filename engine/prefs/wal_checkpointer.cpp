#include "engine/prefs/wal_checkpointer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/core/log.h"

namespace engine {

namespace {
// Writes come in bursts (a mission's end saves a dozen keys); one checkpoint after the burst.
constexpr auto kSettle = std::chrono::milliseconds(200);
// A steady stream is checkpointed every so many writes, so the log is restarted while it is still
// small (appending to a grown log costs each write more).
constexpr int kStream = 256;
// Space kept past the log's end, and how much of it is added per hold of the write lock: the
// game's write waits at most for one piece (tens of microseconds), never for a sync.
constexpr off_t kAhead = 8 << 20;
constexpr off_t kPiece = 128 << 10;
constexpr off_t kLogHeader = 32, kFrameHeader = 24;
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
    // Only this thread waits, and a missed checkpoint is retried. Short steps: in a stream the
    // game's writes leave the write lock free for moments only.
    sqlite3_busy_handler(
        db,
        [](void*, int tries) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
            return tries < 2500 ? 1 : 0;
        },
        nullptr);
    int pageSize = 0;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        pageSize = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    // The log lives as long as a connection is open, and this one stays open: one descriptor does.
    const int logFd = pageSize > 0 ? ::open((file + "-wal").c_str(), O_WRONLY | O_CLOEXEC) : -1;
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(db, logFd, pageSize + int(kFrameHeader)));
}

WalCheckpointer::WalCheckpointer(sqlite3* db, int logFd, int frameBytes)
    : db_(db), logFd_(logFd), frameBytes_(frameBytes), thread_([this] { Run(); }) {}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
    if (logFd_ >= 0) ::close(logFd_);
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
        // Behind after a checkpoint means writes kept coming: the log will not start over soon.
        if (rc == SQLITE_OK && copied < logFrames) KeepLogAhead(logFrames);
        lock.lock();
        if (rc != SQLITE_OK || copied < logFrames) pending_.fetch_add(1);  // try again after the next pause
        ++done_;
    }
}

void WalCheckpointer::KeepLogAhead(int logFrames) {
    if (logFd_ < 0 || logFrames < 0) return;
    const off_t used = kLogHeader + off_t(logFrames) * frameBytes_;
    struct stat st{};
    if (::fstat(logFd_, &st) != 0 || st.st_size >= used + kAhead * 3 / 4) return;
    static const std::vector<char> zeros(size_t(kPiece), 0);
    for (off_t size = st.st_size; size < used + kAhead;) {
        // Only past the file's end, and only while holding the write lock: no commit is being
        // written then, and nothing a commit wrote lies past the end. The log's reader stops at
        // the first frame that is not whole and current, so zeros read as the log's end.
        if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return;
        const bool grown = ::fstat(logFd_, &st) == 0 && ::pwrite(logFd_, zeros.data(), zeros.size(), st.st_size) == kPiece;
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
        if (!grown) return;  // a full disk: the log grows as it must, the game's writes report it
        size = st.st_size + kPiece;
    }
}

}  // namespace engine
