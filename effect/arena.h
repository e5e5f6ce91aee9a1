// Scratch memory straight from the system, in whole huge pages where it has them.
//
// Fresh memory costs a page fault on its first touch, and in a virtual machine a fault
// can cost as much as computing several thousand pixels. A block of 2 MiB huge pages
// takes one fault per 2 MiB instead of one per 4 KiB, so a call that needs new memory
// (the first call, or the first at a larger picture) is hardly slower than the next.
#ifndef CORVEXA_ARENA_H
#define CORVEXA_ARENA_H

#include <cstddef>
#include <cstdint>

namespace corvexa {

class Arena {
public:
    // Blocks of at least this size are aligned to it and asked for in huge pages.
    static constexpr size_t kHugePage = size_t{2} << 20;

    Arena() = default;
    ~Arena();
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;

    // Makes at least `bytes` bytes available at Data(). A block already that large is kept
    // as it is, with its contents; otherwise it is replaced by a zero-filled one. Returns
    // whether the block is new (and so all zero). Throws std::bad_alloc when the system
    // has no memory.
    bool Reserve(size_t bytes);
    // Gives everything past the first `bytes` bytes back to the system.
    void Shrink(size_t bytes);
    // Maps the pages of bytes [begin, end) now, writable, rather than a fault at a time
    // when they are first written. Several threads may map parts of one block at once.
    void Populate(size_t begin, size_t end) const;

    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }

private:
    void Release();

    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

// Maps the read-only pages (code and constant data) of the loaded object that holds
// `inside` in one go.
void MapLoadedPages(const void* inside);

}  // namespace corvexa

#endif  // CORVEXA_ARENA_H
