#include "exercises/exercise_window.h"

#include "data/rescue_file.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/log_categories.h"
#include "shared/readable_colour.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/station_files.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/text_colours.h"

#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

namespace velm {

namespace exercises {

namespace {

const QString kFinish = QStringLiteral("&Fertig");
const QString kAbort = QStringLiteral("&Abbruch");

QPixmap lampPixmap(const QColor &colour, bool lit, const QColor &outline)
{
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(outline, 1));
    p.setBrush(lit ? colour : colour.darker(350));
    p.drawEllipse(QRectF(2, 2, 24, 24));
    return pixmap;
}

} // namespace

ExerciseWindow::ExerciseWindow(AttemptRules &rules, device::SampleSource *source, ExerciseWindowNames names, QWidget *parent)
    : PositionedDialog(names.code, names.designedPosition, parent), m_names(std::move(names)), m_engine(rules)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden ") + m_names.code);
    setModal(true);

    auto *bottom = new QFrame(this);
    bottom->setAutoFillBackground(true);
    QPalette pal = bottom->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Inactive, QPalette::Highlight));
    bottom->setPalette(pal);
    // A dark lamp on a dark bar must still show where it is.
    const QColor outline = ReadableOn(Qt::black, pal.color(QPalette::Window), 3.0);
    for (bool lit : {false, true})
        for (const QColor &c : {QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green)})
            Light_Imagelist.push_back(lampPixmap(c, lit, outline));
    Red_Image = new QLabel(bottom);
    Yellow_Image = new QLabel(bottom);
    Green_image = new QLabel(bottom);
    Red_Image->setAccessibleName(QStringLiteral("rote Lampe"));
    Yellow_Image->setAccessibleName(QStringLiteral("gelbe Lampe"));
    Green_image->setAccessibleName(QStringLiteral("grüne Lampe"));
    StatusInfo_Label = new QLabel(bottom);
    StatusInfo_Label->setFont(largeFont(font()));
    SetReadableTextColour(StatusInfo_Label, Qt::white);
    velm::SetValueCaption(StatusInfo_Label, QStringLiteral("Status"));
    OK_Button = new QPushButton(QStringLiteral("&Start"), bottom);
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Meßwertaufnahme beginnen"));
    Cancel_Button = new QPushButton(kAbort, bottom);
    Cancel_Button->setStatusTip(QStringLiteral("Meßwertaufnahme abbrechen"));
    Cancel_Button->setAutoDefault(false);
    auto *bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->addWidget(Red_Image);
    bottomLayout->addWidget(Yellow_Image);
    bottomLayout->addWidget(Green_image);
    bottomLayout->addWidget(StatusInfo_Label, 1);
    bottomLayout->addWidget(OK_Button);
    bottomLayout->addWidget(Cancel_Button);
    m_bottomBar = bottom;

    m_timer = new TFastTimer(this);
    m_timer->setInterval(AttemptEngine::kTickMs);
    m_timer->setResolution(1);
    // An attempt is its number of 5 ms steps of real time, also when a tick arrives late.
    m_timer->setCatchUp(true);
    m_timer->setOnTimer([this](TFastTimer *timer) { m_engine.tick(double(timer->stepLateNs()) / 1e6); });

    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &ExerciseWindow::OK_ButtonClick));
    connect(Cancel_Button, &QPushButton::clicked, this, globalf::guarded(this, &ExerciseWindow::Cancel_ButtonClick));

    m_engine.setSource(source);
    // Before the window's own handlers, so the log names the run before anything of it.
    connect(&m_engine, &AttemptEngine::seriesStarted, this,
            globalf::guarded([this] { globalf::WriteLog(QStringLiteral("Ausführen : [Run] ") + m_names.runName); }));
    connect(&m_engine, &AttemptEngine::phaseChanged, this, globalf::guarded([this](Phase phase) { onPhaseChanged(phase); }));
    connect(&m_engine, &AttemptEngine::lampChanged, this, globalf::guarded(this, &ExerciseWindow::SetTrafficLight));
    connect(&m_engine, &AttemptEngine::statusChanged, StatusInfo_Label, &QLabel::setText);
    connect(&m_engine, &AttemptEngine::attemptDropped, this, globalf::guarded([this](int, const QString &text) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] ") + m_names.runName + QStringLiteral(" : ") + text);
    }));
    // A stream that starts after a long countdown must not make up the steps it was not running.
    connect(&m_engine, &AttemptEngine::streamStarted, m_timer, globalf::guarded(m_timer, &TFastTimer::restartSchedule));

    SetTrafficLight(Red);
}

ExerciseWindow::~ExerciseWindow()
{
    m_timer->setEnabled(false);
    m_engine.disconnect(this);
}

void ExerciseWindow::finishCreation()
{
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ") + m_names.code);
}

QFont ExerciseWindow::largeFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(19);
    return f;
}

