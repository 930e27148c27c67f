#include <cstdio>

int main() {
    std::puts("TALVIK");
    return 0;
}
