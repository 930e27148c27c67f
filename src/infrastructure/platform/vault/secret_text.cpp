#include "infrastructure/platform/vault/secret_text.hpp"

#include <atomic>
#include <cstring>

namespace platform {

namespace {

std::atomic<HandedBackObserver> observer{nullptr};

}  // namespace

void wipe(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) explicit_bzero(data, size);
}

void wipe(std::string& text) noexcept {
    wipe(text.data(), text.capacity());
    text.clear();
}

void observe_handed_back(HandedBackObserver f) noexcept { observer.store(f); }

namespace detail {

void hand_back(char* data, std::size_t size) noexcept {
    // The observer sees the buffer as its owner left it; the wipe here only guards the old
    // buffer a growing text drops, which no owner can reach.
    if (const auto f = observer.load()) f(data, size);
    wipe(data, size);
}

}  // namespace detail

}  // namespace platform
