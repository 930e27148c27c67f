#include "core/allocator.hpp"

#include <malloc.h>

namespace allocator {

void configure() noexcept {
    // glibc gives the free top of an arena back to the system only beyond its trim threshold,
    // and raises that threshold each time a large block is freed, up to 64 MiB: after a long
    // report every arena that took part kept megabytes it no longer used for the rest of the
    // day. Set, the threshold stays at glibc's own starting value (128 KiB); blocks of that
    // size and more are mapped on their own.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // An arena for each thread that ever allocated (the blocking pool alone has 32) spreads
    // the same freed memory over as many arenas, each keeping its own. The threads here mostly
    // wait for the one database lock; the most that allocate side by side are a report's
    // readers, four.
    mallopt(M_ARENA_MAX, 4);
}

}  // namespace allocator
