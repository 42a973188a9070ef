// A program linked as a static position-independent executable: no interpreter, only its dynamic flags
// say it is a program. Started, it leaves a mark in its working folder.
#include <cstdio>

int main() {
    std::FILE* mark = std::fopen("started.txt", "w");
    if (!mark)
        return 1;
    std::fputs("started\n", mark);
    return std::fclose(mark) == 0 ? 0 : 1;
}
