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

// Whether the prompt shows on the terminal within a while; what it showed instead, if not.
testing::AssertionResult showsPrompt(int master) {
    const std::string shown = readTerminal(master, prompt, 20);
    if (shown.find(prompt) != std::string::npos) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "no prompt, but '" << shown << "'";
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
        // a terminal of today: its keyboard sends UTF-8
        termios settings{};
        tcgetattr(STDIN_FILENO, &settings);
        settings.c_iflag |= IUTF8;
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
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

// The program started on a terminal of its own for test.xml "<a>\n", and waiting at its
// prompt; the terminal is closed with it.
struct AtPrompt {
    AtPrompt() = default;
    AtPrompt(const AtPrompt&) = delete;
    AtPrompt& operator=(const AtPrompt&) = delete;
    ~AtPrompt() {
        if (master >= 0) {
            close(master);
        }
    }

    TempDir dir;
    int master = -1;
    pid_t child = -1;
};

// Starts it, `ignoredSignal` ignored from the start as by startOnTerminal.
void startAtPrompt(AtPrompt& run, int ignoredSignal = 0) {
    run.dir.write("test.xml", "<a>\n");
    run.child = startOnTerminal(run.dir, {}, -1, run.master, ignoredSignal);
    ASSERT_GE(run.child, 0);
    ASSERT_TRUE(showsPrompt(run.master));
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

// Ended while it waits by any signal whose default action ends a program, the program
// leaves the terminal as it found it and ends by that signal.
TEST(Pause, EndedBySignalRestoresTheTerminal) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    std::vector<int> signalNumbers{SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1,  SIGUSR2,
                                   SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,  SIGPIPE,
                                   SIGPOLL, SIGSYS,    SIGTRAP, SIGABRT, SIGRTMIN, SIGRTMAX};
    for (const int signalNumber : signalNumbers) {
        SCOPED_TRACE(strsignal(signalNumber));
        AtPrompt run;
        ASSERT_NO_FATAL_FAILURE(startAtPrompt(run));
        EXPECT_TRUE(inPauseMode(run.master));

        ASSERT_EQ(kill(run.child, signalNumber), 0);
        const std::optional<int> waitStatus = endedWithin(run.child, 20);
        ASSERT_TRUE(waitStatus.has_value()) << "the signal did not end the program";
        EXPECT_TRUE(WIFSIGNALED(*waitStatus));
        EXPECT_EQ(WTERMSIG(*waitStatus), signalNumber);
        EXPECT_TRUE(asFound(run.master));
        // the line ends after the prompt, so that the shell's prompt starts a line of its own
        EXPECT_EQ(readTerminal(run.master, "\n", 20), "\r\n");
    }
}

// Started with SIGHUP ignored (`nohup xmllex`), the program keeps ignoring it while it
// waits: the key, not the signal, ends the pause.
TEST(Pause, IgnoredHangupKeepsWaiting) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    AtPrompt run;
    ASSERT_NO_FATAL_FAILURE(startAtPrompt(run, SIGHUP));

    // pending before the key is written, so delivered before the key can be read
    ASSERT_EQ(kill(run.child, SIGHUP), 0);
    ASSERT_EQ(write(run.master, "q", 1), 1);
    const std::optional<int> waitStatus = endedWithin(run.child, 20);
    ASSERT_TRUE(waitStatus.has_value()) << "the key did not end the pause";
    EXPECT_TRUE(WIFEXITED(*waitStatus)) << "ended by signal " << WTERMSIG(*waitStatus);
    EXPECT_EQ(WEXITSTATUS(*waitStatus), 0);
    EXPECT_TRUE(asFound(run.master));
}

