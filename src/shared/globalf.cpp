#include "shared/globalf.h"

#include "shared/errors.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringConverter>
#include <QTextStream>
#include <algorithm>

namespace velm {

namespace globalf {

namespace {
const QString kFormData = QStringLiteral("FormData");
const QString kLogOpenError = QStringLiteral("\r\nFehler beim Öffnen der Logdatei.");

} // namespace

// ---- Settings ---------------------------------------------------------------------------

QString FormatSensorFactor(double factor, const QLocale &locale)
{
    return locale.toString(factor, 'f', 3).remove(locale.groupSeparator());
}

double ParseSensorFactor(const QString &text, const QLocale &locale)
{
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const QString trimmed = text.trimmed();
    double value = strict.toDouble(trimmed, &ok);
    if (!ok) {
        // Written under the other decimal separator (the user changed the regional
        // settings since): one separator and digits only, so no grouping is misread.
        QString swapped = trimmed;
        swapped.replace(QLatin1Char(','), QLatin1Char('.'));
        if (swapped.count(QLatin1Char('.')) <= 1)
            value = QLocale::c().toDouble(swapped, &ok);
    }
    if (!ok)
        throw velm::ConversionError(QStringLiteral("\r\n\"%1\" ist kein gültiger Gleitkommawert.").arg(text));
    return value;
}

void LoadSettings()
{
    velm::Settings::instance().load();
}

void SaveSettings()
{
    velm::Settings::instance().save();
}

// ---- Window positions -----------------------------------------------------------------

QPoint VisiblePosition(QPoint wanted, QSize size, const QList<QRect> &screens)
{
    if (screens.isEmpty())
        return wanted;
    const int width = std::max(size.width(), 0);
    const int height = std::max(size.height(), 0);
    // Where the user put it stays, as long as its top edge can still be grabbed: the top on a
    // screen and a good piece of the width beside it.
    constexpr int GrabHeight = 30;
    constexpr int GrabWidth = 100;
    for (const QRect &screen : screens) {
        const int overlap = std::min(wanted.x() + width, screen.left() + screen.width())
                            - std::max(wanted.x(), screen.left());
        if (wanted.y() >= screen.top() && wanted.y() <= screen.top() + screen.height() - GrabHeight
            && overlap >= std::min(width, GrabWidth))
            return wanted;
    }
    // Lost: onto the screen nearest to where it was, as far as it fits.
    auto gap = [](int v, int low, int high) -> qint64 { return v < low ? low - v : v > high ? v - high : 0; };
    auto distance = [&](const QRect &r) {
        const qint64 dx = gap(wanted.x(), r.left(), r.right());
        const qint64 dy = gap(wanted.y(), r.top(), r.bottom());
        return dx * dx + dy * dy;
    };
    const QRect screen = *std::min_element(screens.begin(), screens.end(),
                                           [&](const QRect &a, const QRect &b) { return distance(a) < distance(b); });
    return {std::clamp(wanted.x(), screen.left(), screen.left() + screen.width() - std::min(width, screen.width())),
            std::clamp(wanted.y(), screen.top(), screen.top() + screen.height() - std::min(height, screen.height()))};
}

// ---- Action log -------------------------------------------------------------------------

QString LogFilePath()
{
    return QDir(StationDirectory()).filePath(QStringLiteral("logfile.txt"));
}

QString FormatLogEntry(const QDateTime &when, const QString &userName, const QString &message, const QLocale &locale)
{
    // The regional short date, with the full year as the station's logs always had it.
    QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    // The long time format without the time zone name.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t'));
    timeFormat = timeFormat.trimmed();
    return locale.toString(when.date(), dateFormat) + QLatin1Char(' ') + locale.toString(when.time(), timeFormat)
           + QStringLiteral(" - ") + userName + QStringLiteral(" --- ") + message;
}

namespace {
// A full disk or a read-only folder would otherwise show a box for every entry.
bool g_logFailureTold = false;
int g_lostLogEntries = 0;

bool appendLogLines(const QStringList &lines, QString *failure)
{
    const QString path = LogFilePath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        *failure = kLogOpenError;
        return false;
    }
    // A log from before the files were kept private (0644) names shooters: other accounts lose
    // their read once, when this program first writes to it.
    static QString closedLog;
    if (closedLog != path) {
        closedLog = path;
        const QFileDevice::Permissions others = QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        if (file.permissions() & others)
            file.setPermissions(file.permissions() & ~others);
    }
    QTextStream out(&file);
    out.setEncoding(QStringConverter::System);
    for (const QString &line : lines) {
        if (!line.isEmpty())
            out << FormatLogEntry(QDateTime::currentDateTime(), velm::settings().general().userName(), line);
        out << "\r\n";
    }
    out.flush();
    if (out.status() != QTextStream::Ok || !file.flush()) {
        *failure = QStringLiteral("\r\nFehler beim Schreiben der Logdatei.");
        return false;
    }
    return true;
}
} // namespace

void WriteLog(const QString &message)
{
    if (!velm::settings().general().logEnabled())
        return;
    // Pending window messages are not run here: a log line written from a 5 ms tick
    // must not let the next tick run inside this one.
    QStringList lines;
    if (g_lostLogEntries > 0)
        lines << QStringLiteral("Ausführen : [Fehler] Logdatei war nicht beschreibbar, %1 Einträge fehlen")
                     .arg(g_lostLogEntries);
    lines << message;
    QString failure;
    if (appendLogLines(lines, &failure)) {
        g_lostLogEntries = 0;
        return;
    }
    ++g_lostLogEntries;
    if (!g_logFailureTold) {
        g_logFailureTold = true;
        ShowError(failure);
    }
}

void ResetLogFailure()
{
    g_logFailureTold = false;
    g_lostLogEntries = 0;
}

void DeleteLogFile()
{
    const QString path = LogFilePath();
    if (QFileInfo::exists(path) && !QFile::remove(path))
        ShowError(kLogOpenError);
}

QStringList ReadLogLines()
{
    QFile file(LogFilePath());
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(kLogOpenError);
        return {};
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::System);
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

// ---- Info window ------------------------------------------------------------------------

namespace {
QElapsedTimer g_infoShown; // since the current notice went up; invalid when none is up
NoticeWindow g_noticeWindow;

void letInfoBeRead()
{
    if (!g_infoShown.isValid())
        return;
    const qint64 shownMs = g_infoShown.elapsed();
    g_infoShown.invalidate();
    if (!UnattendedClose() && shownMs < InfoMinimumMs)
        Wait(int(InfoMinimumMs - shownMs));
}
} // namespace

void SetNoticeWindow(NoticeWindow window)
{
    g_noticeWindow = std::move(window);
}

void ShowInfoMessage(const QString &text)
{
    letInfoBeRead();
    if (g_noticeWindow)
        g_noticeWindow(text);
    g_infoShown.start();
}

void HideInfoMessage()
{
    letInfoBeRead();
    if (g_noticeWindow)
        g_noticeWindow(QString());
}

// ---- Help -------------------------------------------------------------------------------

QString HelpRootDirectory()
{
    return HelpRootFor(ProgramDirectory());
}

QString HelpFileName(int number)
{
    return QDir(HelpRootDirectory()).filePath(QString::number(number) + QStringLiteral(".htm"));
}

void ShowHelpTopic(int number)
{
    if (MainWindowPort *window = MainWindow())
        window->showHelpPage(HelpFileName(number));
}

// ---- Exercise hand-over -----------------------------------------------------------------

void StoreExerciseSetup(int kind, int p1, int p2, int p3)
{
    globalv::ExerciseSetup = {kind, p1, p2, p3};
}

void FetchExerciseSetup(int &p1, int &p2, int &p3)
{
    p1 = globalv::ExerciseSetup.p1;
    p2 = globalv::ExerciseSetup.p2;
    p3 = globalv::ExerciseSetup.p3;
}

// ---- Helpers ----------------------------------------------------------------------------

bool CheckBackupDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && info.isExecutable())
        return true;
    if (!AskYesNo(QStringLiteral("\r\nBackupverzeichnis nicht gefunden. Neu anlegen ?")))
        return false;
    if (!QDir().mkdir(path)) {
        ShowError(QStringLiteral("\r\nFehler beim Anlegen des Backupverzeichnisses."));
        return false;
    }
    return true;
}

int ExtractNumber(const QString &text)
{
    qint64 value = 0;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            value = value * 10 + (c.unicode() - '0');
            if (value > INT32_MAX)
                throw velm::ConversionError(QStringLiteral("\r\n\"%1\" ist kein gültiger ganzzahliger Wert.").arg(text));
        }
    }
    return static_cast<int>(value);
}

} // namespace globalf

} // namespace velm