RescueTable RescueTable::ofActiveShooter(const QStringList &columns)
{
    RescueTable table;
    table.header << QStringLiteral("Name") << QStringLiteral("Vorname") << columns << QStringLiteral("Datum")
                 << QStringLiteral("Zeit");
    return table;
}

void RescueTable::addRow(const QStringList &values, const QDate &datum, const QTime &zeit)
{
    rows << (QStringList{globalv::ActiveShooterName, globalv::ActiveShooterFirstName}
             << values << datum.toString(Qt::ISODate) << zeit.toString(QStringLiteral("hh:mm:ss")));
}

void ExerciseWindow::handOverSetup(int kind, int &p1, int &p2, int &p3)
{
    if (globalv::RepeatMode)
        globalf::FetchExerciseSetup(p1, p2, p3);
    else
        globalf::StoreExerciseSetup(kind, p1, p2, p3);
}

QString ExerciseWindow::oneDecimal(double value)
{
    return QLocale().toString(value, 'f', 1);
}

void ExerciseWindow::SetTrafficLight(int lamp)
{
    QLabel *lamps[] = {Red_Image, Yellow_Image, Green_image};
    m_litLamp = lamp;
    for (int i = 0; i < 3; ++i) {
        lamps[i]->setPixmap(Light_Imagelist.value(i == lamp ? 3 + i : i));
        lamps[i]->setAccessibleDescription(i == lamp ? QStringLiteral("an") : QStringLiteral("aus"));
    }
    update();
}

// ---- Showing and closing ----------------------------------------------------------------------

void ExerciseWindow::showEvent(QShowEvent *event)
{
    // Once per showing, before the derived window's FormActivate, not again when a box opened
    // from the window closes.
    if (!event->spontaneous()) {
        m_closing = false;
        m_timer->setEnabled(false);
        OK_Button->setFocus();
    }
    PositionedDialog::showEvent(event);
}

void ExerciseWindow::resetRun()
{
    const velm::Settings &settings = velm::settings();
    m_engine.reset(settings.general().pauseSeconds(), settings.sensor().zero(), settings.sensor().factor());
    OK_Button->setText(QStringLiteral("&Start"));
    onPhaseChanged(m_engine.phase());
}

void ExerciseWindow::closeEvent(QCloseEvent *event)
{
    // The close box ends the window through the button's path (stop sampling, store, count).
    if (isVisible() && !m_closing) {
        event->ignore();
        Cancel_ButtonClick();
        return;
    }
    QDialog::closeEvent(event);
}

void ExerciseWindow::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    Cancel_ButtonClick();
}

// ---- Start --------------------------------------------------------------------------------

void ExerciseWindow::OK_ButtonClick()
{
    if (m_engine.phase() != Phase::Ready)
        return;
    if (globalv::OfflineMode) {
        if (globalf::MainWindowPort *main = globalf::MainWindow())
            main->goOnline();
        if (globalv::OfflineMode)
            return;
    }
    globalv::ActivityText = QStringLiteral("Meßwerterfassung");
    m_engine.start(); // "Meßbeginn...", red lamp, the countdown runs on the timer's ticks
    globalf::ProcessPendingEvents();
    if (!m_engine.running())
        return; // closed meanwhile
    try {
        m_timer->setEnabled(true);
    } catch (...) {
        m_engine.stop(); // back to Ready: the user may try again
        throw;
    }
}

// ---- What the engine reports ------------------------------------------------------------------

bool ExerciseWindow::resultsToStore() const
{
    switch (m_engine.phase()) {
    case Phase::Done: return true;
    case Phase::DeviceLost: return hasJudgedAttempts();
    default: return false;
    }
}

void ExerciseWindow::onPhaseChanged(Phase phase)
{
    if (!m_engine.running())
        m_timer->setEnabled(false);
    OK_Button->setEnabled(phase == Phase::Ready);
    Cancel_Button->setText(resultsToStore() ? kFinish : kAbort);
    if (phase == Phase::StartDelay)
        globalv::ActivityText = QStringLiteral("Meßwerterfassung");
    phaseEntered(phase);
    if (phase == Phase::DeviceLost) {
        deviceLost();
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] ") + m_names.runName);
        globalf::ShowError(
            QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät."));
    }
}

// ---- Closing ------------------------------------------------------------------------------

void ExerciseWindow::Cancel_ButtonClick()
{
    if (m_closing)
        return;
    const bool unattended = globalf::UnattendedClose();
    // Decided by what the user saw: the run goes on behind the question, and a series that
    // comes to its end meanwhile is still dropped when the user confirms.
    const bool store = resultsToStore();
    if (!store && hasJudgedAttempts() && !unattended
        && !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche "
                                             "werden nicht gespeichert.\r\n\r\nMessung wirklich abbrechen ?")))
        return; // the series goes on
    if (m_closing)
        return; // closed while the question was open
    m_closing = true;
    m_timer->setEnabled(false);
    m_engine.stop();
    OK_Button->setEnabled(true);
    if (store && !unattended) {
        finishRun();
    } else {
        if (store)
            storeRows();
        else if (unattended && hasJudgedAttempts())
            // Nobody chose to drop them: an unfinished series is kept beside the tables.
            rescueRows(QStringLiteral("Programm von außen beendet, Meßreihe nicht abgeschlossen"));
        if (store || abortCountsRound())
            countTrainingRound();
    }
    done(QDialog::Accepted);
}

