// xmllex-measure [-o FILE | -O FILE] DIR PROGRAM [ARG]...: runs PROGRAM with its arguments
// in DIR with standard input from /dev/null and standard output to /dev/null (or to FILE,
// made anew with -o; with -O opened as it is, not truncated, as `1<>FILE` opens it), then
// prints "SECONDS PEAK_RSS_KIB CPU_SECONDS STATUS": the wall time, the child's
// peak resident set size, the processor time of all its threads (user and system) and its
// exit status.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    const char* output = "/dev/null";
    bool fresh = true;
    if (argc > 2 && (std::strcmp(argv[1], "-o") == 0 || std::strcmp(argv[1], "-O") == 0)) {
        fresh = argv[1][1] == 'o';
        output = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 3) {
        std::fputs("usage: xmllex-measure [-o FILE | -O FILE] DIR PROGRAM [ARG]...\n", stderr);
        return 2;
    }
    // the last run's listing goes before the clock starts: freeing its pages is not this run's work
    if (fresh && std::strcmp(output, "/dev/null") != 0) {
        unlink(output);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("xmllex-measure: fork");
        return 1;
    }
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output, O_WRONLY | O_CREAT | (fresh ? O_TRUNC : 0), 0644);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            chdir(argv[1]) != 0) {
            std::perror("xmllex-measure");
            _exit(127);
        }
        execv(argv[2], argv + 2);
        std::perror("xmllex-measure: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        std::perror("xmllex-measure: wait4");
        return 1;
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    std::printf("%.6f %ld %.6f %d\n", wall.count(), usage.ru_maxrss,
                seconds(usage.ru_utime) + seconds(usage.ru_stime),
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
