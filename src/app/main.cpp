#include "app/command_line.h"
#include "app/demo_station.h"
#include "app/program.h"
#include "app/single_instance.h"
#include "app/velm_application.h"
#include "data/velm_d.h"
#include "shared/seams.h"
#include "shared/station_files.h"

#include <QGuiApplication>

#include <cstdio>

using namespace velm;

namespace {

// A second start on the same tables: the running program comes to the front, and the user
// is told why no second one appears. Exit code 1: this start did not run a station.
int reportAlreadyRunning(const SingleInstance &instance)
{
    const QString text = AlreadyRunningText(instance.ownerPid(), instance.folder(), instance.askOwnerToRaise(10000));
    std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
    // Without a screen (offscreen, minimal) a box would wait for a click nobody can give.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
        globalf::ShowInformation(text);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // "--version" and "--help" answer without a display, before any window exists; so is an
    // unknown option refused.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = velm::HandleInformationOptions(arguments))
        return *exitCode;

    // Before the settings are first opened: without HOME they would land in "/.config".
    globalf::EnsureUserHome();
    // Before the first file is written: tables, log and rescue files hold personal data.
    globalf::RestrictNewFiles();
    // Before anything else: a logout during start-up closes the program cleanly too.
    VelmApplication::catchTerminationSignals();
    const velm::StartOptions options = velm::ParseStartOptions(arguments);
    SingleInstance instance;
    SingleInstance::Claim claim = SingleInstance::Claim::Unguarded;
    ProgramHooks hooks;
    if (options.demo) {
        // Before the demo starts afresh, which wipes its folders: a demo already running
        // keeps its tables.
        claim = instance.claim(velm::demo::DefaultRoot());
        if (claim != SingleInstance::Claim::AlreadyRunning)
            velm::demo::Start(options.keepDemo, hooks);
    }
    // The settings are where they stay (a demo's own, say): a shared data folder opens the mask to its group.
    globalf::ShareNewFilesInDataGroup();
    VelmApplication app(argc, argv);
    if (!options.demo)
        claim = instance.claim(velm_d::CurrentDataDirectory().directory);
    if (claim == SingleInstance::Claim::AlreadyRunning)
        return reportAlreadyRunning(instance);
    if (claim == SingleInstance::Claim::Owned)
        instance.answerLaterStarts([&app] { return app.raiseMainWindow(); });
    else
        std::fputs(qPrintable(QStringLiteral("Warnung: keine Sperrdatei in \"%1\" (%2); ein zweiter Start würde "
                                             "nicht erkannt.\n")
                                  .arg(instance.folder(), instance.problem())),
                   stderr);
    const int result = RunProgram(app, hooks);
    // The tables are closed: the next start may have them. The socket goes before the
    // application object it was made under.
    instance.release();
    return result;
}
