#pragma once
// A chart series: a line graph whose adaptive sampling (at least two points per pixel column on
// average: each column's points reduced to its first, lowest, highest and last value) gives
// exactly the points QCPGraph's own sampling gives, found with fewer comparisons. A column's
// points are found by a search over the ascending keys instead of one key comparison per point,
// and their lowest and highest values by a loop without branches: a repaint of a year's million
// points spends less time before drawing, and the pixels stay what they were.

#include <qcustomplot.h>

class SeriesGraph : public QCPGraph {
    Q_OBJECT
public:
    SeriesGraph(QCPAxis* keyAxis, QCPAxis* valueAxis);

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* lineData,
                              const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
};
