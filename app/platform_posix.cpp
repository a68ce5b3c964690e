// The platform layer on POSIX systems.
#include "platform.hpp"

#include "cores.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <string_view>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

void identify(FileFacts& result, const struct stat& facts) {
    result.hasIdentity = S_ISREG(facts.st_mode);
    result.device = static_cast<std::uint64_t>(facts.st_dev);
    result.inode = static_cast<std::uint64_t>(facts.st_ino);
}

}  // namespace

FileFacts describePath(const char* name) {
    struct stat facts {};
    FileFacts result;
    if (stat(name, &facts) == 0) {
        identify(result, facts);
    }
    return result;
}

bool isSameFile(const FileFacts& a, const FileFacts& b) {
    return a.hasIdentity && b.hasIdentity && a.device == b.device && a.inode == b.inode;
}

bool isTerminal(std::FILE* pFile) { return isatty(fileno(pFile)) == 1; }

unsigned coresAllowed() {
    unsigned cpus = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
        cpus = static_cast<unsigned>(CPU_COUNT(&mask));
    }
    if (cpus == 0) {
        const long online = sysconf(_SC_NPROCESSORS_ONLN);
        cpus = online > 0 ? static_cast<unsigned>(online) : 1;
    }
    // XMLLEX_CGROUP_ROOT, a testing knob, puts the cgroup file systems elsewhere
    const char* root = std::getenv("XMLLEX_CGROUP_ROOT");
    std::string text;
    const int membership = open("/proc/self/cgroup", O_RDONLY | O_CLOEXEC);
    if (membership >= 0) {
        char block[4096];
        ssize_t count = 0;
        while ((count = read(membership, block, sizeof block)) > 0) {
            text.append(block, static_cast<std::size_t>(count));
        }
        close(membership);
    }
    const unsigned quota =
        cgroupCpuLimit(root != nullptr && *root != '\0' ? root : "/sys/fs/cgroup", text);
    return quota > 0 && quota < cpus ? quota : cpus;
}

FileFacts describeFile(std::FILE* pFile) {
    struct stat facts {};
    if (fstat(fileno(pFile), &facts) != 0) {
        return {};
    }
    FileFacts result;
    identify(result, facts);
    result.isDirectory = S_ISDIR(facts.st_mode);
    result.hasSize = S_ISREG(facts.st_mode);
    // standard input may stand inside its file: `(read header; xmllex -) <file`
    const off_t start = result.hasSize ? ftello(pFile) : 0;
    result.size = result.hasSize && start >= 0 && start <= facts.st_size
                      ? static_cast<std::uint64_t>(facts.st_size - start)
                      : 0;
    result.readableAt = result.hasSize && start >= 0;
    result.start = result.readableAt ? static_cast<std::uint64_t>(start) : 0;
    return result;
}

std::size_t readAt(std::FILE* pFile, std::uint64_t offset, char* out, std::size_t count,
                   bool& failed) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            pread(fileno(pFile), out + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void readFrom(std::FILE* pFile, std::uint64_t offset) {
    fseeko(pFile, static_cast<off_t>(offset), SEEK_SET);
}

bool writableAt(std::FILE* pFile, std::uint64_t& offset) {
    struct stat facts {};
    const int fd = fileno(pFile);
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode) || flags < 0 || (flags & O_APPEND) != 0) {
        return false;
    }
    const off_t at = lseek(fd, 0, SEEK_CUR);
    offset = static_cast<std::uint64_t>(at);
    return at >= 0;
}

long long writeAt(std::FILE* pFile, std::uint64_t offset, const char* bytes, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put =
            pwrite(fileno(pFile), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return -1;
        }
        done += static_cast<std::size_t>(put);
    }
    return static_cast<long long>(done);
}

