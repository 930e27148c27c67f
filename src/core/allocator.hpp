#pragma once
// The memory allocator's settings for the whole process, made once at its start.

namespace allocator {

// Called first thing in main, before a second thread exists.
void configure() noexcept;

}  // namespace allocator
