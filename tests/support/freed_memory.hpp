#pragma once
// What this thread hands back to the heap, searched for texts: for tests that a secret leaves no
// copy of itself in freed memory. The test program's operator new and delete are malloc and
// free (as the standard library's own are); while a watch is open on a thread, every block that
// thread deletes is searched first. Only the code under test should run inside a watch: a
// test's own copies of the texts would be found as well.

#include <cstddef>
#include <string>
#include <vector>

namespace test_support {

class FreedMemoryWatch {
public:
    // Starts watching this thread for the texts.
    explicit FreedMemoryWatch(std::vector<std::string> texts);
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;
    ~FreedMemoryWatch();

    // Ends the watch; the texts found in a freed block, each once, in the order given.
    std::vector<std::string> stop();
    // How many blocks were searched.
    std::size_t blocks() const { return blocks_; }

    // For the operator delete of the test program.
    void search(const void* block, std::size_t size) noexcept;

private:
    std::vector<std::string> texts_;
    std::vector<char> found_;
    std::size_t blocks_ = 0;
    bool searching_ = false;
    bool active_ = false;
};

}  // namespace test_support
