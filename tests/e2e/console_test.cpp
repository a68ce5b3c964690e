// The pause before the program ends: a prompt and one key on a terminal, nothing otherwise.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string prompt = "Press any key to continue . . .";

TEST(Pause, WithoutTerminalReturnsAtOnce) {
    if (windowsProgram()) {
        GTEST_SKIP() << "Windows' pause waits for input from a pipe too";
    }
    const TempDir dir;
    dir.write("test.xml", "<a>\n");
    RunOptions options;
    options.input = RunOptions::Input::OpenPipe;
    options.timeoutSeconds = 20;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out.find(prompt), std::string::npos);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

// Reads what the terminal shows until `until` appears, the program closes it, or time runs out.
std::string readTerminal(int master, const std::string& until, int seconds) {
    std::string shown;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (shown.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd terminal{master, POLLIN, 0};
        if (poll(&terminal, 1, 100) <= 0) {
            continue;
        }
        char chunk[256];
        const ssize_t count = read(master, chunk, sizeof chunk);
        if (count <= 0) {
            break;  // EIO: the program has closed its side
        }
        shown.append(chunk, static_cast<std::size_t>(count));
    }
    return shown;
}

TEST(Pause, OnTerminalWaitsForOneUnechoedKey) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal; Windows' own pause has its own console";
    }
    const TempDir dir;
    dir.write("test.xml", "<a>\n");
    const std::string program = std::filesystem::absolute(programPath()).string();
    // the listing goes to a terminal of its own, raw, so that its bytes arrive unchanged
    termios rawSettings{};
    cfmakeraw(&rawSettings);
    int listingMaster = -1;
    int listingSlave = -1;
    ASSERT_EQ(openpty(&listingMaster, &listingSlave, nullptr, &rawSettings, nullptr), 0);

    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // standard input and error stay on the controlling terminal
        if (dup2(listingSlave, STDOUT_FILENO) < 0 || chdir(dir.path.c_str()) != 0) {
            _exit(126);
        }
        close(listingSlave);
        close(listingMaster);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(listingSlave);

    const std::string before = readTerminal(master, prompt, 20);
    EXPECT_EQ(before, prompt);
    int waitStatus = 0;
    EXPECT_EQ(waitpid(child, &waitStatus, WNOHANG), 0) << "the program did not wait";

    termios during{};
    ASSERT_EQ(tcgetattr(master, &during), 0);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0U);

    ASSERT_EQ(write(master, "q", 1), 1);
    const std::string after = readTerminal(master, "\n", 20);
    EXPECT_EQ(after, "\r\n") << "the key must not be echoed";
    ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(waitStatus));
    EXPECT_EQ(WEXITSTATUS(waitStatus), 0);

    termios restored{};
    ASSERT_EQ(tcgetattr(master, &restored), 0);
    EXPECT_EQ(restored.c_lflag & (ECHO | ICANON | ISIG),
              static_cast<tcflag_t>(ECHO | ICANON | ISIG));
    close(master);

    const std::string listing = record("a", "open tag", 2, 0, 2);
    EXPECT_EQ(readTerminal(listingMaster, listing, 20), listing);
    close(listingMaster);
}

