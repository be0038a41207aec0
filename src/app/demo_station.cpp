#include "app/demo_station.h"

#include "app/program.h"
#include "data/velm_d.h"
#include "exercises/plateau_chart.h"
#include "exercises/zf_exercise.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/log_categories.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/station_files.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <numbers>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace velm {

namespace demo {

namespace {

// The simulator's slider: level = 400 + 6 × grams.
constexpr int kSliderZero = 400;
constexpr double kSliderFactor = 6.0;

void writeSettings(const Folders &folders)
{
    // Through the settings object, so the demo's values are stored as the settings dialog
    // stores them and pass the same checks when the start reads them.
    velm::Settings &settings = velm::settings();
    settings.resetToDefaults();
    settings.general().setUserName(QStringLiteral("Demo"));
    settings.general().setStartOffline(false);
    settings.general().setLogEnabled(true);
    settings.sensor().setZero(kSliderZero);
    settings.sensor().setFactor(kSliderFactor);
    settings.controller().setPortIndex(0);
    settings.controller().setModelIndex(1);
    settings.save();
    // The demo's own folder for the tables, also for a program that reads it from the settings.
    registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"),
                          QDir::toNativeSeparators(folders.data));
}

velm_d::Shooter shooter(const QString &name, const QString &firstName, const QDate &born)
{
    velm_d::Shooter s;
    s.name = name;
    s.vorname = firstName;
    s.geburtsdatum = born;
    s.sportverein = QStringLiteral("SV Demo");
    return s;
}

// A ZF or trigger-weight attempt's force: a smooth pull that stands at its end on the mean
// the row was judged by, with a hand's small wobble that has settled by the verdict's window.
velm_d::Course pullCourse(double mean, QRandomGenerator &shape)
{
    velm_d::Course c(zf::kSamplesPerAttempt);
    const int rise = 50 + shape.bounded(90);                 // steps until the force stands
    const double overshoot = (shape.bounded(9) - 2) / 100.0; // -2 % .. +6 % at the top of the pull
    const double phase = shape.generateDouble() * 6.28;
    for (int i = 0; i < c.size(); ++i) {
        double grams;
        if (i < rise)
            grams = mean * (1 + overshoot) * (1 - std::cos(std::numbers::pi * i / rise)) / 2;
        else
            grams = mean * (1 + overshoot * std::exp(-(i - rise) / 40.0));
        const double settling = std::max(0.0, (zf::kTailFirst - 10.0 - i) / zf::kTailFirst);
        grams += mean * 0.02 * settling * std::sin(i * 0.09 + phase);
        c[i] = velm_d::CourseGrams(qRound(grams));
    }
    return c;
}

// A plateau attempt's force: the reference course, off by each phase's deviation and a little late.
velm_d::Course plateauCourse(const velm_d::PtRow &p, QRandomGenerator &shape)
{
    velm_d::Course c(plateau::kSamplesPerAttempt);
    const double lag = shape.bounded(60) / 1000.0;
    const double off[] = {p.pt1Min / 100.0, p.pt2Min / 100.0, p.pt3Min / 100.0};
    double sign[3];
    for (double &s : sign)
        s = shape.bounded(2) ? 1.0 : -1.0;
    for (int i = 0; i < c.size(); ++i) {
        const double seconds = (i + 1) * velm_d::kCourseStepMs / 1000.0;
        // The hand changes from one phase's error to the next over half a second, not at once.
        const auto error = [&](int phase) { return sign[phase] * off[phase]; };
        const double toPlateau = std::clamp((seconds - 1.75) / 0.5, 0.0, 1.0);
        const double toEnd = std::clamp((seconds - 7.75) / 0.5, 0.0, 1.0);
        const double e = seconds < 5.0 ? error(0) + (error(1) - error(0)) * toPlateau
                                       : error(1) + (error(2) - error(1)) * toEnd;
        const double reference = velm_d::PlateauReferenceGrams(seconds - lag, p.ptHoehe, p.ptAzg);
        c[i] = velm_d::CourseGrams(qRound(reference * (1 + e)));
    }
    return c;
}

// A shooter who improves: the share of valid attempts and the closeness grow over the days.
// Courses come from their own generator, so that the results stay those of earlier demos.
void seedResults(velm_d::TData &data, const velm_d::Shooter &s, double skill, QRandomGenerator &random,
                 QRandomGenerator &shape)
{
    const QDate today = QDate::currentDate();
    const int days = 8;
    for (int day = 0; day < days; ++day) {
        const QDate date = today.addDays(-3 * (days - day));
        const double progress = skill + 0.05 * day;
        const auto deviation = [&](bool &valid) {
            valid = random.generateDouble() < progress;
            return valid ? random.bounded(48) / 10.0 : 5.1 + random.bounded(150) / 10.0;
        };
        QTime time(17, 30);
        QVector<velm_d::ZfRow> zf;
        for (int target : {50, 100, 200}) {
            for (int i = 0; i < 5; ++i) {
                velm_d::ZfRow r;
                r.zfMin = deviation(r.ergebnis);
                r.zfAzg = target;
                r.mittelwert = qRound(target * (1.0 + (random.bounded(2) ? 1 : -1) * r.zfMin / 100.0) * 10.0) / 10.0;
                r.zfb = day % 3 == 2;
                r.datum = date;
                r.zeit = time = time.addSecs(4);
                r.course = pullCourse(r.mittelwert, shape);
                zf << r;
            }
        }
        data.AppendZfRows(s, zf);

        QVector<velm_d::PtRow> pt;
        for (int i = 0; i < 3; ++i) {
            velm_d::PtRow p;
            p.pt1Min = random.bounded(100) / 10.0 / progress;
            p.pt2Min = random.bounded(100) / 10.0 / progress;
            p.pt3Min = random.bounded(100) / 10.0 / progress;
            p.ptHoehe = 60;
            p.ptAzg = 100;
            p.datum = date;
            p.zeit = time = time.addSecs(20);
            p.course = plateauCourse(p, shape);
            pt << p;
        }
        data.AppendPtRows(s, pt);

        QVector<velm_d::AzgRow> azg;
        for (int weight = 50; weight <= 150; weight += 25) {
            velm_d::AzgRow a;
            a.azgMin = deviation(a.ergebnis);
            a.azg = weight;
            a.datum = date;
            a.zeit = time = time.addSecs(4);
            a.course = pullCourse(weight * (1.0 + (shape.bounded(2) ? 1 : -1) * a.azgMin / 100.0), shape);
            azg << a;
        }
        data.AppendAzgRows(s, azg);
    }
}

} // namespace

