#include "exercises/zf_form.h"

#include "data/rescue_file.h"
#include "data/velm_d.h"
#include "shared/fast_timer.h"
#include "exercises/zf_params.h"
#include "shared/accessible_value.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kFinish = QStringLiteral("&Fertig");
const QString kAbort = QStringLiteral("&Abbruch");

QPixmap lampPixmap(const QColor &colour, bool lit)
{
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(lit ? colour : colour.darker(350));
    p.drawEllipse(QRectF(2, 2, 24, 24));
    return pixmap;
}

QFont largeFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(19);
    return f;
}

QString oneDecimal(double value)
{
    return QLocale().toString(value, 'f', 1);
}

} // namespace

// ---- Bar ------------------------------------------------------------------------------------

TZFBar::TZFBar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(100, 250);
    setAccessibleName(QStringLiteral("Kraftanzeige"));
}

void TZFBar::setScale(double barScale)
{
    m_scale = barScale;
    update();
}

int TZFBar::redTop() const
{
    return qBound(0, zf::BarTop(height(), m_scale, m_level), height());
}

void TZFBar::setLevel(int level)
{
    if (level == m_level)
        return;
    // Only the band between the old and the new top changes.
    const int oldTop = redTop();
    m_level = level;
    const int newTop = redTop();
    if (oldTop != newTop)
        update(0, qMin(oldTop, newTop), width(), qAbs(oldTop - newTop) + 1);
}

void TZFBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = redTop();
    p.fillRect(0, 0, width(), top, Qt::white);
    p.fillRect(0, top, width(), height() - top, Qt::red);
}

// ---- Window ---------------------------------------------------------------------------------

