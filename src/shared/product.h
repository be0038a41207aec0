#pragma once

#include <QString>

namespace velm {

// The application title, the product's full name: the caption of the program's message
// boxes. It is deliberately not the application's display name, which Qt on Linux appends
// to every window caption ("Einstellungen — ..."), where the specified captions stand alone.
inline QString ApplicationTitle()
{
    return QStringLiteral("VELM Basisversion – Abzugstrainer");
}

} // namespace velm
