#pragma once

#include "data/result_queries.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

namespace velm {

// The force course of every stored attempt, kept beside its result row so that a coach can
// replay how the force moved, not only read the verdict.
//
// A course lives in the table "Verlauf" (file "Verlauf.db"), keyed by the result table's name
// and the row key Nr, which the tables never hand out twice. It is written in the transaction
// of its row and leaves with it: deleting a result row, by any path, deletes its course in the
// same statement (the storage sees to that when it opens the tables). A renamed shooter keeps
// the keys and so the courses. Rows stored before courses were kept simply have none.
namespace velm_d {

// The gram value of every 5 ms step of an attempt, in the order taken: 400 values for the
// ZF and trigger-weight attempts, 2000 for a plateau attempt.
using Course = QVector<quint16>;

inline constexpr int kCourseStepMs = 5;

// A gram value as a course keeps it. Grams are never negative; 65 535 g is far beyond any
// trigger and beyond what the 12-bit converter reaches with a calibrated sensor.
quint16 CourseGrams(int grams);

// The course of the attempt that runs: each sample's grams at its place, samples the
// attempt never reached left at 0. One recorder per exercise, begun with every attempt.
class CourseRecorder {
public:
    void begin(int samples) { m_course = Course(samples, 0); }
    // index: the sample's 1-based place in the attempt; others are not the attempt's.
    void keep(int index, int grams)
    {
        if (index >= 1 && index <= m_course.size())
            m_course[index - 1] = CourseGrams(grams);
    }
    const Course &course() const { return m_course; }

private:
    Course m_course;
};

// Two bytes per value, least significant first, whatever the machine.
QByteArray EncodeCourse(const Course &course);
// nullopt for a blob that cannot be a course (odd length).
std::optional<Course> DecodeCourse(const QByteArray &blob);

// The result table a kind of result is stored in ("ZF" for both ZF kinds, "PT", "AZG").
QString CourseTable(ResultKind kind);

// Where an attempt's verdict is taken and what it is measured against, for drawing a course.
struct CourseGuide {
    enum class Kind { None, Target, Reference };
    Kind kind = Kind::None;
    int target = 0;         // grams: the target (ZF, trigger weight) or 100 % (plateau test)
    double bandPercent = 5; // the valid band around the target, ± percent
    int tailFirst = 0;      // first and last step of the verdict's window (1-based), 0: none
    int tailLast = 0;
    int plateauPercent = 0; // plateau test: plateau height in percent of the trigger weight
};
// ZF and trigger weight: the target with its ±5 % band and the window of steps 390 to 399.
CourseGuide TargetGuide(int targetGrams);
// The plateau test: the reference course of the given height and trigger weight.
CourseGuide ReferenceGuide(int plateauPercent, int triggerWeightGrams);

// The plateau test's reference course in grams at a time after the start command: nothing for
// a second, a rise to the plateau by second two, the plateau until second eight, then the rise
// to the full trigger weight at second ten.
double PlateauReferenceGrams(double seconds, int plateauPercent, int triggerWeightGrams);

} // namespace velm_d

} // namespace velm
