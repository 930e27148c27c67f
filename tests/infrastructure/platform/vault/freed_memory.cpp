// The test program's operator new and delete, and the watch of freed blocks that they serve
// (support/freed_memory.hpp).

#include "support/freed_memory.hpp"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace test_support {

namespace {

// Replaces the program's global operator new and delete with malloc and free, so that blocks can
// be searched for chosen texts just before they are released. The deletes hand each non-null block
// to the watch that this thread's pointer names, so frees on other threads go unsearched.
// Constructing a watch installs it; stop() uninstalls it and returns the texts that were met.
thread_local FreedMemoryWatch* watching = nullptr;

void searched(void* block, std::size_t size) noexcept {
    if (block != nullptr && watching != nullptr) watching->search(block, size);
}

}  // namespace

FreedMemoryWatch::FreedMemoryWatch(std::vector<std::string> texts)
    : texts_(std::move(texts)), found_(texts_.size(), 0) {
    watching = this;
    active_ = true;
}

FreedMemoryWatch::~FreedMemoryWatch() {
    // A later watch on this thread may have taken the pointer over; that one stays installed.
    if (watching == this) watching = nullptr;
}

std::vector<std::string> FreedMemoryWatch::stop() {
    // Uninstalled before the result is built, so blocks freed while copying the texts are not
    // searched.
    if (watching == this) watching = nullptr;
    active_ = false;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < texts_.size(); ++i)
        if (found_[i] != 0) out.push_back(texts_[i]);
    return out;
}

void FreedMemoryWatch::search(const void* block, std::size_t size) noexcept {
    if (!active_ || searching_) return;
    searching_ = true;
    ++blocks_;
    for (std::size_t i = 0; i < texts_.size(); ++i)
        if (!texts_[i].empty() && ::memmem(block, size, texts_[i].data(), texts_[i].size()))
            found_[i] = 1;
    searching_ = false;
}

}  // namespace test_support

void* operator new(std::size_t size) {
    // malloc(0) may return null, which the loop below would take for exhausted memory.
    if (size == 0) size = 1;
    while (true) {
        if (void* block = std::malloc(size)) return block;
        const auto handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* block) noexcept {
    if (block != nullptr) test_support::searched(block, ::malloc_usable_size(block));
    std::free(block);
}

void operator delete(void* block, std::size_t size) noexcept {
    test_support::searched(block, size);
    std::free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
