// The program as main() runs it, with the in-process controller and a scripted user, for the
// shell tests of the unattended close (tests/app/unattended_close.sh).
//
//   station_driver zf-fertig       chooses a new shooter, runs a ZF single shot at 100 g through
//                                  the setup dialog and the ZF window, prints "FERTIG" once the
//                                  series waits for "&Fertig", and leaves it there
//   station_driver startup-signal  sends itself SIGTERM while the tables are being opened
//   station_driver demo-zf         the demo station (as "velm --demo"), a ZF single shot at
//                                  100 g stored with "&Fertig", then the program closed

#include "app/demo_station.h"
#include "app/forms.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/velm_application.h"
#include "data/velm_d.h"
#include "exercises/zf_form.h"
#include "exercises/zfsetup_form.h"
#include "shared/globalv.h"
#include "simulator/simulated_controller.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <cstdio>

using namespace velm;

namespace {

void chooseShooter()
{
    velm_d::TData *data = velm_d::TData::instance();
    velm_d::Shooter s;
    s.name = QStringLiteral("Meier");
    s.vorname = QStringLiteral("Anna");
    s.sportverein = QStringLiteral("SV Nord");
    s.geburtsdatum = QDate(1990, 1, 1);
    s.nummer = data->PersTable().append(s);
    data->PersTable().setCurrent(s.nummer);
    globalv::ShooterActive = true;
    velm_d::ActivateSelectedShooter();
}

// Answers whatever window is on top, as a user at the station would. With finish set, a
// finished series is stored with "&Fertig" and the program closed.
void actAsUser(QTimer *poll, bool finish = false)
{
    QWidget *top = QApplication::activeModalWidget();
    if (auto *setup = qobject_cast<TZFSetup_Form *>(top)) {
        setup->Gew_Buttons->button(1)->click(); // 100 Gramm
        setup->Anz_Buttons->button(0)->click(); // Einzelschuß
        setup->OK_Button->click();
    } else if (auto *zf = qobject_cast<TZF_Form *>(top)) {
        if (zf->engine().phase() == exercises::Phase::Ready)
            zf->OK_Button->click();
        if (zf->engine().phase() == exercises::Phase::Done) {
            std::printf("FERTIG\n");
            std::fflush(stdout);
            poll->stop();
            if (finish) {
                zf->Cancel_Button->click(); // "&Fertig" by now
                // The close asks nobody when the session ends.
                QTimer::singleShot(100, forms().main, [] { std::raise(SIGTERM); });
            }
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    VelmApplication::catchTerminationSignals();
    VelmApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto controller = sim::SimulatedController::install();
    controller->setModel(sim::Model::Rarivo98); // the model the settings name by default
    controller->setForceLevel(599);             // 100 g with the test settings

    ProgramHooks hooks;
    if (mode == QLatin1String("startup-signal")) {
        hooks.startupStatus = [](const QString &text) {
            if (text == QStringLiteral("Datenbanken öffnen..."))
                std::raise(SIGTERM);
        };
        hooks.running = [] {
            std::printf("RUNNING\n");
            std::fflush(stdout);
        };
    } else if (mode == QLatin1String("zf-fertig")) {
        hooks.running = [&app] {
            auto *poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, poll, [poll] { actAsUser(poll); });
            QTimer::singleShot(200, &app, [poll] {
                chooseShooter();
                poll->start(20);
                forms().main->mitVorgabe1Click();
            });
        };
    } else if (mode == QLatin1String("demo-zf")) {
        controller->setModel(sim::Model::Zoduda99); // as the demo's simulator
        controller->setForceLevel(400 + 6 * 100);   // the slider at 100 g
        velm::demo::Start(false, hooks);
        const auto activate = hooks.running;
        hooks.running = [&app, activate] {
            activate();
            auto *poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, poll, [poll] { actAsUser(poll, true); });
            QTimer::singleShot(200, &app, [poll] {
                poll->start(20);
                forms().main->mitVorgabe1Click();
            });
        };
    } else {
        std::fprintf(stderr, "usage: station_driver zf-fertig|startup-signal|demo-zf\n");
        return 2;
    }
    return RunProgram(app, hooks);
}