TZF_Form::TZF_Form(device::SampleSource *source, QWidget *parent)
    : PositionedDialog(QStringLiteral("ZFF"), {150, 100}, parent)
    , m_engine(m_zf)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden ZFF"));
    setObjectName(QStringLiteral("ZF_Form"));
    setWindowTitle(QStringLiteral("ZF Messung"));
    setModal(true);
    resize(720, 430);

    for (bool lit : {false, true})
        for (const QColor &c : {QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green)})
            Light_Imagelist.push_back(lampPixmap(c, lit));

    // Left column: value and bar.
    auto *valueBox = new QGroupBox(QStringLiteral("Meßwert"), this);
    auto *valueCaption = new QLabel(QStringLiteral("Aktueller Meßwert"), valueBox);
    valueCaption->setFont(largeFont(font()));
    Messwert_Label = new QLabel(QStringLiteral("0"), valueBox);
    Messwert_Label->setFont(largeFont(font()));
    velm::SetValueCaption(Messwert_Label, QStringLiteral("Aktueller Meßwert"));
    auto *valueLayout = new QVBoxLayout(valueBox);
    valueLayout->addWidget(valueCaption);
    valueLayout->addWidget(Messwert_Label, 0, Qt::AlignRight);

    Anzeige_GroupBox = new QGroupBox(QStringLiteral("Anzeige"), this);
    MaxLabel = new QLabel(QStringLiteral("Sollwert 100"), Anzeige_GroupBox);
    MaxLabel->setWordWrap(true); // "Sollmarke 1000 g" beside the bar
    Min_Label = new QLabel(QStringLiteral("0"), Anzeige_GroupBox);
    auto *Shape1 = new QFrame(Anzeige_GroupBox);
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setFixedSize(102, 252);
    MW_Paintbox = new TZFBar(Shape1);
    MW_Paintbox->move(1, 1);
    auto *scaleLayout = new QVBoxLayout;
    scaleLayout->addWidget(MaxLabel);
    scaleLayout->addStretch();
    scaleLayout->addWidget(Min_Label);
    auto *barLayout = new QHBoxLayout(Anzeige_GroupBox);
    barLayout->addLayout(scaleLayout);
    barLayout->addWidget(Shape1);

    auto *left = new QVBoxLayout;
    left->addWidget(valueBox);
    left->addWidget(Anzeige_GroupBox);
    left->addStretch();
    auto *leftWidget = new QWidget(this);
    leftWidget->setLayout(left);
    leftWidget->setFixedWidth(215);

    // Right: results.
    auto *resultBox = new QGroupBox(QStringLiteral("Auswertung"), this);
    Erg_ListView = new QTreeWidget(resultBox);
    Erg_ListView->setRootIsDecorated(false);
    Erg_ListView->setSortingEnabled(false);
    Erg_ListView->setAccessibleName(QStringLiteral("Auswertung"));
    Erg_ListView->setHeaderLabels({QStringLiteral("Messung Nr."), QStringLiteral("Ergebnis"),
                                   QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
                                   QStringLiteral("Abweichung in %")});
    const int widths[] = {80, 80, 100, 80, 100};
    for (int i = 0; i < 5; ++i) {
        Erg_ListView->setColumnWidth(i, widths[i]);
        Erg_ListView->headerItem()->setTextAlignment(i, i == 0 ? Qt::AlignLeft : Qt::AlignHCenter);
    }
    auto *countCaption = new QLabel(QStringLiteral("Messungen"), resultBox);
    AnzMess_Label = new QLabel(QStringLiteral("0"), resultBox);
    countCaption->setBuddy(AnzMess_Label);
    velm::SetValueCaption(AnzMess_Label, QStringLiteral("Messungen"));
    auto *diffCaption = new QLabel(QStringLiteral("Abweichung in %"), resultBox);
    Diff_Label = new QLabel(QStringLiteral("0"), resultBox);
    diffCaption->setBuddy(Diff_Label);
    velm::SetValueCaption(Diff_Label, QStringLiteral("Abweichung in %"));
    auto *tfCaption = new QLabel(QStringLiteral("gültig / ungültig"), resultBox);
    AnzTF_Label = new QLabel(QStringLiteral("0 / 0"), resultBox);
    tfCaption->hide();
    AnzTF_Label->hide();
    auto *summary = new QGridLayout;
    summary->addWidget(countCaption, 0, 0);
    summary->addWidget(AnzMess_Label, 0, 1);
    summary->addWidget(diffCaption, 1, 0);
    summary->addWidget(Diff_Label, 1, 1);
    summary->addWidget(tfCaption, 2, 0);
    summary->addWidget(AnzTF_Label, 2, 1);
    summary->setColumnStretch(2, 1);
    auto *resultLayout = new QVBoxLayout(resultBox);
    resultLayout->addWidget(Erg_ListView);
    resultLayout->addLayout(summary);

    // Bottom bar: lamps, status, buttons.
    auto *bottom = new QFrame(this);
    bottom->setAutoFillBackground(true);
    QPalette pal = bottom->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Inactive, QPalette::Highlight));
    bottom->setPalette(pal);
    Red_Image = new QLabel(bottom);
    Yellow_Image = new QLabel(bottom);
    Green_image = new QLabel(bottom);
    Red_Image->setAccessibleName(QStringLiteral("rote Lampe"));
    Yellow_Image->setAccessibleName(QStringLiteral("gelbe Lampe"));
    Green_image->setAccessibleName(QStringLiteral("grüne Lampe"));
    StatusInfo_Label = new QLabel(bottom);
    StatusInfo_Label->setFont(largeFont(font()));
    StatusInfo_Label->setStyleSheet(QStringLiteral("color: white"));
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

    auto *top = new QHBoxLayout;
    top->addWidget(leftWidget);
    top->addWidget(resultBox, 1);
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->addLayout(top, 1);
    main->addWidget(bottom);

    Messtimer = new TFastTimer(this);
    Messtimer->setInterval(5);
    Messtimer->setResolution(1);
    // An attempt is 400 steps of 5 ms of real time, also when a tick arrives late.
    Messtimer->setCatchUp(true);
    Messtimer->setOnTimer([this](TFastTimer *) { MesstimerTimer(); });

    connect(OK_Button, &QPushButton::clicked, this, &TZF_Form::OK_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &TZF_Form::Cancel_ButtonClick);

    using exercises::AttemptEngine;
    m_engine.setSource(source);
    connect(&m_engine, &AttemptEngine::phaseChanged, this, [this](exercises::Phase phase) { phaseChanged(phase); });
    connect(&m_engine, &AttemptEngine::lampChanged, this, &TZF_Form::SetTrafficLight);
    connect(&m_engine, &AttemptEngine::statusChanged, StatusInfo_Label, &QLabel::setText);
    connect(&m_engine, &AttemptEngine::seriesStarted, this, &TZF_Form::seriesStarted);
    connect(&m_engine, &AttemptEngine::sampleTaken, this, &TZF_Form::sampleTaken);
    connect(&m_engine, &AttemptEngine::attemptJudged, this, &TZF_Form::attemptJudged);
    connect(&m_engine, &AttemptEngine::seriesEnded, this, &TZF_Form::seriesEnded);

    SetTrafficLight(exercises::Red);
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ZFF"));
}

