#pragma once
// Moves committed pages from a database's write-ahead log into the file on a thread of its own,
// so a preference write never waits for a checkpoint. While writes keep coming (the log cannot
// start over at the top then) it keeps the log file a few MB longer than the log: a commit then
// writes into space the file already has, which costs it less than growing the file.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace engine {

class WalCheckpointer {
public:
    // Opens its own connection to `file`; null (and a log line) when it cannot, in which case the
    // caller keeps SQLite's automatic checkpoints.
    static std::unique_ptr<WalCheckpointer> Start(const std::string& file);
    ~WalCheckpointer();  // finishes a running checkpoint, then stops
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    void Wrote();  // a write was committed: checkpoint soon
    int checkpoints() const;

private:
    WalCheckpointer(sqlite3* db, int logFd, int frameBytes);
    void Run();
    void KeepLogAhead(int logFrames);

    sqlite3* db_;
    int logFd_;       // the -wal file; -1 when the database keeps no log
    int frameBytes_;  // one page and its frame header
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::atomic<int> pending_{0};  // writes since the last checkpoint began
    int done_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace engine
