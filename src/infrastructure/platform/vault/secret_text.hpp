#pragma once
// The text of a secret (a platform token) that leaves no copy of itself in freed memory: every
// buffer it used is overwritten with zeros before it is handed back, when the text grows, is
// replaced or ends. Move-only, so that no stray copy is made without a word.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Overwrites the bytes with zeros in a way the compiler cannot drop.
void wipe(void* data, std::size_t size) noexcept;
// The whole buffer of a plain string, its spare capacity included.
void wipe(std::string& text) noexcept;

// Sees each buffer a secret text hands back, as its owner left it and before the allocator's own
// wipe (for tests: a buffer that is not all zeros there was not wiped by its owner, or the text
// grew without room made for it); none by default.
using HandedBackObserver = void (*)(const char* data, std::size_t size);
void observe_handed_back(HandedBackObserver observer) noexcept;

namespace detail {
void hand_back(char* data, std::size_t size) noexcept;

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept {
        hand_back(reinterpret_cast<char*>(p), n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    friend bool operator==(const WipingAllocator&, const WipingAllocator&) noexcept { return true; }
};
}  // namespace detail

class SecretText {
public:
    SecretText() = default;
    explicit SecretText(std::string_view text) : text_(text.data(), text.size()) {}
    SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) { other.clear(); }
    SecretText& operator=(SecretText&& other) noexcept {
        if (this != &other) {
            clear();
            text_ = std::move(other.text_);
            other.clear();
        }
        return *this;
    }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    ~SecretText() { clear(); }

    std::string_view view() const noexcept { return {text_.data(), text_.size()}; }
    // Borrowed by the calls that send it; a plain std::string copy must be asked for.
    operator std::string_view() const noexcept { return view(); }
    const char* c_str() const noexcept { return text_.c_str(); }
    std::size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }
    // Room for `n` bytes, so that appending up to them moves nothing.
    void reserve(std::size_t n) { text_.reserve(n); }
    SecretText& append(std::string_view text) {
        text_.append(text.data(), text.size());
        return *this;
    }
    // Empties the text; the bytes it held are zeros.
    void clear() noexcept {
        wipe(text_.data(), text_.capacity());
        text_.clear();
    }

    friend bool operator==(const SecretText& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend bool operator==(const SecretText& a, const SecretText& b) noexcept {
        return a.view() == b.view();
    }

private:
    std::basic_string<char, std::char_traits<char>, detail::WipingAllocator<char>> text_;
};

}  // namespace platform