TZF_Form::~TZF_Form()
{
    Messtimer->setEnabled(false);
    m_engine.disconnect(this);
}

QString TZF_Form::targetCaption() const
{
    return QStringLiteral("Sollmarke %1 g").arg(m_zf.currentTarget());
}

// ---- Showing and closing ----------------------------------------------------------------------

void TZF_Form::FormActivate()
{
    m_closing = false;
    Messtimer->setEnabled(false);
    OK_Button->setFocus();
    Anzeige_GroupBox->setVisible(!globalv::BlindMode);
    if (globalv::RepeatMode) {
        int p1 = 0, p2 = 0, p3 = 0;
        globalf::FetchExerciseSetup(p1, p2, p3);
        zfparams::ZFTargetChoice = p1;
        zfparams::ZFSeriesLength = p2;
    } else {
        globalf::StoreExerciseSetup(globalv::BlindMode ? 2 : 1, zfparams::ZFTargetChoice, zfparams::ZFSeriesLength, 0);
    }
    // A finished complete series leaves -1 behind; shown again without a new setup it
    // starts the complete series afresh.
    const int choice = zfparams::ZFTargetChoice < 0 ? 0 : zfparams::ZFTargetChoice;
    m_zf.reset(choice, zfparams::ZFSeriesLength);
    const velm::Settings &settings = velm::settings();
    m_engine.reset(settings.general().pauseSeconds(), settings.sensor().zero(), settings.sensor().factor());

    MaxLabel->setText(targetCaption());
    Messwert_Label->setText(QStringLiteral("0"));
    AnzMess_Label->setText(QStringLiteral("0"));
    Diff_Label->setText(QStringLiteral("0"));
    AnzTF_Label->setText(QStringLiteral("0 / 0"));
    Erg_ListView->clear();
    OK_Button->setText(QStringLiteral("&Start"));
    MW_Paintbox->setLevel(0);
    phaseChanged(m_engine.phase());
}

void TZF_Form::closeEvent(QCloseEvent *event)
{
    // The close box ends the window through the button's path (stop sampling, store, count).
    if (isVisible() && !m_closing) {
        event->ignore();
        Cancel_ButtonClick();
        return;
    }
    QDialog::closeEvent(event);
}

void TZF_Form::reject()
{
    if (m_closing) {
        QDialog::reject();
        return;
    }
    Cancel_ButtonClick();
}

// ---- Start --------------------------------------------------------------------------------

void TZF_Form::OK_ButtonClick()
{
    if (m_engine.phase() != exercises::Phase::Ready)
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
        Messtimer->setEnabled(true);
    } catch (...) {
        m_engine.stop(); // back to Ready: the user may try again
        throw;
    }
}

void TZF_Form::seriesStarted()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Run] ZF Messung"));
    PrepareSeries();
}

void TZF_Form::PrepareSeries()
{
    MW_Paintbox->setScale(zf::BarScaleFor(MW_Paintbox->height(), velm::settings().sensor().factor(), m_zf.currentTarget()));
    MW_Paintbox->setLevel(0);
    MaxLabel->setText(targetCaption());
}

void TZF_Form::SetTrafficLight(int lamp)
{
    QLabel *lamps[] = {Red_Image, Yellow_Image, Green_image};
    m_litLamp = lamp;
    for (int i = 0; i < 3; ++i) {
        lamps[i]->setPixmap(Light_Imagelist.value(i == lamp ? 3 + i : i));
        lamps[i]->setAccessibleDescription(i == lamp ? QStringLiteral("an") : QStringLiteral("aus"));
    }
    update();
}

// ---- What the engine reports ------------------------------------------------------------------

void TZF_Form::MesstimerTimer()
{
    m_engine.tick();
}

bool TZF_Form::resultsToStore() const
{
    switch (m_engine.phase()) {
    case exercises::Phase::Done:
        return true;
    case exercises::Phase::DeviceLost:
        return !m_zf.attempts().isEmpty();
    default:
        return false;
    }
}

