// The interactive close for scripts/bench.sh: the program as main() runs it; when its event
// loop first falls idle the main window is closed as its close button closes it (no question,
// notices shown, backup made). Prints
//
//   close-ms <from the close to the end of the program's run> wait-ms <of it, spent in waits>
//
// The start-up line of VELM_STARTUP_TIME comes as from the program.

#include "app/forms.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/startup_timing.h"
#include "app/velm_application.h"
#include "shared/seams.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>

using namespace velm;

int main(int argc, char **argv)
{
    VelmApplication::catchTerminationSignals();
    VelmApplication app(argc, argv);

    // The program's own wait, counted.
    qint64 waitedNs = 0;
    globalf::SetWaitFunction([&waitedNs](int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        QThread::msleep(static_cast<unsigned long>(milliseconds));
        waitedNs += clock.nsecsElapsed();
    });

    QElapsedTimer closing;
    ProgramHooks hooks;
    hooks.running = [&closing] {
        velm::AtFirstIdle([&closing](double) {
            // Queued, so that the start-up time is told before the close runs its own loops.
            QTimer::singleShot(0, [&closing] {
                closing.start();
                forms().main->close();
            });
        });
    };
    const int result = RunProgram(app, hooks);
    std::printf("close-ms %.1f wait-ms %.1f\n", closing.isValid() ? closing.nsecsElapsed() / 1e6 : -1.0, waitedNs / 1e6);
    return result;
}
