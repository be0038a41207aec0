#include "app/forms.h"
#include "app/main_form.h"
#include "app/splash_form.h"
#include "app/velm_application.h"
#include "app/version.h"
#include "data/velm_d.h"
#include "shared/seams.h"

#include <memory>

int main(int argc, char **argv)
{
    VelmApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("VELM Basis"));
    app.setOrganizationName(QStringLiteral("Brelt"));
    app.setApplicationDisplayName(velm::ApplicationTitle());
    app.setApplicationVersion(velm::ProgramVersionText());

    auto splash = std::make_unique<TSplash_Form>();
    splash->show();
    splash->repaint();
    QCoreApplication::processEvents();
    globalf::SetSplashStatusHandler([s = splash.get()](const QString &text) { s->setStatus(text); });

    Forms &f = forms();
    try {
        f.data = new velm_d::TData(&app);
    } catch (const std::exception &error) {
        globalf::ReportException(error);
        return 1;
    }
    auto mainWindow = std::make_unique<TMain_Form>();
    f.main = mainWindow.get();
    mainWindow->FormCreate();
    CreateSecondaryForms();

    globalf::SetSplashStatusHandler({});
    splash->hide();
    splash.reset();

    app.closeMainWindowOnTerminationSignals(mainWindow.get());
    mainWindow->showMaximized();
    const int result = app.exec();
    mainWindow->FormClose(); // ran already when the window closed; no second backup
    return result;
}
