// The platform layer on POSIX systems.
#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

FileFacts describeFile(std::FILE* pFile) {
    struct stat facts {};
    if (fstat(fileno(pFile), &facts) != 0) {
        return {};
    }
    FileFacts result;
    result.isDirectory = S_ISDIR(facts.st_mode);
    result.hasSize = S_ISREG(facts.st_mode);
    // standard input may stand inside its file: `(read header; xmllex -) <file`
    const off_t start = result.hasSize ? ftello(pFile) : 0;
    result.size = result.hasSize && start >= 0 && start <= facts.st_size
                      ? static_cast<std::uint64_t>(facts.st_size - start)
                      : 0;
    return result;
}

// Text and binary are the same here.
void readBinary(std::FILE* /*pFile*/) {}

namespace {

constexpr std::string_view prompt = "Press any key to continue . . .";

void writeToTerminal(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The terminal's settings from before the pause and where its prompt went, for the
// handler of a signal that ends the program during it.
termios savedSettings{};
int promptTerminal = -1;

// The signals that end a program from outside (`kill`, a closed terminal window, an
// interrupt or quit sent by another program). With ISIG off, ^C and ^\ typed at the
// prompt are only keys.
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::size_t endingSignalCount = std::size(endingSignals);

// Leaves the terminal as it was, then ends the program by the same signal with its
// default action, so that the parent sees what ended it. Only async-signal-safe calls.
extern "C" void restoreAndEnd(int signalNumber) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    if (promptTerminal >= 0) {
        [[maybe_unused]] const ssize_t ignored = write(promptTerminal, "\n", 1);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // blocked in its own handler: delivered on return
}

// Puts restoreAndEnd on each ending signal that is not ignored (a program started with
// `nohup` keeps ignoring SIGHUP) and keeps the actions it replaced.
void catchEndingSignals(struct sigaction (&previous)[endingSignalCount]) {
    struct sigaction handler {};
    handler.sa_handler = restoreAndEnd;
    sigemptyset(&handler.sa_mask);
    for (const int signalNumber : endingSignals) {
        sigaddset(&handler.sa_mask, signalNumber);  // one handler at a time
    }
    for (std::size_t k = 0; k < endingSignalCount; ++k) {
        sigaction(endingSignals[k], nullptr, &previous[k]);
        if (previous[k].sa_handler != SIG_IGN) {
            sigaction(endingSignals[k], &handler, nullptr);
        }
    }
}

void releaseEndingSignals(const struct sigaction (&previous)[endingSignalCount]) {
    for (std::size_t k = 0; k < endingSignalCount; ++k) {
        sigaction(endingSignals[k], &previous[k], nullptr);
    }
}

}  // namespace

// There is no "pause" command here, so the program asks the terminal itself: the prompt
// goes to the terminal, never to standard output, which holds the listing alone. The
// pause keeps a listing on the console readable; with the listing going to a pipe or a
// file (`xmllex | less`) there is nothing to keep open, and the pager owns the keys.
void pauseConsole() {
    termios saved{};
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 ||
        tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool ownsTerminal = terminal >= 0;
    if (!ownsTerminal) {
        terminal = isatty(STDERR_FILENO) != 0 ? STDERR_FILENO : -1;
    }

    // One key, unechoed; Ctrl-C counts as a key so the settings are always restored. The
    // terminal is switched before the prompt shows, so that a key pressed the moment it
    // appears is not echoed either.
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    savedSettings = saved;
    promptTerminal = terminal;
    struct sigaction previous[endingSignalCount] {};
    catchEndingSignals(previous);
    const bool rawMode = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    if (terminal >= 0) {
        writeToTerminal(terminal, prompt);
    }
    if (rawMode) {
        char key = 0;
        while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
        }
        tcflush(STDIN_FILENO, TCIFLUSH);  // the rest of a key's escape sequence
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    releaseEndingSignals(previous);

    if (terminal >= 0) {
        writeToTerminal(terminal, "\n");
    }
    if (ownsTerminal) {
        close(terminal);
    }
}

}  // namespace platform
