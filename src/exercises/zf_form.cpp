#include "exercises/zf_form.h"

#include "data/velm_d.h"
#include "shared/fast_timer.h"
#include "exercises/zf_params.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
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

TZF_Form::TZF_Form(QWidget *parent) : QDialog(parent)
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
    Messwert_Label->setAccessibleName(QStringLiteral("Aktueller Meßwert"));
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
    AnzMess_Label->setAccessibleName(QStringLiteral("Messungen"));
    auto *diffCaption = new QLabel(QStringLiteral("Abweichung in %"), resultBox);
    Diff_Label = new QLabel(QStringLiteral("0"), resultBox);
    diffCaption->setBuddy(Diff_Label);
    Diff_Label->setAccessibleName(QStringLiteral("Abweichung in %"));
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
    StatusInfo_Label->setAccessibleName(QStringLiteral("Status"));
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

    SetTrafficLight(zf::Red);
    globalf::RestoreFormPosition(*this, QStringLiteral("ZFFX"), QStringLiteral("ZFFY"), 150, 100);
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ZFF"));
}

TZF_Form::~TZF_Form()
{
    ++m_delayGeneration;
    Messtimer->setEnabled(false);
}

void TZF_Form::setDelayScheduler(DelayScheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

void TZF_Form::schedule(int milliseconds, std::function<void()> action)
{
    if (m_scheduler) {
        m_scheduler(milliseconds, std::move(action));
        return;
    }
    QTimer::singleShot(milliseconds, this, std::move(action));
}

QString TZF_Form::targetCaption() const
{
    return QStringLiteral("Sollmarke %1 g").arg(m_cycle.currentTarget());
}

// ---- Showing and closing ----------------------------------------------------------------------

void TZF_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Once per showing, not again when a box opened from the window closes.
    if (!event->spontaneous())
        FormActivate();
}

void TZF_Form::FormActivate()
{
    m_closing = false;
    ++m_delayGeneration;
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
    m_cycle.reset(choice, zfparams::ZFSeriesLength, globalv::PauseSeconds, globalv::SensorZero,
                  globalv::SensorFactor);
    m_sample = Velm_IO::SampleBuffer();

    StatusInfo_Label->clear();
    MaxLabel->setText(targetCaption());
    Messwert_Label->setText(QStringLiteral("0"));
    AnzMess_Label->setText(QStringLiteral("0"));
    Diff_Label->setText(QStringLiteral("0"));
    AnzTF_Label->setText(QStringLiteral("0 / 0"));
    Erg_ListView->clear();
    OK_Button->setText(QStringLiteral("&Start"));
    OK_Button->setEnabled(true);
    Cancel_Button->setText(kAbort);
    MW_Paintbox->setLevel(0);
    SetTrafficLight(zf::Red);
}

void TZF_Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        globalf::SaveFormPosition(QStringLiteral("ZFFX"), QStringLiteral("ZFFY"), x(), y());
    QDialog::hideEvent(event);
}

void TZF_Form::closeEvent(QCloseEvent *event)
{
    // The close box ends the window through the button's path (stop sampling, count).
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
    if (globalv::OfflineMode) {
        if (globalf::MainWindowPort *main = globalf::MainWindow())
            main->goOnline();
        if (globalv::OfflineMode)
            return;
    }
    StatusInfo_Label->setText(QStringLiteral("Meßbeginn..."));
    globalv::ActivityText = QStringLiteral("Meßwerterfassung");
    globalf::ProcessPendingEvents();
    startDelays();
}

void TZF_Form::startDelays()
{
    // Timed without blocking the window; a second Start meanwhile must not start a second run.
    OK_Button->setEnabled(false);
    const int generation = ++m_delayGeneration;
    const int step = globalv::PauseSeconds * 500;
    QPointer<TZF_Form> self(this);
    SetTrafficLight(zf::Red);
    schedule(step, [self, generation, step] {
        if (!self || self->m_delayGeneration != generation)
            return;
        self->SetTrafficLight(zf::Yellow);
        self->schedule(step, [self, generation] {
            if (!self || self->m_delayGeneration != generation)
                return;
            self->beginSeries();
        });
    });
}

void TZF_Form::beginSeries()
{
    globalf::WriteLog(QStringLiteral("Ausführen : [Run] ZF Messung"));
    OK_Button->setEnabled(false);
    PrepareSeries();
    try {
        Messtimer->setEnabled(true);
    } catch (...) {
        OK_Button->setEnabled(true); // the user may try again
        throw;
    }
}

