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
    wipe(data, size);
    if (const auto f = observer.load()) f(data, size);
}

}  // namespace detail

}  // namespace platform
