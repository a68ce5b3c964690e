// The CPU quota of a cgroup, read from a cgroup tree the test lays out.
#include "cores.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lays out small cgroup trees in a temporary directory and compares the CPU count read from each
// with the one expected. A row holds the files to write, the membership text and the result. The
// test writes the files first, then hands cgroupCpuLimit the tree's root and that text.
struct QuotaRow {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // below the root: contents
    std::string membership;                                  // as /proc/self/cgroup
    // 0 stands for no limit: the rows with an unlimited, missing or malformed quota expect it.
    unsigned cpus;
};

// GoogleTest finds this by argument-dependent lookup and shows a row by its name in failure
// messages.
void PrintTo(const QuotaRow& row, std::ostream* out) { *out << row.name; }

class Quota : public testing::TestWithParam<QuotaRow> {};

TEST_P(Quota, IsTheCpusItAllowsRoundedUp) {
    const TempDir root;
    for (const auto& [file, contents] : GetParam().files) {
        // A period file beside its quota finds the directory already there, which
        // create_directories accepts.
        std::filesystem::create_directories((root.path / file).parent_path());
        root.write(file, contents);
    }
    EXPECT_EQ(cgroupCpuLimit(root.path.string(), GetParam().membership), GetParam().cpus);
}

// The cpu controller shares its line with cpuacct, so the rows try a directory named after the
// whole list and one named cpu.
const std::string v1Membership = "12:memory:/job\n4:cpu,cpuacct:/job/step\n1:name=systemd:/\n";

// The limit is quota over period, rounded up: 150000 / 100000 gives 2, and 20000 / 100000 gives 1,
// not the 0 of no limit. V1UnderCpu sets its quota on job, the parent of the job/step in the
// membership, and still expects 100000 / 50000 = 2.
INSTANTIATE_TEST_SUITE_P(
    Trees, Quota,
    testing::Values(
        QuotaRow{"NoCgroupFiles", {}, "0::/job\n", 0},
        QuotaRow{"V2Unlimited", {{"job/cpu.max", "max 100000\n"}}, "0::/job\n", 0},
        QuotaRow{"V2Whole", {{"job/cpu.max", "300000 100000\n"}}, "0::/job\n", 3},
        QuotaRow{"V2RoundedUp", {{"job/cpu.max", "150000 100000\n"}}, "0::/job\n", 2},
        QuotaRow{"V2LessThanOne", {{"job/cpu.max", "20000 100000\n"}}, "0::/job\n", 1},
        // a parent's quota caps its children's
        QuotaRow{"V2ParentSmaller",
                 {{"a/cpu.max", "200000 100000\n"}, {"a/b/cpu.max", "800000 100000\n"}},
                 "0::/a/b\n",
                 2},
        QuotaRow{"V2AtTheRoot", {{"cpu.max", "400000 100000\n"}}, "0::/\n", 4},
        QuotaRow{"V1UnderTheListsName",
                 {{"cpu,cpuacct/job/step/cpu.cfs_quota_us", "250000\n"},
                  {"cpu,cpuacct/job/step/cpu.cfs_period_us", "100000\n"}},
                 v1Membership,
                 3},
        QuotaRow{
            "V1UnderCpu",
            {{"cpu/job/cpu.cfs_quota_us", "100000\n"}, {"cpu/job/cpu.cfs_period_us", "50000\n"}},
            v1Membership,
            2},
        QuotaRow{"V1Unlimited",
                 {{"cpu/cpu.cfs_quota_us", "-1\n"}, {"cpu/cpu.cfs_period_us", "100000\n"}},
                 v1Membership,
                 0},
        QuotaRow{"V1WithoutPeriod", {{"cpu/cpu.cfs_quota_us", "100000\n"}}, v1Membership, 0},
        // another controller's files say nothing about the CPUs
        QuotaRow{"V1OtherController",
                 {{"memory/job/cpu.cfs_quota_us", "100000\n"},
                  {"memory/job/cpu.cfs_period_us", "100000\n"}},
                 v1Membership,
                 0},
        QuotaRow{"Garbage", {{"job/cpu.max", "lots\n"}}, "0::/job\n", 0},
        QuotaRow{"NoMembership", {{"cpu.max", "100000 100000\n"}}, "", 0}),
    [](const testing::TestParamInfo<QuotaRow>& info) { return info.param.name; });

}  // namespace
