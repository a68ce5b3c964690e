// The platform layer on POSIX systems.
#include "platform.hpp"

#include <cerrno>
#include <fcntl.h>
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
    result.size = result.hasSize ? static_cast<std::uint64_t>(facts.st_size) : 0;
    return result;
}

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

}  // namespace

// There is no "pause" command here, so the program asks the terminal itself: the prompt
// goes to the terminal, never to standard output, which holds the listing alone.
void pauseConsole() {
    termios saved{};
    if (isatty(STDIN_FILENO) == 0 || tcgetattr(STDIN_FILENO, &saved) != 0) {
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

    if (terminal >= 0) {
        writeToTerminal(terminal, "\n");
    }
    if (ownsTerminal) {
        close(terminal);
    }
}

}  // namespace platform
