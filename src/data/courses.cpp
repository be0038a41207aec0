/*
 * Converts force courses to and from their stored bytes and keeps every gram value within 16 bits.
 * Also builds the guides and the plateau reference curve used when a course is drawn.
 */
#include "data/courses.h"

#include <algorithm>
#include <limits>

namespace velm {

namespace velm_d {

quint16 CourseGrams(int grams)
{
    // Clamped rather than wrapped: -3 g is kept as 0, and 70000 g as 65535.
    return quint16(std::clamp(grams, 0, int(std::numeric_limits<quint16>::max())));
}

QByteArray EncodeCourse(const Course &course)
{
    QByteArray blob(course.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < course.size(); ++i) {
        // Low byte first, then high byte: the value 0x1234 is stored as 0x34, 0x12, whatever the
        // machine's byte order.
        blob[2 * i] = char(course[i] & 0xff);
        blob[2 * i + 1] = char(course[i] >> 8);
    }
    return blob;
}

std::optional<Course> DecodeCourse(const QByteArray &blob)
{
    // An empty blob passes this check and decodes to an empty course.
    if (blob.size() % 2 != 0)
        return std::nullopt;
    Course course(blob.size() / 2);
    // The bytes are read as unsigned so that a byte of 0x80 or above is not sign-extended before
    // the shift.
    const auto *bytes = reinterpret_cast<const unsigned char *>(blob.constData());
    for (int i = 0; i < course.size(); ++i)
        course[i] = quint16(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return course;
}

QString CourseTable(ResultKind kind)
{
    return ResultTable(kind);
}

CourseGuide TargetGuide(int targetGrams)
{
    CourseGuide g;
    g.kind = CourseGuide::Kind::Target;
    g.target = targetGrams;
    // Steps 390 to 399 are the last ten steps of a 400-step course.
    g.tailFirst = 390;
    g.tailLast = 399;
    return g;
}

CourseGuide ReferenceGuide(int plateauPercent, int triggerWeightGrams)
{
    CourseGuide g;
    g.kind = CourseGuide::Kind::Reference;
    g.target = triggerWeightGrams;
    g.plateauPercent = plateauPercent;
    return g;
}

double PlateauReferenceGrams(double seconds, int plateauPercent, int triggerWeightGrams)
{
    // Example with 50 % of 1000 g: the plateau is 500 g. At 1.5 s the curve is 250, from 2 to 8 s
    // it is 500, at 9 s it is 750, and from 10 s on it is 1000.
    const double plateau = plateauPercent / 100.0 * triggerWeightGrams;
    if (seconds <= 1.0)
        return 0.0;
    if (seconds <= 2.0)
        return plateau * (seconds - 1.0);
    if (seconds <= 8.0)
        return plateau;
    if (seconds <= 10.0)
        return plateau + (triggerWeightGrams - plateau) * (seconds - 8.0) / 2.0;
    return triggerWeightGrams;
}

} // namespace velm_d

} // namespace velm
