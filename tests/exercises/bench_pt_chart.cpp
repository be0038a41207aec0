// By-hand benchmark of the plateau chart while an attempt runs (not run by CTest; no test
// depends on its timings).
//
//   exercises_bench_pt_chart [ATTEMPTS]
//
// Feeds ATTEMPTS attempts of 2000 samples (default 5) into the plateau exercise and its chart
// as the timer does, one sample per 5 ms step with the repaint of what changed, and prints
// the time a step costs on average and at worst. A step has 5 ms; the drawing must leave
// the timer nearly all of it, also on a slow station PC.

#include "exercises/pt_chart.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTextStream>
#include <algorithm>
#include <cmath>

using namespace velm;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int attempts = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 5;
    plateau::PlateauExercise pt;
    pt.reset(plateau::ChartGeometry::forPaintBox(PTChart::kWidth, PTChart::kHeight), 65, 100, attempts, 6.0);
    PTChart chart(pt);
    QImage screen(chart.size(), QImage::Format_RGB32);
    qint64 total = 0, worst = 0;
    for (int a = 1; a <= attempts; ++a) {
        pt.beginAttempt(a);
        chart.setCourseVisible(true);
        for (int s = 1; s <= plateau::kSamplesPerAttempt; ++s) {
            QElapsedTimer step;
            step.start();
            exercises::Sample sample;
            sample.index = s;
            sample.level = int(300 + 300 * std::sin(s / 50.0)); // a restless course
            pt.keepSample(sample);
            chart.courseGrew();
            chart.render(&screen, QPoint(), QRegion(chart.rect())); // what a repaint shows
            const qint64 ns = step.nsecsElapsed();
            total += ns;
            worst = std::max(worst, ns);
        }
        pt.judgeAttempt(a);
    }
    chart.setResultsShown(true);
    const double steps = double(attempts) * plateau::kSamplesPerAttempt;
    QTextStream(stdout) << "Schritte: " << steps << ", je Schritt im Mittel " << total / steps / 1e6 << " ms, höchstens "
                        << worst / 1e6 << " ms\n";
    return 0;
}
