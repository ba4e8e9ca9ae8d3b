#include "engine/audio/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace engine {

std::shared_ptr<const MappedFile> MappedFile::Open(const std::filesystem::path& file, std::string& why) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    void* p = MAP_FAILED;
    if (::fstat(fd, &st) != 0)
        why = std::strerror(errno);
    else if (st.st_size <= 0)
        why = "empty";
    else if ((p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0)) == MAP_FAILED)
        why = std::strerror(errno);
    ::close(fd);  // the mapping keeps the file
    if (p == MAP_FAILED) return nullptr;
    return std::shared_ptr<const MappedFile>(new MappedFile(static_cast<const std::byte*>(p), size_t(st.st_size)));
}

MappedFile::~MappedFile() { ::munmap(const_cast<std::byte*>(data_), size_); }

void MappedFile::WillNeed(const void* at, size_t n) const {
    // Advice only: its page rounding may reach a neighbour's pages, which is harmless.
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    uintptr_t begin = uintptr_t(at) & ~(page - 1);
    if (n) ::madvise(reinterpret_cast<void*>(begin), uintptr_t(at) + n - begin, MADV_WILLNEED);
}

void MappedFile::Drop() const {
    // The pages are never written, so nothing is lost: a later read maps them again.
    ::madvise(const_cast<std::byte*>(data_), size_, MADV_DONTNEED);
}

}  // namespace engine
