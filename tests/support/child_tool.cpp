// A child process for the tests of process handling, the same on every system (no shell and no `sleep`,
// `true` or `echo` command needed):
//   parlune_child_tool exit N             ends at once with exit code N
//   parlune_child_tool sleep SECONDS      waits, then ends with 0
//   parlune_child_tool print OUT ERR N    writes OUT to the standard output and ERR to the standard error,
//                                         ends with N
//   parlune_child_tool echo WORD...       writes the words joined by blanks, then a line end (LF)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // Bytes as written: no CR before LF.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    if (argc == 3 && std::strcmp(argv[1], "exit") == 0)
        return std::atoi(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "sleep") == 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[2])));
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[1], "print") == 0) {
        std::fputs(argv[2], stdout);
        std::fputs(argv[3], stderr);
        return std::atoi(argv[4]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "echo") == 0) {
        for (int i = 2; i < argc; ++i) {
            if (i > 2)
                std::fputc(' ', stdout);
            std::fputs(argv[i], stdout);
        }
        std::fputc('\n', stdout);
        return 0;
    }
    std::fputs("usage: parlune_child_tool exit N | sleep S | print OUT ERR N | echo WORD...\n", stderr);
    return 2;
}
