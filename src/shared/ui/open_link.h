#pragma once

#include <QString>
#include <QUrl>
#include <functional>

namespace velm {

// Web pages and mail links go to the system's browser or mail program. A station PC often
// has neither set up; then the user is told the address instead of seeing nothing happen.
namespace globalf {

// Opens the address; a failure, now or once the system's opener has given up, shows
// LinkFailureText as a note.
void OpenLink(const QUrl &url);
// "\r\nDas System konnte ... \r\n\r\n<address>": a mail link names the mail address, any
// other link its full address.
QString LinkFailureText(const QUrl &url);

// The system's opener: hands the address on and calls failed() if that does not work,
// possibly later. Replaceable for tests; an empty function restores the real one.
using LinkOpener = std::function<void(const QUrl &url, std::function<void()> failed)>;
void SetLinkOpener(LinkOpener opener);

} // namespace globalf

} // namespace velm