void ExerciseWindow::finishRun()
{
    storeRows();
    countTrainingRound();
}

bool ExerciseWindow::storeRows(bool rescueWhenDeclined)
{
    if (!hasJudgedAttempts())
        return false;
    const QDateTime now = QDateTime::currentDateTime();
    velm_d::Shooter shooter;
    shooter.nummer = globalv::ActiveShooterNumber;
    shooter.name = globalv::ActiveShooterName;
    shooter.vorname = globalv::ActiveShooterFirstName;

    // A series that could not be written (a locked or full disk, say) is offered again; what
    // is still not written then goes to a rescue file: the attempts cannot be repeated as they were.
    for (;;) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz speichern (%1)").arg(m_names.tableName));
        QString why;
        try {
            velm_d::TData *data = velm_d::TData::instance();
            if (!data)
                throw velm::Error(
                    QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\nDie Datenbanken sind nicht geöffnet."));
            appendRows(*data, shooter, now);
            return true;
        } catch (const velm::Error &e) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern (%1)").arg(m_names.tableName));
            why = e.text().trimmed();
            globalf::ShowError(e.text());
        }
        // Nobody can answer "try again" in an unattended close: one attempt, then the rescue file.
        const bool unattended = globalf::UnattendedClose();
        if (unattended
            || !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?"))) {
            if (unattended || rescueWhenDeclined)
                rescueRows(why);
            return false;
        }
    }
}

void ExerciseWindow::rescueRows(const QString &why)
{
    const QDateTime now = QDateTime::currentDateTime();
    const RescueTable table = rescueTable(now);
    velm_d::TData *data = velm_d::TData::instance();
    // The data folder itself may be what failed (a full disk): then the station's folder,
    // then the user's home, whichever first holds the whole file.
    const velm_d::RescueOutcome rescued = velm_d::WriteRescueFileSomewhere({data ? data->dataDirectory() : QString(),
                                                                            globalf::StationDirectory(),
                                                                            globalf::ProgramDirectory(), QDir::homePath()},
                                                                           m_names.shortName, now, table.header, table.rows);
    const QString path = rescued.path;
    const QString reason = why.isEmpty() ? QString()
                                         : QStringLiteral(" (%1)").arg(QString(why).replace(QStringLiteral("\r\n"),
                                                                                            QStringLiteral(" ")));
    if (path.isEmpty()) {
        const QString line =
            QStringLiteral(
                "Ausführen : [Fehler] %1 Meßreihe mit %2 Versuchen weder gespeichert noch in eine Datei geschrieben%3; %4")
                .arg(m_names.shortName)
                .arg(table.rows.size())
                .arg(reason, rescued.failed.join(QStringLiteral("; ")));
        globalf::WriteLog(line);
        qCWarning(velm::lcStorage).noquote() << line;
        globalf::ShowError(
            QStringLiteral("\r\nDie Meßreihe konnte weder gespeichert noch in eine Datei geschrieben werden."));
        return;
    }
    const QString native = QDir::toNativeSeparators(path);
    const QString line = QStringLiteral(
                             "Ausführen : [Sicherung] %1 Meßreihe mit %2 Versuchen nicht gespeichert%3, geschrieben in %4")
                             .arg(m_names.shortName)
                             .arg(table.rows.size())
                             .arg(reason, native);
    globalf::WriteLog(line);
    qCWarning(velm::lcStorage).noquote() << line;
    globalf::ShowInformation(
        QStringLiteral("\r\nDie Meßreihe wurde nicht in der Datenbank gespeichert.\r\nSie steht in der Datei\r\n%1")
            .arg(native));
}

void ExerciseWindow::countTrainingRound()
{
    ++globalv::ActiveShooterRounds;
    velm_d::TData *data = velm_d::TData::instance();
    // A club session whose connection broke still counts: on the station, marked for the club.
    if (globalv::ShooterActive && globalv::ActiveShooterNumber > 0 && data && (data->isOpen() || data->onClubDatabase())) {
        // Kept with the shooter, so the next selection and the edit dialog see it. Counted on
        // the stored value: another station may train the same shooter at the same time, and
        // the club's count then includes its rounds too.
        try {
            if (const std::optional<int> stored = data->CountTrainingRound(
                    globalv::ActiveShooterNumber, globalv::ActiveShooterName, globalv::ActiveShooterFirstName))
                globalv::ActiveShooterRounds = *stored;
        } catch (const velm::Error &e) {
            globalf::ShowError(e.text());
        }
    }
    if (globalf::MainWindowPort *main = globalf::MainWindow())
        main->showActiveShooter();
}

} // namespace exercises

} // namespace velm
