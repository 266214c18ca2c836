#include "chart/SeriesGraph.h"

#include <algorithm>
#include <limits>

namespace {

using DataIterator = QCPGraphDataContainer::const_iterator;

// The first point from `from` on whose key is not below limit (the keys ascend, as the data
// container's own searches take them to): a few steps one by one, since a pixel column mostly
// holds few points, then steps doubling in length and a bisection.
DataIterator FirstKeyNotBelow(DataIterator from, DataIterator end, double limit) {
    constexpr qsizetype SingleSteps = 8;
    DataIterator at = from;
    for (qsizetype n = 0; n < SingleSteps && at != end; ++n, ++at)
        if (!(at->key < limit))
            return at;
    qsizetype step = SingleSteps;
    while (end - at > step && (at + step)->key < limit) {
        at += step;
        step *= 2;
    }
    const DataIterator bound = end - at > step ? at + step : end;
    return std::partition_point(at, bound,
                                [limit](const QCPGraphData& point) { return point.key < limit; });
}

} // namespace

SeriesGraph::SeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {}

void SeriesGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData, const DataIterator& begin,
                                       const DataIterator& end) const {
    QCPAxis* keyAxis = mKeyAxis.data();
    if (!lineData || !keyAxis || !mValueAxis || begin == end || !mAdaptiveSampling ||
        keyAxis->scaleType() != QCPAxis::stLinear) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    // Sampled as QCPGraph samples: only with at least two points per pixel on average.
    const double keyPixelSpan =
        qAbs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
    if (!(2 * keyPixelSpan + 2 < static_cast<double>(std::numeric_limits<int>::max())) ||
        end - begin < static_cast<int>(2 * keyPixelSpan + 2)) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    lineData->reserve(lineData->size() + 4 * static_cast<qsizetype>(keyPixelSpan + 2));

    // A pixel column's points are those whose keys lie below the column's start plus one pixel;
    // each column gives its first value, its lowest and highest (NaN values are passed over
    // unless the first is one) and, before a wider step, its last, at keys within the column.
    DataIterator it = begin;
    double minValue = it->value;
    double maxValue = it->value;
    DataIterator firstPoint = it;
    const int reversedFactor = keyAxis->pixelOrientation();
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    double startKey =
        keyAxis->pixelToCoord(static_cast<int>(keyAxis->coordToPixel(begin->key) + reversedRound));
    double lastIntervalEndKey = startKey;
    const double keyEpsilon = qAbs(
        startKey - keyAxis->pixelToCoord(keyAxis->coordToPixel(startKey) + 1.0 * reversedFactor));
    qsizetype intervalDataCount = 1;
    // The column's points into lineData; next is the first point of the next column, if any.
    const auto closeColumn = [&](const DataIterator* next) {
        if (intervalDataCount < 2) {
            lineData->append(QCPGraphData(firstPoint->key, firstPoint->value));
            return;
        }
        if (lastIntervalEndKey < startKey - keyEpsilon)
            lineData->append(QCPGraphData(startKey + keyEpsilon * 0.2, firstPoint->value));
        lineData->append(QCPGraphData(startKey + keyEpsilon * 0.25, minValue));
        lineData->append(QCPGraphData(startKey + keyEpsilon * 0.75, maxValue));
        if (next && (*next)->key > startKey + keyEpsilon * 2)
            lineData->append(QCPGraphData(startKey + keyEpsilon * 0.8, (*next - 1)->value));
    };
    ++it;
    while (it != end) {
        const DataIterator next = FirstKeyNotBelow(it, end, startKey + keyEpsilon);
        // Neither test holds for a NaN, and once the lowest is NaN neither ever does: what
        // QCPGraph's "lower, else higher" comparison gives.
        for (DataIterator p = it; p != next; ++p) {
            const double v = p->value;
            minValue = v < minValue ? v : minValue;
            maxValue = v > maxValue ? v : maxValue;
        }
        intervalDataCount += next - it;
        it = next;
        if (it == end)
            break;
        closeColumn(&it);
        lastIntervalEndKey = (it - 1)->key;
        minValue = it->value;
        maxValue = it->value;
        firstPoint = it;
        startKey =
            keyAxis->pixelToCoord(static_cast<int>(keyAxis->coordToPixel(it->key) + reversedRound));
        intervalDataCount = 1;
        ++it;
    }
    closeColumn(nullptr);
}
