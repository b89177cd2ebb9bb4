// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// How long one run of `work` takes, in milliseconds.
inline double Ms(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

inline double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

inline double MedianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(Ms(work));
    }
    return Median(std::move(times));
}

// The medians of two pieces of work run in turns, so that a change of the machine's load
// during the measurement falls on both alike.
inline std::pair<double, double> MedianMsInTurns(int runs, const std::function<void()>& first,
                                                 const std::function<void()>& second)
{
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(Ms(first));
        b.push_back(Ms(second));
    }
    return {Median(std::move(a)), Median(std::move(b))};
}
