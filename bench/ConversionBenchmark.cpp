// The benchmark of a call on Linux, with Google Benchmark. Each iteration
// makes one call of the library and one of its floor, side by side; the time
// shown is the library's, and the counters give the floor's time
// (floor_us), the ratio of the two, the same for the floor that also puts
// its output on the disk before returning, as the library does (synced_us,
// synced_ratio), the resident memory that one call of the
// library adds at its peak (call_MiB) and the user-space CPU time of a
// library call (user_us). Run with --benchmark_repetitions=N for medians.
//
//   conversion_benchmark [--folder=DIR] [Google Benchmark's options]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "BenchCases.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;

fs::path& folder() {
    static fs::path path = fs::current_path() / "bench-files";
    return path;
}

// Each case's files, made when its benchmark first runs.
bench::CaseFiles& filesOf(const bench::Case& benchCase) {
    static std::map<std::string, std::unique_ptr<bench::CaseFiles>> made;
    auto& files = made[benchCase.name];
    if (!files) {
        files = std::make_unique<bench::CaseFiles>(folder(), benchCase);
    }
    return *files;
}

void callBesideTheFloor(benchmark::State& state, const bench::Case& benchCase) {
    bench::CaseFiles& files = filesOf(benchCase);
    const auto added = static_cast<double>(files.startCase());

    double libraryTotal = 0;
    double floorTotal = 0;
    double syncedTotal = 0;
    double userTotal = 0;
    for (auto _ : state) {
        files.prepareLibraryCall();
        const double userStart = bench::userCpuMicroseconds();
        const auto start = Clock::now();
        files.callLibrary();
        const double library = std::chrono::duration<double>(Clock::now() - start).count();
        userTotal += bench::userCpuMicroseconds() - userStart;

        files.prepareFloorCall();
        const auto floorStart = Clock::now();
        files.callFloor();
        const double floor = std::chrono::duration<double>(Clock::now() - floorStart).count();

        files.prepareFloorCall();
        const auto syncedStart = Clock::now();
        files.callFloor(bench::FloorOutput::Synced);
        syncedTotal += std::chrono::duration<double>(Clock::now() - syncedStart).count();

        state.SetIterationTime(library);
        libraryTotal += library;
        floorTotal += floor;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["floor_us"] = floorTotal / iterations * 1e6;
    state.counters["ratio"] = libraryTotal / floorTotal;
    state.counters["synced_us"] = syncedTotal / iterations * 1e6;
    state.counters["synced_ratio"] = libraryTotal / syncedTotal;
    state.counters["call_MiB"] = added / kMiB;
    state.counters["user_us"] = userTotal / iterations;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    for (int n = 1; n < argc; ++n) {
        if (std::strncmp(argv[n], "--folder=", 9) == 0) {
            folder() = fs::absolute(argv[n] + 9);
        } else {
            std::fprintf(stderr, "conversion_benchmark: unknown option %s\n", argv[n]);
            return 2;
        }
    }
    fs::create_directories(folder());
    for (const bench::Case& benchCase : bench::allCases()) {
        benchmark::RegisterBenchmark(benchCase.name.c_str(), callBesideTheFloor, benchCase)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
