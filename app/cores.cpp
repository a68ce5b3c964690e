#include "cores.hpp"

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// The number a file starts with, or false when it starts with none ("max" is none).
bool readNumber(std::ifstream& in, std::int64_t& number) { return static_cast<bool>(in >> number); }

// The quota of one cgroup as CPUs, rounded up; 0 for none.
unsigned quotaOf(const std::filesystem::path& directory, bool v2) {
    std::int64_t quota = 0;
    std::int64_t period = 0;
    bool known = false;
    if (v2) {
        std::ifstream max(directory / "cpu.max");  // "QUOTA PERIOD"
        known = readNumber(max, quota) && readNumber(max, period);
    } else {
        std::ifstream quotaFile(directory / "cpu.cfs_quota_us");
        std::ifstream periodFile(directory / "cpu.cfs_period_us");
        known = readNumber(quotaFile, quota) && readNumber(periodFile, period);
    }
    if (!known || quota <= 0 || period <= 0) {
        return 0;
    }
    const std::int64_t cpus = (quota + period - 1) / period;
    return cpus > 0xFFFF ? 0xFFFF : static_cast<unsigned>(cpus);
}

// The smallest quota from `mount`/`path` up to `mount`.
unsigned smallestQuota(const std::filesystem::path& mount, std::string_view path, bool v2,
                       unsigned limit) {
    std::filesystem::path relative = std::filesystem::path(std::string(path)).relative_path();
    while (true) {
        const unsigned quota = quotaOf(mount / relative, v2);
        if (quota > 0 && (limit == 0 || quota < limit)) {
            limit = quota;
        }
        if (relative.empty()) {
            return limit;
        }
        relative = relative.parent_path();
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

unsigned cgroupCpuLimit(const std::filesystem::path& root, std::string_view membership) {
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
                limit = smallestQuota(root / std::string(mount), path, false, limit);
            }
        }
    }
    return limit;
}