void TZF_Form::phaseChanged(exercises::Phase phase)
{
    if (!m_engine.running())
        Messtimer->setEnabled(false);
    OK_Button->setEnabled(phase == exercises::Phase::Ready);
    Cancel_Button->setText(resultsToStore() ? kFinish : kAbort);
    switch (phase) {
    case exercises::Phase::StartDelay:
        globalv::ActivityText = QStringLiteral("Meßwerterfassung");
        break;
    case exercises::Phase::Done:
        if (m_zf.targetChoice() == -1)
            zfparams::ZFTargetChoice = -1;
        break;
    case exercises::Phase::DeviceLost:
        deviceLost();
        break;
    default:
        break;
    }
}

void TZF_Form::sampleTaken(const exercises::Sample &sample)
{
    if (sample.index % 2 == 0)
        Messwert_Label->setText(QString::number(sample.grams));
    // The bar of an attempt starts from the bottom.
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(sample.index == 1 ? 0 : sample.level);
}

void TZF_Form::attemptJudged()
{
    const zf::Attempt &a = m_zf.attempts().last();
    auto *item = new QTreeWidgetItem(Erg_ListView);
    item->setText(0, QString::number(a.rowNumber));
    item->setText(1, a.valid ? QStringLiteral("gültig") : QStringLiteral("ungültig"));
    item->setText(2, oneDecimal(a.mean));
    item->setText(3, QString::number(a.target));
    item->setText(4, oneDecimal(a.deviation));
    for (int i = 1; i < 5; ++i)
        item->setTextAlignment(i, Qt::AlignHCenter);
    Erg_ListView->scrollToItem(item);
    globalf::PlayWaveResource(a.valid ? QStringLiteral("Treffer") : QStringLiteral("Fehler"));
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0);
}

void TZF_Form::seriesEnded()
{
    ShowSeriesSummary();
}

void TZF_Form::deviceLost()
{
    ShowSeriesSummary();
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0); // the last level shown is not the force any more
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] ZF Messung"));
    globalf::ShowError(QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät."));
}

void TZF_Form::ShowSeriesSummary()
{
    const zf::Summary s = zf::Summarise(m_zf.attempts());
    AnzMess_Label->setText(QString::number(s.rows));
    AnzTF_Label->setText(QStringLiteral("%1 / %2").arg(s.valid).arg(s.invalid));
    Diff_Label->setText(oneDecimal(s.meanDeviation));
}

// ---- Closing ------------------------------------------------------------------------------

void TZF_Form::Cancel_ButtonClick()
{
    if (m_closing)
        return;
    const bool unattended = globalf::UnattendedClose();
    // Decided by what the user saw: the run goes on behind the question, and a series that
    // comes to its end meanwhile is still dropped when the user confirms.
    const bool store = resultsToStore();
    if (!store && !m_zf.attempts().isEmpty() && !unattended
        && !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche "
                                             "werden nicht gespeichert.\r\n\r\nMessung wirklich abbrechen ?")))
        return; // the series goes on
    if (m_closing)
        return; // closed while the question was open
    m_closing = true;
    Messtimer->setEnabled(false);
    m_engine.stop();
    OK_Button->setEnabled(true);
    if (store)
        storeRows();
    else if (unattended && !m_zf.attempts().isEmpty())
        // Nobody chose to drop them: an unfinished series is kept beside the tables.
        rescueRows(QStringLiteral("Programm von außen beendet, Meßreihe nicht abgeschlossen"));
    countTrainingRound();
    done(QDialog::Accepted);
}

namespace {

QVector<velm_d::ZfRow> rowsOf(const QVector<zf::Attempt> &attempts, const QDateTime &now)
{
    QVector<velm_d::ZfRow> rows;
    for (const zf::Attempt &a : attempts) {
        velm_d::ZfRow r;
        r.ergebnis = a.valid;
        r.mittelwert = a.mean;
        r.zfAzg = a.target;
        r.zfMin = a.deviation;
        r.zfb = globalv::BlindMode;
        r.datum = now.date();
        r.zeit = QTime(now.time().hour(), now.time().minute(), now.time().second());
        rows.push_back(r);
    }
    return rows;
}

} // namespace