Folders FoldersUnder(const QString &root)
{
    const QString clean = QDir::cleanPath(root);
    return {clean, clean + QStringLiteral("/Einstellungen"), clean + QStringLiteral("/Station"),
            clean + QStringLiteral("/Daten")};
}

QString DefaultRoot()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Brelt/Demo"));
}

bool Enter(const Folders &folders, bool keep)
{
    const bool fresh = !keep || !QFileInfo::exists(folders.data);
    // Only the demo's own folders are ever removed, each by its known name.
    if (fresh)
        for (const QString &folder : {folders.config, folders.station, folders.data})
            QDir(folder).removeRecursively();
    // With its "Backup" folder: the close of a demo asks nothing about it.
    for (const QString &folder : {folders.config, folders.station + QStringLiteral("/Backup"), folders.data})
        QDir().mkpath(folder);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folders.config));
    globalf::SetDemoStationDirectory(folders.station);
    return fresh;
}

void Seed(const Folders &folders)
{
    writeSettings(folders);
    velm_d::TData data;
    data.OpenTables();
    QRandomGenerator random(20261212);
    velm_d::Shooter anna = shooter(QStringLiteral("Muster"), QStringLiteral("Anna"), QDate(1998, 4, 17));
    anna.nummer = data.PersTable().append(anna);
    velm_d::Shooter max = shooter(QStringLiteral("Beispiel"), QStringLiteral("Max"), QDate(2006, 9, 2));
    max.nummer = data.PersTable().append(max);
    QRandomGenerator shape(7);
    seedResults(data, anna, 0.55, random, shape);
    seedResults(data, max, 0.35, random, shape);
    // One training round per stored series, as the exercises count them.
    data.PersTable().setTrainingRounds(anna.nummer, 24);
    data.PersTable().setTrainingRounds(max.nummer, 24);
    data.CloseSession();
}

namespace {

// The simulator this demo started; null when it started none (a port was given).
QPointer<QProcess> g_simulator;
QString g_simulatorDevice;

QString simulatorProgram()
{
    // Beside the program first: a build tree, or the package's /usr/bin, holds the velm-sim
    // that speaks this program's protocol.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/velm-sim");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("velm-sim"));
}

} // namespace