// One key ends the pause: one character (all the bytes of a UTF-8 one), or ESC and the
// rest of the escape sequence a cursor or function key sends. Whatever was typed after
// it stays in the terminal's input for whatever reads the terminal next, as the shell
// after `sleep 1; xmllex; echo done` with a command typed ahead.
TEST(Pause, OneKeyEndsItAndWhatFollowsStaysTyped) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal; Windows' own pause has its own console";
    }
    const struct {
        const char* name;
        std::string typed;
        std::string left;
    } rows[] = {
        {"a letter, a command typed after it", "echo TYPEAHEAD\n", "cho TYPEAHEAD\n"},
        {"a letter alone", "q", ""},
        {"a UTF-8 letter", "\xc3\xa9x", "x"},
        // a character of each length, at the edges of its leading bytes
        {"ASCII, then a UTF-8 letter", "a\xc3\xa9", "\xc3\xa9"},
        {"the first two-byte character", "\xc2\x80x", "x"},
        {"the last two-byte character", "\xdf\xbfx", "x"},
        {"the first three-byte character", "\xe0\xa0\x80x", "x"},
        {"a three-byte character", "\xe2\x82\xacx", "x"},
        {"the last three-byte character", "\xef\xbf\xbfx", "x"},
        {"the first four-byte character", "\xf0\x90\x80\x80x", "x"},
        {"the last four-byte character", "\xf4\x8f\xbf\xbfx", "x"},
        // a byte that starts no character is a key of its own
        {"a continuation byte", "\x80\x80x", "\x80x"},
        {"an overlong lead", "\xc0\x80x", "\x80x"},
        {"a lead past the last character", "\xf5\x80x", "\x80x"},
        {"the last byte", "\xffx", "x"},
        {"a four-byte character, a command typed after it", "\xf0\x9f\x98\x80ls\n", "ls\n"},
        {"an arrow key", "\x1b[Als\n", "ls\n"},
        {"an arrow key alone", "\x1b[A", ""},
        {"F1 in application mode", "\x1bOPx", "x"},
        {"F5, with a parameter", "\x1b[15~x", "x"},
        {"Ctrl and an arrow, two parameters", "\x1b[1;5Cx", "x"},
        {"F1 on the Linux console", "\x1b[[Ax", "x"},
        {"Alt and a UTF-8 letter", "\x1b\xc3\xa9x", "x"},
        {"Alt and a letter", "\x1bxy", "y"},
        {"Esc alone", "\x1b", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AtPrompt run;
        ASSERT_NO_FATAL_FAILURE(startAtPrompt(run));
        // this side of the terminal stays open after the program ends, and with it what
        // the program left unread
        const int terminal = open(ptsname(run.master), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(terminal, 0);

        ASSERT_EQ(write(run.master, row.typed.data(), row.typed.size()),
                  static_cast<ssize_t>(row.typed.size()));
        EXPECT_EQ(readTerminal(run.master, "\n", 20), "\r\n") << "nothing typed is echoed";
        const std::optional<int> waitStatus = endedWithin(run.child, 20);
        ASSERT_TRUE(waitStatus.has_value()) << "the key did not end the pause";
        EXPECT_TRUE(WIFEXITED(*waitStatus));
        EXPECT_EQ(WEXITSTATUS(*waitStatus), 0);

        // what is still queued, read as the next program in raw mode would read it
        termios raw{};
        ASSERT_EQ(tcgetattr(terminal, &raw), 0);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
        char left[64];
        const ssize_t count = read(terminal, left, sizeof left);
        EXPECT_EQ(std::string(left, static_cast<std::size_t>(std::max<ssize_t>(count, 0))),
                  row.left);
        close(terminal);
    }
}

// Ctrl-C and Ctrl-\ at the prompt are the signals they are everywhere else: the terminal
// is restored, the line ended, and the program ends by SIGINT or SIGQUIT (status 130 or
// 131 in the shell), so that a shell loop around it stops too.
TEST(Pause, InterruptAndQuitKeysEndTheProgramBySignal) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    const struct {
        const char* name;
        const char* key;
        int signalNumber;
    } rows[] = {
        {"Ctrl-C", "\x03", SIGINT},
        {"Ctrl-\\", "\x1c", SIGQUIT},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AtPrompt run;
        ASSERT_NO_FATAL_FAILURE(startAtPrompt(run));

        ASSERT_EQ(write(run.master, row.key, 1), 1);
        const std::optional<int> waitStatus = endedWithin(run.child, 20);
        ASSERT_TRUE(waitStatus.has_value()) << "the key did not end the program";
        EXPECT_TRUE(WIFSIGNALED(*waitStatus)) << "exited with " << WEXITSTATUS(*waitStatus);
        EXPECT_EQ(WTERMSIG(*waitStatus), row.signalNumber);
        EXPECT_TRUE(asFound(run.master));
        EXPECT_EQ(readTerminal(run.master, "\n", 20), "\r\n");
    }
}