bool moveTo(std::FILE* pFile, std::uint64_t offset, bool cut) {
    const auto at = static_cast<off_t>(offset);
    return (!cut || ftruncate(fileno(pFile), at) == 0) && lseek(fileno(pFile), at, SEEK_SET) >= 0;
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
// signal handlers during it.
termios savedSettings{};
int promptTerminal = -1;
// Set when the program is continued after a stop: the pause's mode is set again (or the
// pause ends, in the background). Read with the signals that set it blocked.
volatile std::sig_atomic_t continued = 0;

// The signals whose default action ends the program, all of which can be caught. The
// real-time ones, whose numbers are known only at run time, come on top.
constexpr int endingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};
// The signals that stop it: Ctrl-Z, and reading or changing the terminal from the background.
constexpr int stopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Leaves the terminal as it was and the prompt's line ended, then ends the program by the
// same signal with its default action, so that the parent sees what ended it. Only
// async-signal-safe calls.
extern "C" void restoreAndEnd(int signalNumber) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    if (promptTerminal >= 0) {
        [[maybe_unused]] const ssize_t ignored = write(promptTerminal, "\n", 1);
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);  // blocked in its own handler: delivered on return
}

// Leaves the terminal as it was for the shell, then stops by the same signal. SIGTTOU
// is blocked in here, so the settings go back even from the background.
extern "C" void restoreAndStop(int signalNumber) {
    const int savedErrno = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    struct sigaction stop {};
    struct sigaction handler {};
    stop.sa_handler = SIG_DFL;
    sigaction(signalNumber, &stop, &handler);
    raise(signalNumber);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);  // stops here until SIGCONT
    sigaction(signalNumber, &handler, nullptr);
    continued = 1;
    errno = savedErrno;
}

// Continued after a stop that no handler saw (SIGSTOP): the shell may have set its own
// mode on the terminal meanwhile.
extern "C" void noteContinued(int /*signalNumber*/) { continued = 1; }

// The actions the pause replaced, by signal number, to be put back after it.
struct CaughtSignals {
    struct sigaction previous[NSIG] {};
    bool caught[NSIG]{};
};

// Puts `handler` on the signal unless the program was started with it ignored (`nohup`
// leaves SIGHUP ignored, a shell without job control SIGINT and SIGQUIT for a background
// program), which stays ignored.
void catchSignal(int signalNumber, void (*handler)(int), const sigset_t& mask,
                 CaughtSignals& signals) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;  // one handler at a time; no SA_RESTART: a read returns early
    sigaction(signalNumber, nullptr, &signals.previous[signalNumber]);
    if (signals.previous[signalNumber].sa_handler != SIG_IGN) {
        signals.caught[signalNumber] = sigaction(signalNumber, &action, nullptr) == 0;
    }
}

// Every signal that ends or stops the program, and SIGCONT, with the mask of all of them.
template <typename Visit>
void forEachPauseSignal(Visit visit) {
    for (const int signalNumber : endingSignals) {
        visit(signalNumber, restoreAndEnd);
    }
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber) {
        visit(signalNumber, restoreAndEnd);
    }
    for (const int signalNumber : stopSignals) {
        visit(signalNumber, restoreAndStop);
    }
    visit(SIGCONT, noteContinued);
}

void catchPauseSignals(CaughtSignals& signals) {
    sigset_t mask;
    sigemptyset(&mask);
    forEachPauseSignal([&](int signalNumber, void (*)(int)) { sigaddset(&mask, signalNumber); });
    forEachPauseSignal([&](int signalNumber, void (*handler)(int)) {
        catchSignal(signalNumber, handler, mask, signals);
    });
}

void releasePauseSignals(const CaughtSignals& signals) {
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
        if (signals.caught[signalNumber]) {
            sigaction(signalNumber, &signals.previous[signalNumber], nullptr);
        }
    }
}

// One more byte of the key being read: the bytes of one key arrive together, so one
// that has not come within a moment belongs to no key.
bool nextByteOfKey(unsigned char& byte) {
    constexpr int keyGapMilliseconds = 50;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, keyGapMilliseconds) == 1 && read(STDIN_FILENO, &byte, 1) == 1;
}

// The bytes of a UTF-8 character after its first, on a terminal whose keyboard sends UTF-8.
int continuationBytes(unsigned char first, bool utf8) {
    if (!utf8 || first < 0xc2 || first > 0xf4) {
        return 0;
    }
    return first < 0xe0 ? 1 : first < 0xf0 ? 2 : 3;
}

