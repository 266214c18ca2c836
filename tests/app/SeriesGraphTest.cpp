// The chart series' adaptive sampling against QCPGraph's own, point for point and bit for bit.
#include "chart/SeriesGraph.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

namespace {

// Both samplings of the same visible points.
struct SamplingProbe : SeriesGraph {
    using SeriesGraph::SeriesGraph;
    QVector<QCPGraphData> Sampled(bool own) const {
        QCPGraphDataContainer::const_iterator begin, end;
        getVisibleDataBounds(begin, end, QCPDataRange(0, dataCount()));
        QVector<QCPGraphData> out;
        if (own)
            getOptimizedLineData(&out, begin, end);
        else
            QCPGraph::getOptimizedLineData(&out, begin, end);
        return out;
    }
};

struct Shape {
    const char* name;
    int points;
    double nanShare;      // values that are NaN (gap points), some in runs
    double wideStepShare; // steps between keys far wider than a pixel
    int repeatedKeys;     // every n-th key repeats the one before (0: none)
    double lower, upper;  // the key axis' range, the keys running over [0, 1000]
    bool reversed;
};

QVector<QCPGraphData> MakePoints(const Shape& shape, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    QVector<QCPGraphData> points;
    double key = 0, value = 50;
    int nanRun = 0;
    for (int i = 0; i < shape.points; ++i) {
        const double base = 1000.0 / shape.points;
        if (i > 0 && !(shape.repeatedKeys > 0 && i % shape.repeatedKeys == 0))
            key += unit(random) < shape.wideStepShare ? base * 400 * unit(random)
                                                      : base * (0.2 + 1.6 * unit(random));
        value += unit(random) * 10 - 5;
        if (nanRun == 0 && unit(random) < shape.nanShare)
            nanRun = 1 + static_cast<int>(unit(random) * 4);
        const bool nan = nanRun > 0 || (i == 0 && shape.nanShare > 0);
        nanRun = std::max(0, nanRun - 1);
        points.append(QCPGraphData(key, nan ? std::numeric_limits<double>::quiet_NaN() : value));
    }
    return points;
}

void ExpectSameSampling(const SamplingProbe& graph, const std::string& what) {
    const QVector<QCPGraphData> ours = graph.Sampled(true), qcps = graph.Sampled(false);
    ASSERT_EQ(ours.size(), qcps.size()) << what;
    for (qsizetype i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(std::bit_cast<uint64_t>(ours[i].key), std::bit_cast<uint64_t>(qcps[i].key))
            << what << ", point " << i;
        ASSERT_EQ(std::bit_cast<uint64_t>(ours[i].value), std::bit_cast<uint64_t>(qcps[i].value))
            << what << ", point " << i;
    }
}

struct SeriesGraphSampling : ::testing::Test {
    SeriesGraphSampling() {
        plot.resize(900, 600);
        graph->setAdaptiveSampling(true);
        plot.yAxis->setRange(-1000, 1000);
    }
    void Show(const QVector<QCPGraphData>& points, bool sorted, double lower, double upper) {
        graph->data()->set(points, sorted);
        plot.xAxis->setRange(lower, upper);
        plot.replot(); // lays out the axis rect the pixels are counted in
    }
    QCustomPlot plot;
    SamplingProbe* graph = new SamplingProbe(plot.xAxis, plot.yAxis);
};

TEST_F(SeriesGraphSampling, SamplesTheVisiblePointsAsQcpGraphDoes) {
    // The plot is 900 pixels wide: about 850 pixel columns for the keys.
    const Shape shapes[] = {
        {"dense", 200000, 0, 0, 0, 0, 1000, false},
        {"dense with gap points", 200000, 0.01, 0, 0, 0, 1000, false},
        {"dense with wide steps", 100000, 0.002, 0.0005, 0, 0, 1000, false},
        {"repeated keys", 60000, 0, 0.001, 3, 0, 1000, false},
        {"zoomed into a part", 200000, 0.005, 0.0002, 0, 310.5, 420.25, false},
        {"reversed key axis", 100000, 0.005, 0.0005, 0, 0, 1000, true},
        {"about two points a pixel", 1700, 0.01, 0, 0, 0, 1000, false},
        {"sparse", 300, 0, 0, 0, 0, 1000, false},
    };
    for (const Shape& shape : shapes) {
        for (unsigned seed : {1u, 2u, 3u}) {
            const QVector<QCPGraphData> points = MakePoints(shape, seed);
            plot.xAxis->setRangeReversed(shape.reversed);
            Show(points, true, shape.lower, shape.upper);
            ExpectSameSampling(*graph, std::string(shape.name) + ", seed " + std::to_string(seed));
            const QVector<QCPGraphData> ours = graph->Sampled(true);
            if (shape.points >= 100000) {
                EXPECT_LT(ours.size(), shape.points / 10) << shape.name << ": sampled";
            }
        }
    }
}

TEST_F(SeriesGraphSampling, SamplesAsQcpGraphDoesAtItsThresholdAndOnColumnEdges) {
    // Evenly spread keys over [0, 1000]: sampled from two points a pixel on, one-to-one below.
    Show({QCPGraphData(0, 0), QCPGraphData(1000, 0)}, true, 0, 1000);
    const int threshold = static_cast<int>(
        2 * std::abs(plot.xAxis->coordToPixel(0) - plot.xAxis->coordToPixel(1000)) + 2);
    for (int count = threshold - 2; count <= threshold + 1; ++count) {
        QVector<QCPGraphData> points;
        for (int i = 0; i < count; ++i)
            points.append(QCPGraphData(i == count - 1 ? 1000.0 : i * 1000.0 / (count - 1),
                                       (i * 37 % 101) - 50.0));
        Show(points, true, 0, 1000);
        ExpectSameSampling(*graph, std::to_string(count) + " points, " + std::to_string(threshold) +
                                       " sampled");
    }
    // Keys on the edges of the pixel columns as the sampling computes them, and one pixel on.
    QVector<QCPGraphData> points;
    for (int i = 0; i < 4000; ++i)
        points.append(QCPGraphData(i * 0.25, (i * 53 % 97) - 40.0));
    Show(points, true, 0, 1000);
    const QCPAxis* axis = plot.xAxis;
    for (int pixel = static_cast<int>(axis->coordToPixel(0));
         pixel < static_cast<int>(axis->coordToPixel(1000)); ++pixel) {
        const double start = axis->pixelToCoord(pixel);
        const double epsilon =
            std::abs(start - axis->pixelToCoord(axis->coordToPixel(start) + 1.0));
        points.append(QCPGraphData(start, pixel % 7 * 10.0));
        points.append(QCPGraphData(start + epsilon, pixel % 5 * 10.0));
    }
    Show(points, false, 0, 1000);
    ExpectSameSampling(*graph, "keys on column edges");
}

} // namespace