// A shell with job control in miniature, on a terminal of its own: it runs the program as
// a job in a process group of its own, in the foreground or in the background. It
// reports the job's process id and then each change of its state (a wait status) on
// `reports`; when the job stops, it takes the terminal back and waits on `commands` for
// 'f' (continue in the foreground, as `fg`) or 'b' (in the background, as `bg`). It ends
// when the job ends.
struct Job {
    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (job > 0) {
            kill(-job, SIGKILL);  // in case a check gave up on it
        }
        close(commands);
        close(reports);
        close(master);
        if (shell > 0) {
            waitpid(shell, nullptr, 0);
        }
    }

    pid_t shell = -1;
    pid_t job = -1;
    int master = -1;
    int reports = -1;
    int commands = -1;
};

// Only async-signal-safe calls: the shell runs between fork and exec.
[[noreturn]] void runJobShell(const char* workingDir, char* const* argv, bool foreground,
                              int reports, int commands) {
    signal(SIGTTOU, SIG_IGN);  // to hand the terminal on and take it back
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        if (foreground) {
            tcsetpgrp(STDIN_FILENO, getpgrp());
        }
        signal(SIGTTOU, SIG_DFL);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (chdir(workingDir) != 0) {
            _exit(126);
        }
        execv(argv[0], argv);
        _exit(127);
    }
    setpgid(job, job);
    if (foreground) {
        tcsetpgrp(STDIN_FILENO, job);
    }
    if (write(reports, &job, sizeof job) != sizeof job) {
        _exit(1);
    }
    for (;;) {
        int waitStatus = 0;
        if (waitpid(job, &waitStatus, WUNTRACED) != job ||
            write(reports, &waitStatus, sizeof waitStatus) != sizeof waitStatus ||
            !WIFSTOPPED(waitStatus)) {
            _exit(0);
        }
        tcsetpgrp(STDIN_FILENO, getpgrp());
        char command = 0;
        if (read(commands, &command, 1) != 1) {
            kill(-job, SIGKILL);
            _exit(1);
        }
        if (command == 'f') {
            tcsetpgrp(STDIN_FILENO, job);
        }
        kill(-job, SIGCONT);
    }
}

void startJob(Job& job, const TempDir& dir, bool foreground) {
    const std::string program = std::filesystem::absolute(programPath()).string();
    std::vector<std::string> words{program};
    const std::vector<char*> argv = execArguments(words);
    int reportPipe[2] = {-1, -1};
    int commandPipe[2] = {-1, -1};
    if (pipe2(reportPipe, O_CLOEXEC) != 0 || pipe2(commandPipe, O_CLOEXEC) != 0) {
        return;
    }
    job.shell = forkpty(&job.master, nullptr, nullptr, nullptr);
    if (job.shell == 0) {
        runJobShell(dir.path.c_str(), argv.data(), foreground, reportPipe[1], commandPipe[0]);
    }
    close(reportPipe[1]);
    close(commandPipe[0]);
    job.reports = reportPipe[0];
    job.commands = commandPipe[1];
    pollfd report{job.reports, POLLIN, 0};
    if (job.shell < 0 || poll(&report, 1, 20000) != 1 ||
        read(job.reports, &job.job, sizeof job.job) != sizeof job.job) {
        job.job = -1;
    }
}

