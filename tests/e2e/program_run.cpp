#include "program_run.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

std::filesystem::path programPath() {
    const char* fromEnvironment = std::getenv("XMLLEX_PROGRAM");
    return fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                  : XMLLEX_PROGRAM;
}

bool windowsProgram() {
    const char* platform = std::getenv("XMLLEX_PLATFORM");
    return platform != nullptr && std::string_view(platform) == "windows";
}

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace {

// XMLLEX_LAUNCHER as a path: a bare name is looked up in PATH.
std::string launcherPath() {
    const char* launcher = std::getenv("XMLLEX_LAUNCHER");
    if (launcher == nullptr || *launcher == '\0') {
        return "";
    }
    const std::string_view name = launcher;
    const char* searchPath = std::getenv("PATH");
    if (name.find('/') != std::string_view::npos || searchPath == nullptr) {
        return std::string(name);
    }
    std::string_view dirs = searchPath;
    while (!dirs.empty()) {
        const std::size_t end = std::min(dirs.find(':'), dirs.size());
        const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, end)) / name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return std::string(name);
}

// The prompt of Windows' own "pause", with the line end it writes once a key is read, and
// Wine's. With standard input at its end neither waits.
constexpr std::string_view pausePrompts[] = {
    "Press any key to continue . . . \r\n",
    "Press any key to continue . . . ",
    "Press any key to continue... ",
};

// Removes the pause prompt from the end of a Windows program's standard output.
void stripPausePrompt(std::string& out) {
    for (const std::string_view prompt : pausePrompts) {
        if (std::string_view(out).ends_with(prompt)) {
            out.resize(out.size() - prompt.size());
            return;
        }
    }
    ADD_FAILURE() << "no pause prompt at the end of standard output";
}

// A text-mode stream as the POSIX build writes it: the CR before each line feed goes.
std::string fromTextMode(const std::string& bytes, const char* stream) {
    std::string plain;
    plain.reserve(bytes.size());
    bool reported = false;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (bytes[k] == '\n') {
            if (!plain.empty() && plain.back() == '\r') {
                plain.pop_back();
            } else if (!reported) {
                ADD_FAILURE() << stream << " has a line feed without CR at byte " << k;
                reported = true;
            }
        }
        plain += bytes[k];
    }
    return plain;
}

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void startChild(const std::filesystem::path& workingDir, const RunOptions& options,
                             const std::string& launcher, const std::string& program, int inputFd,
                             int outFd, int errFd) {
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
    if (launcher.empty()) {
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), argv);
    } else {
        char* const argv[] = {const_cast<char*>(launcher.c_str()),
                              const_cast<char*>(program.c_str()), nullptr};
        execv(launcher.c_str(), argv);
    }
    _exit(127);
}

}  // namespace

RunResult runProgram(const std::filesystem::path& workingDir, const RunOptions& options) {
    const std::string program = std::filesystem::absolute(programPath()).string();
    const std::string launcher = launcherPath();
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
        startChild(workingDir, options, launcher, program, inputFd, outFd, errPipe[1]);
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
    if (windowsProgram() && !result.timedOut) {
        if (!options.outputFile) {
            stripPausePrompt(result.out);
            result.out = fromTextMode(result.out, "standard output");
        }
        result.err = fromTextMode(result.err, "standard error");
    }
    return result;
}
