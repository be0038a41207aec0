#pragma once

#include <QSqlError>
#include <QString>

namespace velm_d {

// What the database itself said about a failed statement or connection (the driver's own
// words when the database said nothing), for the German messages that quote it.
inline QString SqlErrorText(const QSqlError &error)
{
    QString text = error.databaseText();
    if (text.isEmpty())
        text = error.text();
    return text.trimmed();
}

} // namespace velm_d