// Reads the rest of the key that began with `first`, and no further: what was typed
// after it stays in the terminal's input for the shell.
void readRestOfKey(unsigned char first, bool utf8) {
    unsigned char byte = 0;
    if (first == 0x1b) {
        if (!nextByteOfKey(byte)) {
            return;  // Esc itself
        }
        if (byte == '[') {
            // ESC [ 1 5 ~ (F5), ESC [ A (an arrow): parameters, then one final byte; the
            // Linux console's F1 is ESC [ [ A
            if (nextByteOfKey(byte) && byte == '[') {
                nextByteOfKey(byte);
                return;
            }
            while (byte >= 0x20 && byte <= 0x3f && nextByteOfKey(byte)) {
            }
            return;
        }
        if (byte == 'O') {
            nextByteOfKey(byte);  // ESC O P: F1 in the keypad's application mode
            return;
        }
        first = byte;  // ESC x: Alt and a key
    }
    for (int k = continuationBytes(first, utf8); k > 0 && nextByteOfKey(byte); --k) {
    }
}

// Waits for one key in the pause's mode. Continued after a stop, it sets that mode and
// shows the prompt again (in the foreground) or gives up (in the background: the key
// is not meant for it). The signals that note a continuation are blocked but while it
// waits, so that none comes between the check and the wait.
void awaitKey(const termios& pauseMode, int terminal, bool utf8) {
    sigset_t pauseSignals;
    sigset_t unblocked;
    sigemptyset(&pauseSignals);
    sigaddset(&pauseSignals, SIGCONT);
    for (const int signalNumber : stopSignals) {
        sigaddset(&pauseSignals, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &pauseSignals, &unblocked);
    for (;;) {
        if (continued != 0) {
            continued = 0;
            termios now{};
            if (!inForeground() || tcgetattr(STDIN_FILENO, &now) != 0) {
                break;
            }
            if ((now.c_lflag & (ICANON | ECHO)) != 0) {
                tcsetattr(STDIN_FILENO, TCSANOW, &pauseMode);
                if (terminal >= 0) {
                    writeToTerminal(terminal, prompt);
                }
            }
        }
        fd_set input;
        FD_ZERO(&input);
        FD_SET(STDIN_FILENO, &input);
        if (pselect(STDIN_FILENO + 1, &input, nullptr, nullptr, nullptr, &unblocked) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        unsigned char key = 0;
        const ssize_t count = read(STDIN_FILENO, &key, 1);
        if (count == 1) {
            readRestOfKey(key, utf8);
            break;
        }
        if (count == 0 || errno != EINTR) {
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
}

}  // namespace

// There is no "pause" command here, so the program asks the terminal itself: the prompt
// goes to the terminal, never to standard output, which holds the listing alone. The
// pause keeps a listing on the console readable; with the listing going to a pipe or a
// file (`xmllex | less`) there is nothing to keep open, and the pager owns the keys. A
// program in the background (`xmllex &`) lists and ends: the keys are the shell's.
void pauseConsole() {
    termios saved{};
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0 ||
        tcgetattr(STDIN_FILENO, &saved) != 0 || !inForeground()) {
        return;
    }
    int terminal = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    const bool ownsTerminal = terminal >= 0;
    if (!ownsTerminal) {
        terminal = isatty(STDERR_FILENO) != 0 ? STDERR_FILENO : -1;
    }

    // One key, unechoed. The terminal's signal keys keep their meaning: the interrupt and
    // quit keys (Ctrl-C, Ctrl-Backslash) end the program by SIGINT and SIGQUIT and Ctrl-Z
    // stops it, as they would any other program. The mode is set before the prompt shows,
    // so that a key pressed the moment it appears is not echoed either.
    termios pauseMode = saved;
    pauseMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    pauseMode.c_cc[VMIN] = 1;
    pauseMode.c_cc[VTIME] = 0;
#ifdef IUTF8
    const bool utf8 = (saved.c_iflag & IUTF8) != 0;
#else
    const bool utf8 = true;
#endif
    savedSettings = saved;
    promptTerminal = terminal;
    continued = 0;
    CaughtSignals signals;
    catchPauseSignals(signals);
    if (tcsetattr(STDIN_FILENO, TCSANOW, &pauseMode) == 0) {
        if (terminal >= 0) {
            writeToTerminal(terminal, prompt);
        }
        awaitKey(pauseMode, terminal, utf8);
    }
    // continued in the background, the terminal is the shell's, restored at the stop
    const bool foreground = inForeground();
    if (foreground) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    releasePauseSignals(signals);

    if (foreground && terminal >= 0) {
        writeToTerminal(terminal, "\n");
    }
    if (ownsTerminal) {
        close(terminal);
    }
}

}  // namespace platform
