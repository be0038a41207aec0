#include "app/program.h"

#include "app/forms.h"
#include "app/main_form.h"
#include "app/splash_form.h"
#include "app/startup_timing.h"
#include "app/velm_application.h"
#include "app/version.h"
#include "data/velm_d.h"
#include "device/controller_link.h"
#include "shared/seams.h"
#include "shared/station_locale.h"

#include <QIcon>

#include <memory>

// Resources of a static library are registered outside any namespace.
static void initAppIcon()
{
    Q_INIT_RESOURCE(app_icon);
}

namespace velm {

int RunProgram(VelmApplication &app, const ProgramHooks &hooks)
{
    velm::UseStationLocale();
    app.setApplicationName(QStringLiteral("VELM Basis"));
    app.setOrganizationName(QStringLiteral("Brelt"));
    app.setApplicationVersion(velm::ProgramVersionText());
    // Ties the windows to the installed desktop entry and its icon.
    app.setDesktopFileName(QStringLiteral("de.brelt.velm"));
    initAppIcon();
    app.setWindowIcon(QIcon::fromTheme(QStringLiteral("velm"), QIcon(QStringLiteral(":/icons/velm.png"))));

    auto splash = std::make_unique<TSplash_Form>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    globalf::SetSplashStatusHandler([s = splash.get(), &hooks](const QString &text) {
        s->setStatus(text);
        if (hooks.startupStatus)
            hooks.startupStatus(text);
    });

    Forms &f = forms();
    try {
        if (hooks.beforeData)
            hooks.beforeData();
        f.data = new velm_d::TData(&app);
    } catch (const std::exception &error) {
        globalf::ReportException(error);
        return 1;
    }
    // The one connection to the controller; every window that talks to it gets this one.
    device::ControllerLink link;
    auto mainWindow = std::make_unique<TMain_Form>(link);
    f.main = mainWindow.get();
    app.setMainWindow(mainWindow.get());
    mainWindow->FormCreate();
    // A signal during start-up ends it here, the tables closed and saved as at any close.
    const auto endedDuringStartup = [&] {
        if (!VelmApplication::terminationRequested())
            return false;
        globalf::SetSplashStatusHandler({});
        app.closeUnattended();
        mainWindow->FormClose();
        return true;
    };
    if (endedDuringStartup())
        return 0;
    CreateSecondaryForms(link);

    globalf::SetSplashStatusHandler({});
    splash->hide();
    splash.reset();
    if (endedDuringStartup())
        return 0;

    mainWindow->showMaximized();
    if (hooks.running)
        hooks.running();
    velm::ReportStartupTimeAtFirstIdle();
    // A signal that came before this point has been seen above or waits in the notifier.
    const int result = app.exec();
    mainWindow->FormClose(); // ran already when the window closed; no second backup
    return result;
}

} // namespace velm
