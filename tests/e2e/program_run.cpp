#include "program_run.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::filesystem::path programPath() {
    const char* fromEnvironment = std::getenv("XMLLEX_PROGRAM");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                  : XMLLEX_PROGRAM;
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void startChild(const std::filesystem::path& workingDir, const RunOptions& options,
                             const std::string& program, int inputFd, int outFd, int errFd) {
    if (chdir(workingDir.c_str()) != 0) {
        _exit(126);
    }
    if (options.addressSpaceLimit) {
        const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    dup2(inputFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execv(program.c_str(), argv);
    _exit(127);
}

}  // namespace

RunResult runProgram(const std::filesystem::path& workingDir, const RunOptions& options) {
    const std::string program = std::filesystem::absolute(programPath()).string();
    int inputPipe[2] = {-1, -1};
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    int inputFd = -1;
    if (options.input == RunOptions::Input::OpenPipe) {
        if (pipe2(inputPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        inputFd = inputPipe[0];
    } else {
        inputFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    const int outFd = options.outputFile ? open(options.outputFile->c_str(),
                                                O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                                         : outPipe[1];
    if (inputFd < 0 || outFd < 0) {
        throw std::runtime_error("cannot open the program's streams");
    }

    const pid_t child = fork();
    if (child == 0) {
        startChild(workingDir, options, program, inputFd, outFd, errPipe[1]);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.outputFile) {
        close(outFd);
    }
    close(inputFd);

    RunResult result;
    std::array<pollfd, 2> streams{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::string* targets[] = {&result.out, &result.err};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            kill(child, SIGKILL);
            break;
        }
        if (poll(streams.data(), streams.size(), static_cast<int>(left.count())) < 0 &&
            errno != EINTR) {
            break;
        }
        for (std::size_t k = 0; k < streams.size(); ++k) {
            if (streams[k].fd < 0 || streams[k].revents == 0) {
                continue;
            }
            std::array<char, 65536> chunk{};
            const ssize_t count = read(streams[k].fd, chunk.data(), chunk.size());
            if (count > 0) {
                targets[k]->append(chunk.data(), static_cast<std::size_t>(count));
            } else if (count == 0 || errno != EINTR) {
                close(streams[k].fd);
                streams[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& stream : streams) {
        if (stream.fd >= 0) {
            close(stream.fd);
        }
    }
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    if (inputPipe[1] >= 0) {
        close(inputPipe[1]);
    }
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    return result;
}
