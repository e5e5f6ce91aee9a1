#include <cstdio>

int main() {
    std::puts("usage: tessorin-cli [--length N] [--runs K] [--output FILE] PICTURE");
    return 2;
}