// The program started as from a shell on a terminal of its own: standard input, output
// and error on that terminal, unless `outFd` takes standard output. No core files.
// `ignoredSignal`, when not 0, is ignored from the start, as `nohup` leaves SIGHUP.
pid_t startOnTerminal(const TempDir& dir, const std::vector<std::string>& arguments, int outFd,
                      int& master, int ignoredSignal = 0) {
    const std::string program = std::filesystem::absolute(programPath()).string();
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = execArguments(words);
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if ((outFd >= 0 && dup2(outFd, STDOUT_FILENO) < 0) || chdir(dir.path.c_str()) != 0) {
            _exit(126);
        }
        if (ignoredSignal != 0) {
            signal(ignoredSignal, SIG_IGN);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

bool inPauseMode(int master) {
    termios settings{};
    return tcgetattr(master, &settings) == 0 && (settings.c_lflag & (ECHO | ICANON)) == 0;
}

bool asFound(int master) {
    termios settings{};
    const auto modes = static_cast<tcflag_t>(ECHO | ICANON | ISIG);
    return tcgetattr(master, &settings) == 0 && (settings.c_lflag & modes) == modes;
}

// The child's wait status once it has ended, or nothing when it is still running after
// `seconds` (it is then killed).
std::optional<int> endedWithin(pid_t child, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int waitStatus = 0;
    while (waitpid(child, &waitStatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &waitStatus, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return waitStatus;
}

// No pause unless standard input and standard output are both terminals, and none
// after a document read from standard input, help or a usage error.
TEST(Pause, NotWithoutBothTerminalsOrAfterStandardInput) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        bool outputToPipe;
        const char* typed;  // on the terminal, once the program runs
        int status;
    } rows[] = {
        {"listing into a pipe, input on the terminal", {}, true, "", 0},
        {"document typed on the terminal", {"-"}, false, "<b>\n\x04", 0},
        {"help", {"--help"}, false, "", 0},
        {"usage error", {"-x"}, false, "", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        dir.write("test.xml", "<a>\n");
        int pipeFds[2] = {-1, -1};
        ASSERT_EQ(pipe(pipeFds), 0);
        int master = -1;
        const pid_t child =
            startOnTerminal(dir, row.arguments, row.outputToPipe ? pipeFds[1] : -1, master);
        ASSERT_GE(child, 0);
        close(pipeFds[1]);
        const std::string typed = row.typed;
        ASSERT_EQ(write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

        const std::optional<int> waitStatus = endedWithin(child, 20);
        ASSERT_TRUE(waitStatus.has_value()) << "the program waited";
        EXPECT_TRUE(WIFEXITED(*waitStatus));
        EXPECT_EQ(WEXITSTATUS(*waitStatus), row.status);
        EXPECT_EQ(readTerminal(master, prompt, 1).find(prompt), std::string::npos);
        close(master);
        if (row.outputToPipe) {
            EXPECT_EQ(readTerminal(pipeFds[0], "\n\n", 20), record("a", "open tag", 2, 0, 2));
        }
        close(pipeFds[0]);
    }
}

// Ended by a signal while it waits, the program leaves the terminal as it found it and
// ends by that signal.
TEST(Pause, EndedBySignalRestoresTheTerminal) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        const TempDir dir;
        dir.write("test.xml", "<a>\n");
        int master = -1;
        const pid_t child = startOnTerminal(dir, {}, -1, master);
        ASSERT_GE(child, 0);
        const std::string shown = readTerminal(master, prompt, 20);
        ASSERT_NE(shown.find(prompt), std::string::npos) << shown;
        EXPECT_TRUE(inPauseMode(master));

        ASSERT_EQ(kill(child, signalNumber), 0);
        const std::optional<int> waitStatus = endedWithin(child, 20);
        ASSERT_TRUE(waitStatus.has_value()) << "the signal did not end the program";
        EXPECT_TRUE(WIFSIGNALED(*waitStatus));
        EXPECT_EQ(WTERMSIG(*waitStatus), signalNumber);
        EXPECT_TRUE(asFound(master));
        // the line ends after the prompt, so that the shell's prompt starts a line of its own
        EXPECT_EQ(readTerminal(master, "\n", 20), "\r\n");
        close(master);
    }
}

// Started with SIGHUP ignored (`nohup xmllex`), the program keeps ignoring it while it
// waits: the key, not the signal, ends the pause.
TEST(Pause, IgnoredHangupKeepsWaiting) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    const TempDir dir;
    dir.write("test.xml", "<a>\n");
    int master = -1;
    const pid_t child = startOnTerminal(dir, {}, -1, master, SIGHUP);
    ASSERT_GE(child, 0);
    const std::string shown = readTerminal(master, prompt, 20);
    ASSERT_NE(shown.find(prompt), std::string::npos) << shown;

    // pending before the key is written, so delivered before the key can be read
    ASSERT_EQ(kill(child, SIGHUP), 0);
    ASSERT_EQ(write(master, "q", 1), 1);
    const std::optional<int> waitStatus = endedWithin(child, 20);
    ASSERT_TRUE(waitStatus.has_value()) << "the key did not end the pause";
    EXPECT_TRUE(WIFEXITED(*waitStatus)) << "ended by signal " << WTERMSIG(*waitStatus);
    EXPECT_EQ(WEXITSTATUS(*waitStatus), 0);
    EXPECT_TRUE(asFound(master));
    close(master);
}

// A key that sends several bytes (an arrow key: ESC [ A) ends the pause as one key, and
// none of its bytes stays in the terminal's input for whatever reads the terminal next.
TEST(Pause, KeyOfSeveralBytesLeavesNothingBehind) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal; Windows' own pause has its own console";
    }
    const TempDir dir;
    dir.write("test.xml", "<a>\n");
    int master = -1;
    const pid_t child = startOnTerminal(dir, {}, -1, master);
    ASSERT_GE(child, 0);
    // this side of the terminal stays open after the program ends, and with it what the
    // program left unread
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);

    const std::string shown = readTerminal(master, prompt, 20);
    ASSERT_NE(shown.find(prompt), std::string::npos) << shown;
    ASSERT_EQ(write(master, "\x1b[A", 3), 3);
    EXPECT_EQ(readTerminal(master, "\n", 20), "\r\n");
    int waitStatus = 0;
    ASSERT_EQ(waitpid(child, &waitStatus, 0), child);
    EXPECT_TRUE(WIFEXITED(waitStatus));
    EXPECT_EQ(WEXITSTATUS(waitStatus), 0);

    // what is still queued, read as the next program in raw mode would read it
    termios raw{};
    ASSERT_EQ(tcgetattr(terminal, &raw), 0);
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
    char left[16];
    const ssize_t count = read(terminal, left, sizeof left);
    EXPECT_LE(count, 0) << "left in the terminal: "
                        << std::string(left, static_cast<std::size_t>(std::max<ssize_t>(count, 0)));
    close(terminal);
    close(master);
}

}  // namespace
