#include "cores.hpp"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

namespace {

// The first `count` numbers of a file, or false when it does not start with them ("max"
// is none). Plain C streams: the C++ ones and std::filesystem would grow the program by a
// third, and every start with it.
bool readNumbers(const std::string& file, std::int64_t* numbers, int count) {
    std::FILE* const pFile = std::fopen(file.c_str(), "r");
    if (pFile == nullptr) {
        return false;
    }
    int read = 0;
    while (read < count && std::fscanf(pFile, "%" SCNd64, &numbers[read]) == 1) {
        ++read;
    }
    std::fclose(pFile);
    return read == count;
}

// The quota of one cgroup as CPUs, rounded up; 0 for none.
unsigned quotaOf(const std::string& directory, bool v2) {
    std::int64_t numbers[2] = {};  // the quota and the period
    const bool known = v2 ? readNumbers(directory + "/cpu.max", numbers, 2)
                          : readNumbers(directory + "/cpu.cfs_quota_us", numbers, 1) &&
                                readNumbers(directory + "/cpu.cfs_period_us", numbers + 1, 1);
    const std::int64_t quota = numbers[0];
    const std::int64_t period = numbers[1];
    if (!known || quota <= 0 || period <= 0) {
        return 0;
    }
    const std::int64_t cpus = (quota + period - 1) / period;
    return cpus > 0xFFFF ? 0xFFFF : static_cast<unsigned>(cpus);
}

// The smallest quota from `mount` + `path` up to `mount`.
unsigned smallestQuota(const std::string& mount, std::string_view path, bool v2, unsigned limit) {
    while (!path.empty() && path.back() == '/') {
        path.remove_suffix(1);
    }
    while (true) {
        const unsigned quota = quotaOf(mount + std::string(path), v2);
        if (quota > 0 && (limit == 0 || quota < limit)) {
            limit = quota;
        }
        if (path.empty()) {
            return limit;
        }
        path = path.substr(0, path.rfind('/'));
    }
}

bool namesCpu(std::string_view controllers) {
    while (!controllers.empty()) {
        const std::size_t comma = controllers.find(',');
        if (controllers.substr(0, comma) == "cpu") {
            return true;
        }
        controllers = comma == std::string_view::npos ? "" : controllers.substr(comma + 1);
    }
    return false;
}

}  // namespace

unsigned cgroupCpuLimit(const std::string& root, std::string_view membership) {
    unsigned limit = 0;
    while (!membership.empty()) {
        const std::size_t end = membership.find('\n');
        const std::string_view line = membership.substr(0, end);
        membership = end == std::string_view::npos ? "" : membership.substr(end + 1);
        const std::size_t first = line.find(':');
        const std::size_t second =
            first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (controllers.empty()) {
            limit = smallestQuota(root, path, true, limit);
        } else if (namesCpu(controllers)) {
            // mounted under the list's own name ("cpu,cpuacct"), which has "cpu" for a link
            for (const std::string_view mount : {controllers, std::string_view("cpu")}) {
                limit = smallestQuota(root + "/" + std::string(mount), path, false, limit);
            }
        }
    }
    return limit;
}
