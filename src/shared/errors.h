#pragma once

#include <QString>
#include <stdexcept>

namespace velm {

// Every failure meant for the user carries its German text; the general error handler
// shows exactly that text.
class Error : public std::runtime_error {
public:
    explicit Error(const QString &text) : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// A stored or typed value that cannot be read as a number.
class ConversionError : public Error {
public:
    using Error::Error;
};

} // namespace velm