void TZF_Form::PrepareSeries()
{
    Cancel_Button->setText(kAbort);
    m_cycle.prepareSeries();
    MW_Paintbox->setScale(zf::BarScaleFor(MW_Paintbox->height(), globalv::SensorFactor, m_cycle.currentTarget()));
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

// ---- Ticks --------------------------------------------------------------------------------

void TZF_Form::MesstimerTimer()
{
    m_cycle.tick(*this);
}

void TZF_Form::startSampling()
{
    // Samples left over from the previous attempt must not open this one.
    Velm_IO::FlushDeviceInput();
    m_sample.pendingByte = -1;
    m_samplesThisAttempt = 0;
    Velm_IO::StartSampling();
}

void TZF_Form::stopSampling()
{
    Velm_IO::StopSampling();
}

std::uint16_t TZF_Form::readRawLevel()
{
    // A poll that brings no complete sample keeps the previous one.
    if (Velm_IO::ReadSample(m_sample))
        ++m_samplesThisAttempt;
    return m_sample.rawLevel();
}

void TZF_Form::setLamp(zf::Lamp lamp)
{
    SetTrafficLight(lamp);
}

void TZF_Form::setStatus(const QString &text)
{
    StatusInfo_Label->setText(text);
}

void TZF_Form::showGrams(int grams)
{
    Messwert_Label->setText(QString::number(grams));
}

void TZF_Form::barMoved(int, int level)
{
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(level);
}

void TZF_Form::clearBar()
{
    if (!globalv::BlindMode)
        MW_Paintbox->setLevel(0);
}

void TZF_Form::attemptJudged(const zf::Attempt &a)
{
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
}

void TZF_Form::seriesEnded(int nextTarget)
{
    Cancel_Button->setText(kFinish);
    Messtimer->setEnabled(false);
    ShowSeriesSummary();
    if (m_cycle.finished() && m_cycle.targetChoice() == -1)
        zfparams::ZFTargetChoice = -1;
    if (nextTarget > 0) {
        MaxLabel->setText(targetCaption());
        OK_ButtonClick();
    }
}

void TZF_Form::deviceSilent()
{
    Messtimer->setEnabled(false);
    ++m_delayGeneration;
    StatusInfo_Label->clear();
    ShowSeriesSummary();
    // The attempts judged before the link was lost can still be stored.
    Cancel_Button->setText(m_cycle.attempts().isEmpty() ? kAbort : kFinish);
    globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] ZF Messung"));
    globalf::ShowError(QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät."));
}

void TZF_Form::ShowSeriesSummary()
{
    const zf::Summary s = zf::Summarise(m_cycle.attempts());
    AnzMess_Label->setText(QString::number(s.rows));
    AnzTF_Label->setText(QStringLiteral("%1 / %2").arg(s.valid).arg(s.invalid));
    Diff_Label->setText(oneDecimal(s.meanDeviation));
}

// ---- Closing ------------------------------------------------------------------------------

void TZF_Form::Cancel_ButtonClick()
{
    if (m_closing)
        return;
    m_closing = true;
    ++m_delayGeneration; // a start delay still running ends here
    OK_Button->setEnabled(true);
    Messtimer->setEnabled(false);
    Velm_IO::StopSampling();
    if (Cancel_Button->text() == kFinish)
        storeRows();
    countTrainingRound();
    done(QDialog::Accepted);
}

void TZF_Form::storeRows()
{
    const QVector<zf::Attempt> &attempts = m_cycle.attempts();
    if (attempts.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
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
    velm_d::Shooter shooter;
    shooter.nummer = globalv::ActiveShooterNumber;
    shooter.name = globalv::ActiveShooterName;
    shooter.vorname = globalv::ActiveShooterFirstName;

    // A series that could not be written (a locked or full disk, say) is offered again
    // rather than dropped: the shooter's attempts cannot be repeated as they were.
    for (;;) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz speichern (ZF_Table)"));
        try {
            velm_d::TData *data = velm_d::TData::instance();
            if (!data)
                throw velm::Error(QStringLiteral("\r\nFehler beim Schreiben der Daten !\r\nDie Datenbanken sind nicht geöffnet."));
            // The whole series in one transaction: all rows or none.
            data->AppendZfRows(shooter, rows);
            return;
        } catch (const velm::Error &e) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern (ZF_Table)"));
            globalf::ShowError(e.text());
        }
        if (!globalf::AskYesNo(QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?")))
            return;
    }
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
