// The CPU quota of a cgroup, as the cores the program may keep busy.
#pragma once

#include <string>
#include <string_view>

// The CPUs the quota allows the process, rounded up, or 0 when there is none: the
// smallest quota from its cgroup up to the root of the hierarchy, in cgroup v2
// (`cpu.max`, "QUOTA PERIOD" or "max PERIOD") and in v1 (`cpu.cfs_quota_us` over
// `cpu.cfs_period_us`, -1 for none). `root` is where the cgroup file systems are mounted
// (/sys/fs/cgroup), `membership` the text of /proc/self/cgroup, a line a hierarchy:
// "0::/PATH" for v2, "ID:CONTROLLERS:/PATH" for v1.
unsigned cgroupCpuLimit(const std::string& root, std::string_view membership);
