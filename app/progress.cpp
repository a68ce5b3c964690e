/*
 * Keeps a one-line status on standard error, redrawn in place. showProgress checks whether a
 * redraw is due, scales the amount and the rate with formatBytes, and records the time in the
 * caller's ProgressLine; eraseProgress uses that same state to blank only a line that was drawn.
 */
#include "progress.hpp"

#include <cstdio>
#include <iterator>

namespace {

// "12.3 MiB", "512 B"; EiB holds the most a 64-bit count can reach
void formatBytes(char* out, std::size_t room, double bytes) {
    constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    // 1048575 bytes are 1023.999 KiB, which one decimal would show as "1024.0 KiB"
    while (bytes >= (unit == 0 ? 1024 : 1023.95) && unit + 1 < std::size(units)) {
        bytes /= 1024;
        ++unit;
    }
    // Plain bytes print whole, larger units with one decimal: 1023 gives "1023 B", 1536 gives "1.5
    // KiB".
    std::snprintf(out, room, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
}

constexpr std::size_t lineRoom = 80;

}  // namespace

void showProgress(ProgressLine& line, std::uint64_t read, std::uint64_t size,
                  std::chrono::steady_clock::time_point now) {
    if (!line.on) {
        return;
    }
    using std::chrono::milliseconds;
    if (now - line.started < std::chrono::seconds(1) ||
        (line.visible && now - line.shown < milliseconds(100))) {
        return;
    }
    // At least 1 after the check above, so the rate never divides by zero.
    const double seconds = std::chrono::duration<double>(now - line.started).count();
    // Amount and rate cover the whole run; the percentage below covers the current document only.
    const std::uint64_t all = line.before + read;
    char amount[24];
    char rate[24];
    formatBytes(amount, sizeof amount, static_cast<double>(all));
    formatBytes(rate, sizeof rate, static_cast<double>(all) / seconds);
    char text[lineRoom];
    if (size > 0) {
        std::snprintf(text, sizeof text, "%s read, %.0f%%, %s/s", amount,
                      100.0 * static_cast<double>(read) / static_cast<double>(size), rate);
    } else {
        std::snprintf(text, sizeof text, "%s read, %s/s", amount, rate);
    }
    // written over the line before, its end blanked out
    std::fprintf(stderr, "\r%-40s", text);
    std::fflush(stderr);
    line.shown = now;
    line.visible = true;
}

void eraseProgress(ProgressLine& line) {
    if (line.visible) {
        // The blanks match the width showProgress pads to.
        std::fprintf(stderr, "\r%40s\r", "");
        std::fflush(stderr);
        // Lets the next showProgress draw without the 100 ms wait.
        line.visible = false;
    }
}
