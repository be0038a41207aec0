/*
 * Answers the command line in two passes, skipping the program name at index 0. First, --version,
 * -v, --help or -h anywhere wins and prints its text. Then each argument is checked against the
 * program's two flags and Qt's own options; a Qt option that takes a value also takes the next
 * argument. ParseStartOptions checks nothing itself: it only sets flags and ignores every other
 * argument.
 */
#include "app/command_line.h"

#include "app/version.h"
#include "shared/product.h"

#include <cstdio>

namespace velm {

namespace {

// Flags without values; --keep-demo is accepted here even without --demo.
const QStringList kOwnOptions = {QStringLiteral("--demo"), QStringLiteral("--keep-demo")};

// Qt's own options that QApplication takes from the command line; a desktop or a developer may
// pass them ("-platform offscreen"), so they are not refused as unknown.
const QStringList kQtOptionsWithValue = {QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
                                         QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
                                         QStringLiteral("-style"),           QStringLiteral("-stylesheet"),
                                         QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowtitle"),
                                         QStringLiteral("-qwindowicon"),     QStringLiteral("-session"),
                                         QStringLiteral("-display")};
const QStringList kQtFlags = {QStringLiteral("-reverse")};

void printError(const QString &text)
{
    // Encoded for the terminal's locale, followed by a hint pointing to --help.
    std::fputs(
        QStringLiteral("velm: %1\nEine Übersicht der Optionen zeigt: velm --help\n").arg(text).toLocal8Bit().constData(),
        stderr);
}

} // namespace

std::optional<int> HandleInformationOptions(const QStringList &arguments)
{
    // This pass runs before any check, so "velm --bogus --help" prints the help and returns 0.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            std::printf("velm %s\n", qPrintable(ProgramVersionText()));
            return 0;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            const QString text = QStringLiteral("Aufruf: velm [--demo [--keep-demo]] [--version] [--help]\n"
                                                "%1 %2 – Trainingsstation für den Druckverlauf am Abzug.\n"
                                                "Ohne Optionen startet das Programm mit seinem Hauptfenster.\n"
                                                "Je Datenordner läuft das Programm nur einmal; ein zweiter Start holt "
                                                "das Fenster des laufenden nach vorn.\n\n"
                                                "  --demo         Demostation: eigene Einstellungen und Tabellen unter\n"
                                                "                 ~/.local/share/Brelt/Demo, jedes Mal im Anfangszustand\n"
                                                "  --keep-demo    mit --demo: den zuletzt hinterlassenen Stand behalten\n"
                                                "  -v, --version  Version ausgeben und beenden\n"
                                                "  -h, --help     diese Hilfe ausgeben und beenden\n\n"
                                                "Rückgabewert: 0 beendet, 1 nicht gestartet (Fehler beim Start, oder "
                                                "das Programm läuft bereits), 2 falscher Aufruf.\n")
                                     .arg(ApplicationTitle(), ProgramVersionText());
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    // An index loop, so that a value option can step over its value: for "velm -platform
    // offscreen", i goes from 1 to 2 and the next round starts at 3.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (kOwnOptions.contains(argument) || kQtFlags.contains(argument))
            continue;
        if (kQtOptionsWithValue.contains(argument)) {
            // For "velm -platform" alone, i + 1 equals the size, so the missing value is reported
            // with exit code 2.
            if (i + 1 == arguments.size()) {
                printError(QStringLiteral("Der Option %1 fehlt ihr Wert.").arg(argument));
                return 2;
            }
            // The value is taken without any check, so in "-style --demo" the text --demo becomes
            // the style's value and sets nothing.
            ++i;
            continue;
        }
        // A leading '-' decides the message: "velm foo" is an unexpected argument, while "velm -x"
        // is an unknown option.
        printError(argument.startsWith(QLatin1Char('-')) ? QStringLiteral("Unbekannte Option: %1").arg(argument)
                                                         : QStringLiteral("Unerwartetes Argument: %1").arg(argument));
        return 2;
    }
    // Also reached when only the program name is given, which means the program starts.
    return std::nullopt;
}

StartOptions ParseStartOptions(const QStringList &arguments)
{
    StartOptions options;
    // A repeated flag just sets the same field again.
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--demo"))
            options.demo = true;
        else if (argument == QLatin1String("--keep-demo"))
            options.keepDemo = true;
    }
    return options;
}

} // namespace velm
