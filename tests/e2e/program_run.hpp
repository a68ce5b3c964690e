// Runs the built program as a user would: in a directory of its own, with the standard
// streams captured.
#pragma once

// Whether the tests run against a build with AddressSanitizer or ThreadSanitizer, which
// need more address space than a memory limit leaves.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define XMLLEX_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define XMLLEX_SANITIZED 1
#endif

#include "expected_record.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct RunOptions {
    enum class Input {
        Null,      // standard input from /dev/null
        OpenPipe,  // a pipe that stays open and silent for the whole run
        Bytes,     // a pipe that carries `inputBytes` (up to 64 KiB), then ends
        File,      // the file `inputFile`
        Fd,        // the test's own descriptor `inputFd`, as it stands (read part way, a socket)
    };
    std::vector<std::string> arguments;    // after the program's name
    std::vector<std::string> environment;  // NAME=value, added to the test's own
    Input input = Input::Null;
    std::string inputBytes;
    std::filesystem::path inputFile;
    int inputFd = -1;
    bool windowsPause = true;  // a Windows build ends standard output with the pause prompt
    std::optional<std::filesystem::path> outputFile;  // standard output to this file instead
    bool appendOutput = false;     // to the end of that file (>>), rather than truncating it (>)
    bool errorWithOutput = false;  // standard error to where standard output goes, as 2>&1
    // standard output a pipe that refuses a write while it is full, as a non-blocking pipe
    // does, and that is read only after a pause: some writes fail, later ones would not
    bool refusingOutput = false;
    std::optional<unsigned long> addressSpaceLimit;  // bytes, for the program alone
    int timeoutSeconds = 60;
    // The size of the listing the run should write: no more than that and one byte of
    // standard output are read, and a run that writes more (a document whose end is
    // missed, listed again or for ever) is stopped there at once, not at the time limit.
    std::optional<std::size_t> expectedOutputSize;
};

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended the program
    bool timedOut = false;
    bool overran = false;  // stopped after more than expectedOutputSize bytes of output
    long peakKib = 0;      // the program's peak resident set size
};

// The program under test: XMLLEX_PROGRAM from the environment, or this build's own.
// XMLLEX_LAUNCHER, when set, names the program that starts it (wine, for a Windows build).
std::filesystem::path programPath();

// XMLLEX_PLATFORM=windows: the program is a Windows console program. Its standard output
// and error are in text mode, so every line feed arrives as CR LF, and the command
// interpreter's "pause" prints its prompt on standard output before the program ends
// (unless `windowsPause` is false). runProgram checks both and hands back the streams as they would
// be on POSIX: line ends normalised and the prompt stripped.
bool windowsProgram();

RunResult runProgram(const std::filesystem::path& workingDir, const RunOptions& options = {});

// Why faults cannot be injected into the program with LD_PRELOAD (tests/faults) in this
// build, or null when they can.
inline const char* whyNoInjectedFaults() {
    if (windowsProgram()) {
        return "the faults are injected with LD_PRELOAD";
    }
#ifdef XMLLEX_SANITIZED
    return "a sanitizer's runtime must be loaded before any other library";
#else
    return nullptr;
#endif
}

// Why the program cannot be run under an address-space limit (`addressSpaceLimit`) in this
// build, or null when it can.
inline const char* whyNoMemoryLimit() {
    if (windowsProgram()) {
        return "Wine itself needs more address space than the limit leaves";
    }
#ifdef XMLLEX_SANITIZED
    return "a sanitizer needs more address space than the limit leaves";
#else
    return nullptr;
#endif
}

// `words` as execv takes them: pointers into the strings, which stay owned by `words`,
// then a null pointer.
std::vector<char*> execArguments(std::vector<std::string>& words);

// The exact bytes of a file.
std::string readBytes(const std::filesystem::path& file);

// A file that the program's standard output was redirected to, as the POSIX build writes
// it: from a Windows program, without the pause's prompt and the CR of text mode before
// each line feed.
std::string readListing(const std::filesystem::path& file);
