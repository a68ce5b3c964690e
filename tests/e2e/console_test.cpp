// The pause before the program ends: a prompt and one key on a terminal, nothing otherwise.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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
    const std::string listingFile = (dir.path / "listing").string();

    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        // standard input and error stay on the terminal; the listing goes to a file
        FILE* listing = std::freopen(listingFile.c_str(), "w", stdout);
        if (listing == nullptr || chdir(dir.path.c_str()) != 0) {
            _exit(126);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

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

    EXPECT_EQ(readBytes(listingFile).find(prompt), std::string::npos);
    EXPECT_NE(readBytes(listingFile).find("Text: a\n"), std::string::npos);
}

// A key that sends several bytes (an arrow key: ESC [ A) ends the pause as one key, and
// none of its bytes stays in the terminal's input for whatever reads the terminal next.
TEST(Pause, KeyOfSeveralBytesLeavesNothingBehind) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal; Windows' own pause has its own console";
    }
    const TempDir dir;
    dir.write("test.xml", "<a>\n");
    const std::string program = std::filesystem::absolute(programPath()).string();

    int master = -1;
    const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr || chdir(dir.path.c_str()) != 0) {
            _exit(126);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // this side of the terminal stays open after the program ends, and with it what the
    // program left unread
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(terminal, 0);

    EXPECT_EQ(readTerminal(master, prompt, 20), prompt);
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
