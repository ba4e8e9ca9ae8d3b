/*
 * Takes a non-blocking exclusive flock on a file in the data folder and keeps the descriptor open
 * while the object lives, because closing it is what gives the lock up.
 */
#include "engine/platform/data_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace engine {

DataFolderLock::Outcome DataFolderLock::Acquire(const std::filesystem::path& folder, std::string& message) {
    const std::string file = (folder / "wrenchway.lock").string();
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);  // a read-only folder can still be locked
    if (fd_ < 0) {
        message = fmt::format("the data folder {} cannot be locked ({})", folder.string(), std::strerror(errno));
        return Outcome::Unavailable;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Outcome::Held;
    // close may overwrite errno, so the error from flock is saved first. EWOULDBLOCK means the
    // lock is held through another open of the file; other values mean that locking itself failed.
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) {
        message = fmt::format("Wrenchway is already running with the data folder {}; close it first, or start this "
                              "copy with --data-dir pointing at another folder",
                              folder.string());
        return Outcome::Busy;
    }
    message = fmt::format("the data folder {} cannot be locked ({})", folder.string(), std::strerror(err));
    return Outcome::Unavailable;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
