#pragma once
// A file mapped read-only. Clips read from the sound cache are views of its pages: they cost no
// memory until played, and the output drops them again once it holds its own copy.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace engine {

class MappedFile {
public:
    // nullptr, with `why` set, when the file cannot be opened or mapped (or is empty).
    static std::shared_ptr<const MappedFile> Open(const std::filesystem::path& file, std::string& why);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::byte> bytes() const { return {data_, size_}; }
    // Starts reading the range into the page cache, without holding it in this process's memory.
    void WillNeed(const void* at, size_t n) const;
    // Every page leaves this process's memory; touched again, it is read back from the file. The
    // whole file, not a range: a read fault maps the page cache's pages around it (whole large
    // folios on newer kernels), which may reach far beyond the range that was read.
    void Drop() const;

private:
    MappedFile(const std::byte* data, size_t size) : data_(data), size_(size) {}
    const std::byte* data_;
    size_t size_;
};

}  // namespace engine
