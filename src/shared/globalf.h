#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>

namespace velm {

// The services every window uses: settings, the action log, the info window, help topics, the
// exercise hand-over and two small helpers. Window places and sounds need the windowing system
// and live in shared/ui/globalf_ui.h.
namespace globalf {

// ---- Settings ---------------------------------------------------------------------------
// Reads the twelve "Config" values into the settings object, each checked against its range
// (velm::Settings::load).
void LoadSettings();
// Writes the twelve values of the settings object, in the stored order.
void SaveSettings();

// "%1.3f" in the given locale: 5.5 -> "5.500" (English) or "5,500" (German).
QString FormatSensorFactor(double factor, const QLocale &locale = QLocale());
// Reads a factor text in the given locale; a text written under the other decimal
// separator ("5.500" read with German settings) is accepted as well. Throws
// velm::ConversionError for anything else.
double ParseSensorFactor(const QString &text, const QLocale &locale = QLocale());

// ---- Window positions -----------------------------------------------------------------
// Where a window of that size placed at `wanted` can be seen and grabbed: unchanged while its
// top edge lies on a screen's available area with a good piece of its width; otherwise on the
// nearest screen, moved just far enough to lie on it.
QPoint VisiblePosition(QPoint wanted, QSize size, const QList<QRect> &screens);

// ---- Action log -------------------------------------------------------------------------
QString LogFilePath();
// One entry: "<short date> <long time> - <user> --- <message>".
QString FormatLogEntry(const QDateTime &when, const QString &userName, const QString &message,
                       const QLocale &locale = QLocale());
// When the file cannot be written, one box per program run tells so; the entries are then
// lost until it can be written again, and the first entry after that says how many.
void WriteLog(const QString &message);
// Forgets that the log could not be written (a new program run, for tests).
void ResetLogFailure();
void DeleteLogFile();
// The log file's lines, for the viewer; an absent file gives none. An existing file that
// cannot be read shows "\r\nFehler beim Öffnen der Logdatei.".
QStringList ReadLogLines();

// ---- Info window ------------------------------------------------------------------------
// Shows the info window with the text and returns at once: the notice announces the work that
// follows. It stays up for at least InfoMinimumMs; when the work was quicker, the next notice
// or HideInfoMessage waits out the rest, so no notice holds the program longer than its work
// plus InfoMinimumMs. On an unattended close nobody reads it, and nothing waits.
inline constexpr int InfoMinimumMs = 300;
// What puts a notice on the screen (the info window, registered by the windows' library); an
// empty text takes it down. Without one (command-line tools, tests) notices only keep their time.
using NoticeWindow = std::function<void(const QString &text)>;
void SetNoticeWindow(NoticeWindow window);
void ShowInfoMessage(const QString &text);
void HideInfoMessage();

// ---- Help -------------------------------------------------------------------------------
QString HelpRootDirectory();
QString HelpFileName(int number);
void ShowHelpTopic(int number);

// ---- Exercise hand-over -----------------------------------------------------------------
void StoreExerciseSetup(int kind, int p1, int p2, int p3);
void FetchExerciseSetup(int &p1, int &p2, int &p3);

// ---- Helpers ----------------------------------------------------------------------------
// True when the directory exists; otherwise asks whether to create it (one level).
bool CheckBackupDirectory(const QString &path);
// The digits of the text, in order, as a decimal number; 0 without digits.
// Throws velm::ConversionError beyond the 32-bit range.
int ExtractNumber(const QString &text);

} // namespace globalf

} // namespace velm
