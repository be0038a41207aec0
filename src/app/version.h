#pragma once

#include <QString>

namespace velm {
// The program's version text, from the build (stands in for a version resource).
inline QString ProgramVersionText() { return QStringLiteral(VELM_VERSION_TEXT); }
// The application title: the product's full name.
inline QString ApplicationTitle() { return QStringLiteral("VELM Basisversion – Abzugstrainer"); }
} // namespace velm