// The job's next change of state, or nothing within `seconds`.
std::optional<int> nextReport(const Job& job, int seconds) {
    pollfd report{job.reports, POLLIN, 0};
    int waitStatus = 0;
    if (poll(&report, 1, seconds * 1000) != 1 ||
        read(job.reports, &waitStatus, sizeof waitStatus) != sizeof waitStatus) {
        return std::nullopt;
    }
    return waitStatus;
}

// Stopped during the pause (Ctrl-Z, or a stop signal from elsewhere), the program leaves
// the terminal as it found it for the shell; continued in the foreground (`fg`) it sets
// its mode again and shows the prompt again, and a key ends it. Continued in the
// background (`bg`), it no longer pauses and ends at once.
TEST(Pause, StoppedRestoresTheTerminalAndContinuedWaitsAgain) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    const struct {
        const char* name;
        const char* key;   // typed to stop it, or
        int signalNumber;  // sent to stop it
        char command;      // 'f' or 'b'
    } rows[] = {
        {"Ctrl-Z, fg", "\x1a", 0, 'f'},    {"SIGTSTP, fg", "", SIGTSTP, 'f'},
        {"SIGTTIN, fg", "", SIGTTIN, 'f'}, {"SIGTTOU, fg", "", SIGTTOU, 'f'},
        {"Ctrl-Z, bg", "\x1a", 0, 'b'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        dir.write("test.xml", "<a>\n");
        Job job;
        startJob(job, dir, true);
        ASSERT_GT(job.job, 0);
        ASSERT_TRUE(showsPrompt(job.master));
        EXPECT_TRUE(inPauseMode(job.master));

        if (row.signalNumber != 0) {
            ASSERT_EQ(kill(job.job, row.signalNumber), 0);
        } else {
            ASSERT_EQ(write(job.master, row.key, 1), 1);
        }
        const std::optional<int> stopped = nextReport(job, 20);
        ASSERT_TRUE(stopped.has_value());
        ASSERT_TRUE(WIFSTOPPED(*stopped)) << "the program did not stop";
        EXPECT_TRUE(asFound(job.master)) << "stopped with the pause's terminal mode";

        ASSERT_EQ(write(job.commands, &row.command, 1), 1);
        if (row.command == 'f') {
            EXPECT_TRUE(showsPrompt(job.master)) << "after fg";
            EXPECT_TRUE(inPauseMode(job.master)) << "no pause mode after fg";
            ASSERT_EQ(write(job.master, "q", 1), 1);
        }
        const std::optional<int> ended = nextReport(job, 20);
        ASSERT_TRUE(ended.has_value()) << "the program neither ended nor stopped";
        EXPECT_TRUE(WIFEXITED(*ended)) << "stopped or ended by a signal: " << *ended;
        EXPECT_EQ(WEXITSTATUS(*ended), 0);
        EXPECT_TRUE(asFound(job.master));
    }
}

// Started in the background (`xmllex &`), the program lists and ends without a pause:
// it is not in the terminal's foreground process group, so no key is meant for it, and
// it neither stops for the terminal nor touches its settings.
TEST(Pause, NotInTheBackground) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    const TempDir dir;
    dir.write("test.xml", "<a>\n");
    Job job;
    startJob(job, dir, false);
    ASSERT_GT(job.job, 0);
    const std::optional<int> ended = nextReport(job, 20);
    ASSERT_TRUE(ended.has_value()) << "the program waited";
    EXPECT_TRUE(WIFEXITED(*ended)) << "stopped or ended by a signal: " << *ended;
    EXPECT_EQ(WEXITSTATUS(*ended), 0);
    const std::string shown = readTerminal(job.master, prompt, 1);
    EXPECT_EQ(shown.find(prompt), std::string::npos);
    EXPECT_NE(shown.find("Text: a"), std::string::npos) << shown;
}

}  // namespace
