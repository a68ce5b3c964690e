// xmllex-measure DIR PROGRAM [OUTPUT]: runs PROGRAM in DIR with standard input from
// /dev/null and standard output to /dev/null (or to the file OUTPUT, made anew), then prints
// "SECONDS PEAK_RSS_KIB STATUS": the wall time, the child's peak resident set size and its exit
// status.
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: xmllex-measure DIR PROGRAM [OUTPUT]\n", stderr);
        return 2;
    }
    // the last run's listing goes before the clock starts: freeing its pages is not this run's work
    if (argc == 4) {
        unlink(argv[3]);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("xmllex-measure: fork");
        return 1;
    }
    if (child == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = argc == 4 ? open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644)
                                  : open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
            chdir(argv[1]) != 0) {
            std::perror("xmllex-measure");
            _exit(127);
        }
        execl(argv[2], argv[2], static_cast<char*>(nullptr));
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
    std::printf("%.6f %ld %d\n", wall.count(), usage.ru_maxrss,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 0;
}
