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
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

std::vector<char*> execArguments(std::vector<std::string>& words) {
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return argv;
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

// Removes the pause prompt from the end of a Windows program's standard output; false
// when there is none.
bool stripPausePrompt(std::string& out) {
    for (const std::string_view prompt : pausePrompts) {
        if (std::string_view(out).ends_with(prompt)) {
            out.resize(out.size() - prompt.size());
            return true;
        }
    }
    return false;
}

// The end of a stream, enough to see what came last.
std::string tail(const std::string& bytes) {
    return bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 200));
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

}  // namespace

std::string readListing(const std::filesystem::path& file) {
    std::string bytes = readBytes(file);
    if (!windowsProgram()) {
        return bytes;
    }
    stripPausePrompt(bytes);  // the pause's prompt goes where standard output goes
    return fromTextMode(bytes, file.string().c_str());
}

namespace {

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void startChild(const std::filesystem::path& workingDir, const RunOptions& options,
                             bool launched, char* const* argv, char* const* envp, int inputFd,
                             int outFd, int errFd) {
    if (chdir(workingDir.c_str()) != 0) {
        _exit(126);
    }
    // Wine maps the shared user data of every Windows process at 0x7ffe0000, a fixed
    // address just above its loader (an executable at 0x7d000000). Linux places such an
    // executable's heap anywhere in the GiB above it, and about once in several thousand
    // starts the heap lies there: Wine then ends the process with status 1 before it runs
    // ("failed to map the shared user data"), be it the program or the command
    // interpreter of its pause. Without address space randomisation, which every process
    // Wine starts from here inherits, the heap follows the loader directly.
    if (launched) {
        personality(ADDR_NO_RANDOMIZE);
    }
    if (options.addressSpaceLimit) {
        const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &limit);
    }
    dup2(inputFd, STDIN_FILENO);
    dup2(outFd, STDOUT_FILENO);
    dup2(options.errorWithOutput ? outFd : errFd, STDERR_FILENO);
    execve(argv[0], argv, envp);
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
    if (options.input == RunOptions::Input::OpenPipe || options.input == RunOptions::Input::Bytes) {
        if (pipe2(inputPipe, O_CLOEXEC) != 0) {
            throw std::runtime_error("cannot make a pipe");
        }
        inputFd = inputPipe[0];
    } else if (options.input == RunOptions::Input::File) {
        inputFd = open(options.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    } else if (options.input == RunOptions::Input::Fd) {
        inputFd = fcntl(options.inputFd, F_DUPFD_CLOEXEC, 0);
    } else {
        inputFd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
    if (options.input == RunOptions::Input::Bytes) {
        // the pipe holds 64 KiB, so the whole document goes in before the program starts
        const std::string& bytes = options.inputBytes;
        if (bytes.size() > 65536 ||
            write(inputPipe[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            throw std::runtime_error("cannot fill the input pipe");
        }
        close(inputPipe[1]);
        inputPipe[1] = -1;
    }
    const int outFd =
        options.outputFile
            ? open(options.outputFile->c_str(),
                   O_WRONLY | O_CREAT | O_CLOEXEC | (options.appendOutput ? O_APPEND : O_TRUNC),
                   0644)
            : outPipe[1];
    if (inputFd < 0 || outFd < 0) {
        throw std::runtime_error("cannot open the program's streams");
    }
    if (options.refusingOutput && fcntl(outFd, F_SETFL, O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make standard output non-blocking");
    }

    std::vector<std::string> words;
    if (!launcher.empty()) {
        words.push_back(launcher);
    }
    words.push_back(program);
    words.insert(words.end(), options.arguments.begin(), options.arguments.end());
    const std::vector<char*> argv = execArguments(words);
    // the run's own variables in place of the test's of the same names
    std::vector<std::string> variables = options.environment;
    for (char** pVariable = environ; *pVariable != nullptr; ++pVariable) {
        const std::string_view variable = *pVariable;
        const std::string_view name = variable.substr(0, variable.find('=') + 1);
        if (std::none_of(options.environment.begin(), options.environment.end(),
                         [name](const std::string& own) { return own.starts_with(name); })) {
            variables.emplace_back(variable);
        }
    }
    const std::vector<char*> envp = execArguments(variables);

    const pid_t child = fork();
    if (child == 0) {
        startChild(workingDir, options, !launcher.empty(), argv.data(), envp.data(), inputFd, outFd,
                   errPipe[1]);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (options.outputFile) {
        close(outFd);
    }
    close(inputFd);

    RunResult result;
    if (options.refusingOutput) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::array<pollfd, 2> streams{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
    std::string* targets[] = {&result.out, &result.err};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // a Windows program's text mode writes CR LF, then the pause's prompt
    const std::optional<std::size_t> outputLimit =
        !options.expectedOutputSize ? std::nullopt
        : windowsProgram()          ? std::optional(2 * *options.expectedOutputSize + 64)
                                    : options.expectedOutputSize;
    int open = 2;
    while (open > 0 && !result.overran) {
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
            std::size_t room = chunk.size();
            if (k == 0 && outputLimit) {
                room = std::min(room, *outputLimit + 1 - result.out.size());
            }
            const ssize_t count = read(streams[k].fd, chunk.data(), room);
            if (count > 0) {
                targets[k]->append(chunk.data(), static_cast<std::size_t>(count));
                if (k == 0 && outputLimit && result.out.size() > *outputLimit) {
                    result.overran = true;
                    kill(child, SIGKILL);
                    break;
                }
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
    rusage usage{};
    wait4(child, &waitStatus, 0, &usage);
    result.peakKib = usage.ru_maxrss;
    if (inputPipe[1] >= 0) {
        close(inputPipe[1]);
    }
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
    if (windowsProgram() && !result.timedOut && !result.overran) {
        if (!options.outputFile) {
            if (options.windowsPause && !stripPausePrompt(result.out)) {
                ADD_FAILURE() << "no pause prompt at the end of standard output; status "
                              << result.status << ", standard output ends in '" << tail(result.out)
                              << "', standard error in '" << tail(result.err) << "'";
            }
            result.out = fromTextMode(result.out, "standard output");
        }
        result.err = fromTextMode(result.err, "standard error");
    }
    return result;
}
