#include "app/main_form.h"

#include "app/forms.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QTimer>

TMain_Form::TMain_Form(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("TMain_Form"));
    setWindowTitle(QStringLiteral("VELM 2.0 [Basisversion Einzelschuß]"));
    globalf::RegisterMainWindow(this);
}

TMain_Form::~TMain_Form()
{
    if (globalf::MainWindow() == this)
        globalf::RegisterMainWindow(nullptr);
}

void TMain_Form::FormCreate()
{
    try {
        globalf::LoadSettings();
        globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden MF"));
        velm_d::TData &data = *velm_d::TData::instance();
        data.PrepareAlias();
        data.OpenTables();
        if (globalv::ReorgEnabled)
            data.ReorganiseTables();
        globalv::CaptionPinned = false;
        globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden MF"));
        globalv::HelpVisible = false;
        m_creationSucceeded = true;
    } catch (const std::exception &error) {
        globalf::ReportException(error);
    }
}

void TMain_Form::FormActivate()
{
    // Once, at the first showing: repeating these steps each time a modal window closes
    // would drop a connection the user just made and ask the configuration question again
    // and again.
    if (m_activated)
        return;
    m_activated = true;
    if (globalv::StartOffline)
        globalv::OfflineMode = true;
    else
        goOnline();
    if (globalv::SensorZero == -1
        && globalf::AskYesNo(QStringLiteral(
            "Das VELM wurde noch nicht vollständig\r\nkonfiguriert. Bevor nicht alle Einstellungen vorgenommen\r\n"
            "worden sind, kann es zu fehlerhaften Meßergebnissen\r\nkommen.\r\n\r\nKonfiguration jetzt starten ?")))
        Einstellungen1Click();
}

void TMain_Form::FormClose()
{
    if (m_closed)
        return;
    m_closed = true;
    const QString backupDirectory = QDir(globalf::ProgramDirectory()).filePath(QStringLiteral("Backup"));
    velm_d::TData *data = velm_d::TData::instance();
    if (data)
        data->CloseSession();
    if (data && globalv::BackupEnabled && globalf::CheckBackupDirectory(backupDirectory)) {
        try {
            data->BackupTables(backupDirectory);
        } catch (const std::exception &error) {
            globalf::ReportException(error);
        }
    }
    globalf::WriteLog(QStringLiteral("Ausführen : Programm beenden"));
    globalf::WriteLog(QString());
}

void TMain_Form::goOnline()
{
    // Filled in with the device link.
}

void TMain_Form::showHelpPage(const QString &fileName)
{
    Q_UNUSED(fileName);
}

void TMain_Form::showActiveShooter()
{
}

void TMain_Form::Beenden1Click()
{
    if (globalf::AskYesNo(QStringLiteral("\r\nProgramm wirklich beenden ?")))
        close();
}

void TMain_Form::Einstellungen1Click()
{
    globalv::ActivityText = QStringLiteral("Programmkonfiguration");
    if (forms().config)
        globalf::ExecModal(*forms().config);
}

void TMain_Form::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_activated)
        QTimer::singleShot(0, this, &TMain_Form::FormActivate);
}

void TMain_Form::closeEvent(QCloseEvent *event)
{
    FormClose();
    event->accept();
}
