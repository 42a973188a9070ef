// Stands in for the main program in the updater's end-to-end test. Every start and exit appends a line to
// the file named by VORNA_STANDIN_LOG: "start pid=.. cwd=.. exe=.. size=.. args=.." and "exit pid=..".
// With "--until <file> --linger <ms>" it keeps running until the file exists (at most 60 s), then <ms>
// longer; without arguments it ends at once.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {
void append(const std::string& line) {
    const char* path = std::getenv("VORNA_STANDIN_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs((line + "\n").c_str(), f);
        std::fclose(f);
    }
}

bool exists(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0;
}
} // namespace

int main(int argc, char** argv) {
    char cwd[PATH_MAX] = {};
    if (!::getcwd(cwd, sizeof cwd))
        cwd[0] = '\0';
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = '\0';
    struct stat st {};
    const long long size = ::stat("/proc/self/exe", &st) == 0 ? static_cast<long long>(st.st_size) : -1;

    const char* until = nullptr;
    long lingerMs = 0;
    std::string args;
    for (int i = 1; i < argc; ++i) {
        args += (i > 1 ? " " : "") + std::string(argv[i]);
        if (std::strcmp(argv[i], "--until") == 0 && i + 1 < argc)
            until = argv[i + 1];
        else if (std::strcmp(argv[i], "--linger") == 0 && i + 1 < argc)
            lingerMs = std::atol(argv[i + 1]);
    }
    const std::string pid = std::to_string(::getpid());
    append("start pid=" + pid + " cwd=" + cwd + " exe=" + exe + " size=" + std::to_string(size) + " args=" + args);

    using namespace std::chrono;
    if (until) {
        const auto giveUp = steady_clock::now() + seconds(60);
        while (!exists(until) && steady_clock::now() < giveUp)
            std::this_thread::sleep_for(milliseconds(20));
    }
    std::this_thread::sleep_for(milliseconds(lingerMs));
    append("exit pid=" + pid);
    return 0;
}
