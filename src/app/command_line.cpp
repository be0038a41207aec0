#include "app/command_line.h"

#include "app/version.h"

#include <cstdio>

namespace velm {

std::optional<int> HandleInformationOptions(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            std::printf("velm %s\n", qPrintable(ProgramVersionText()));
            return 0;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            const QString text = QStringLiteral("Aufruf: velm [--demo [--keep-demo]] [--version] [--help]\n"
                                                "%1 %2 – Trainingsstation für den Druckverlauf am Abzug.\n"
                                                "Ohne Optionen startet das Programm mit seinem Hauptfenster.\n\n"
                                                "  --demo         Demostation: eigene Einstellungen und Tabellen unter\n"
                                                "                 ~/.local/share/Brelt/Demo, jedes Mal im Anfangszustand\n"
                                                "  --keep-demo    mit --demo: den zuletzt hinterlassenen Stand behalten\n"
                                                "  -v, --version  Version ausgeben und beenden\n"
                                                "  -h, --help     diese Hilfe ausgeben und beenden\n")
                                     .arg(ApplicationTitle(), ProgramVersionText());
            std::fputs(text.toLocal8Bit().constData(), stdout);
            return 0;
        }
    }
    return std::nullopt;
}

StartOptions ParseStartOptions(const QStringList &arguments)
{
    StartOptions options;
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--demo"))
            options.demo = true;
        else if (argument == QLatin1String("--keep-demo"))
            options.keepDemo = true;
    }
    return options;
}

} // namespace velm