void TZF_Form::storeRows()
{
    if (m_zf.attempts().isEmpty())
        return;
    const QVector<velm_d::ZfRow> rows = rowsOf(m_zf.attempts(), QDateTime::currentDateTime());
    velm_d::Shooter shooter;
    shooter.nummer = globalv::ActiveShooterNumber;
    shooter.name = globalv::ActiveShooterName;
    shooter.vorname = globalv::ActiveShooterFirstName;

    // A series that could not be written (a locked or full disk, say) is offered again; what
    // is still not written then goes to a rescue file: the attempts cannot be repeated as they were.
    for (;;) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz speichern (ZF_Table)"));
        QString why;
        try {
            velm_d::TData *data = velm_d::TData::instance();
            if (!data)
                throw velm::Error(QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\nDie Datenbanken sind nicht geöffnet."));
            // The whole series in one transaction: all rows or none.
            data->AppendZfRows(shooter, rows);
            return;
        } catch (const velm::Error &e) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern (ZF_Table)"));
            why = e.text().trimmed();
            globalf::ShowError(e.text());
        }
        // Nobody can answer "try again" in an unattended close: one attempt, then the rescue file.
        if (globalf::UnattendedClose()
            || !globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?"))) {
            rescueRows(why);
            return;
        }
    }
}

void TZF_Form::rescueRows(const QString &why)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    const QStringList header = {QStringLiteral("Name"),          QStringLiteral("Vorname"),
                                QStringLiteral("Ergebnis"),      QStringLiteral("Mittelwert in g"),
                                QStringLiteral("Vorgabe in g"),  QStringLiteral("Abweichung in %"),
                                QStringLiteral("Blindserie"),    QStringLiteral("Datum"),
                                QStringLiteral("Zeit")};
    QVector<QStringList> cells;
    for (const velm_d::ZfRow &r : rowsOf(m_zf.attempts(), now))
        cells << QStringList{globalv::ActiveShooterName,
                             globalv::ActiveShooterFirstName,
                             r.ergebnis ? QStringLiteral("gültig") : QStringLiteral("ungültig"),
                             locale.toString(r.mittelwert, 'f', 1),
                             QString::number(r.zfAzg),
                             locale.toString(r.zfMin, 'f', 1),
                             r.zfb ? QStringLiteral("ja") : QStringLiteral("nein"),
                             r.datum.toString(Qt::ISODate),
                             r.zeit.toString(QStringLiteral("hh:mm:ss"))};
    velm_d::TData *data = velm_d::TData::instance();
    QString directory = data ? data->dataDirectory() : QString();
    QString path = velm_d::WriteRescueFile(directory, QStringLiteral("ZF"), now, header, cells);
    if (path.isEmpty()) // the data folder itself may be what failed
        path = velm_d::WriteRescueFile(globalf::StationDirectory(), QStringLiteral("ZF"), now, header, cells);
    const QString reason = why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(QString(why).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
    if (path.isEmpty()) {
        const QString line = QStringLiteral("Ausführen : [Fehler] ZF Meßreihe mit %1 Versuchen weder gespeichert noch in eine Datei geschrieben%2")
                                 .arg(cells.size()).arg(reason);
        globalf::WriteLog(line);
        qWarning("%s", qPrintable(line));
        globalf::ShowError(QStringLiteral("\r\nDie Meßreihe konnte weder gespeichert noch in eine Datei geschrieben werden."));
        return;
    }
    const QString native = QDir::toNativeSeparators(path);
    const QString line = QStringLiteral("Ausführen : [Sicherung] ZF Meßreihe mit %1 Versuchen nicht gespeichert%2, geschrieben in %3")
                             .arg(cells.size()).arg(reason, native);
    globalf::WriteLog(line);
    qWarning("%s", qPrintable(line));
    globalf::ShowInformation(QStringLiteral("\r\nDie Meßreihe wurde nicht in der Datenbank gespeichert.\r\n"
                                                "Sie steht in der Datei\r\n%1").arg(native));
}

void TZF_Form::countTrainingRound()
{
    ++globalv::ActiveShooterRounds;
    velm_d::TData *data = velm_d::TData::instance();
    if (globalv::ShooterActive && globalv::ActiveShooterNumber > 0 && data && data->isOpen()) {
        // Kept with the shooter, so the next selection and the edit dialog see it.
        try {
            data->PersTable().setTrainingRounds(globalv::ActiveShooterNumber, globalv::ActiveShooterRounds);
        } catch (const velm::Error &e) {
            globalf::ShowError(e.text());
        }
    }
    if (globalf::MainWindowPort *main = globalf::MainWindow())
        main->showActiveShooter();
}
