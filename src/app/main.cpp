#include "app/command_line.h"
#include "app/demo_station.h"
#include "app/program.h"
#include "app/velm_application.h"
#include "shared/station_files.h"

using namespace velm;

int main(int argc, char **argv)
{
    // "--version" and "--help" answer without a display, before any window exists.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<int> exitCode = velm::HandleInformationOptions(arguments))
        return *exitCode;

    // Before the first file is written: tables, log and rescue files hold personal data.
    globalf::RestrictNewFiles();
    // Before anything else: a logout during start-up closes the program cleanly too.
    VelmApplication::catchTerminationSignals();
    const velm::StartOptions options = velm::ParseStartOptions(arguments);
    ProgramHooks hooks;
    if (options.demo)
        velm::demo::Start(options.keepDemo, hooks);
    // The settings are where they stay (a demo's own, say): a shared data folder opens the mask to its group.
    globalf::ShareNewFilesInDataGroup();
    VelmApplication app(argc, argv);
    return RunProgram(app, hooks);
}
