#pragma once

#include "shared/product.h" // the application title

#include <QString>

namespace velm {

// The program's version text, from the build (stands in for a version resource).
inline QString ProgramVersionText()
{
    return QStringLiteral(VELM_VERSION_TEXT);
}

} // namespace velm