void StopSimulator()
{
    if (!g_simulator)
        return;
    QProcess *process = g_simulator;
    g_simulator = nullptr;
    process->disconnect();
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(3000))
            process->kill();
        process->waitForFinished(1000);
    }
    delete process;
}

bool StartSimulator(QString *error)
{
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    StopSimulator();
    const QString program = simulatorProgram();
    if (program.isEmpty())
        return fail(QStringLiteral("Das Programm velm-sim wurde weder neben diesem Programm noch im Suchpfad gefunden."));
    auto *process = new QProcess(qApp);
    process->setProgram(program);
    process->setArguments({QStringLiteral("--slider"), QStringLiteral("--model"), QStringLiteral("Zoduda99"),
                           QStringLiteral("--battery-volts"), QStringLiteral("9.3")});
    // Its complaints belong where the program's own go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Ends with the program even when the program is killed and cannot stop it itself.
#ifdef Q_OS_LINUX
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    process->start();
    QString device;
    const QDeadlineTimer deadline(10000);
    if (process->waitForStarted(10000)) {
        while (!process->canReadLine() && process->state() == QProcess::Running && !deadline.hasExpired())
            process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        if (process->canReadLine())
            device = QString::fromLocal8Bit(process->readLine()).trimmed();
    }
    if (device.isEmpty()) {
        const QString reason = process->error() == QProcess::FailedToStart ? process->errorString()
                                                                           : QStringLiteral("es meldete kein Gerät");
        process->kill();
        process->waitForFinished(1000);
        delete process;
        return fail(QStringLiteral("Der Simulator velm-sim ließ sich nicht starten: %1").arg(reason));
    }
    g_simulator = process;
    g_simulatorDevice = device;
    qputenv("VELM_COM1", QFile::encodeName(device));
    qputenv("VELM_COM2", QFile::encodeName(device));
    qCInfo(velm::lcDevice).noquote() << "demo simulator" << program << "serves" << device;
    return true;
}

bool SimulatorWindowClosed()
{
    if (!g_simulator || g_simulatorDevice.isEmpty())
        return false;
    // The pseudo-terminal goes with the simulator's window; a simulator that still runs and
    // serves it is not the reason for a failure.
    if (QFileInfo::exists(g_simulatorDevice) && g_simulator->state() != QProcess::NotRunning)
        return false;
    // Reaped, so that it is not left behind as a zombie until the program ends.
    g_simulator->waitForFinished(2000);
    return true;
}

bool OfferSimulatorRestart()
{
    // A program closing from outside starts nothing anew.
    if (globalf::UnattendedClose())
        return false;
    qCInfo(velm::lcDevice).noquote() << "demo simulator on" << g_simulatorDevice << "gone: a new one offered";
    if (!globalf::AskYesNo(QStringLiteral(
            "\r\nDas Fenster des Simulators wurde geschlossen; damit ist das simulierte Gerät nicht mehr da.\r\n\r\n"
            "Den Simulator neu starten und wieder verbinden ?")))
        return false;
    QString error;
    if (StartSimulator(&error))
        return true;
    globalf::ShowError(QStringLiteral("\r\n") + error);
    return false;
}

void Start(bool keep, ProgramHooks &hooks)
{
    const Folders folders = FoldersUnder(DefaultRoot());
    const bool fresh = Enter(folders, keep);
    // A port given from outside (scripts, tests) is the demo's device; else its own simulator.
    const bool ownSimulator = qEnvironmentVariable("VELM_COM1").trimmed().isEmpty()
                              && qEnvironmentVariable("VELM_COM2").trimmed().isEmpty();
    hooks.beforeData = [folders, fresh, ownSimulator] {
        if (fresh)
            Seed(folders);
        if (ownSimulator) {
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { StopSimulator(); });
            QString error;
            if (!StartSimulator(&error))
                globalf::ShowError(QStringLiteral("\r\n") + error
                                   + QStringLiteral("\r\nDie Demo läuft ohne Gerät (OFFLINE-Modus)."));
        }
    };
    hooks.running = [] { ActivateFirstShooter(); };
}

void ActivateFirstShooter()
{
    velm_d::TData *data = velm_d::TData::instance();
    if (!data || data->PersTable().isEmpty())
        return;
    data->PersTable().first();
    globalv::ShooterActive = true;
    velm_d::ActivateSelectedShooter();
}

} // namespace demo

} // namespace velm
