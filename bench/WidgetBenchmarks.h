#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Helpers of the benchmarks that run inside a widget application.
namespace bench {

// The value below which `fraction` of `values` lie.
inline double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// Runs the registered benchmarks inside a QApplication, on the offscreen platform unless one is
// chosen.
inline int runInWidgetApplication(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
