// velm-sim: a force sensor controller on a pseudo-terminal, so that the program, velm-cli
// and every exercise can run without hardware. Prints the device path on the first line
// of stdout and serves until SIGTERM or SIGINT.

#include "shared/station_locale.h"
#include "simulator/pty_server.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>

using namespace velm;

namespace {

// Written only by the signal handler and polled by the 50 ms timer, because a handler may only
// touch a volatile sig_atomic_t.
volatile std::sig_atomic_t g_stopRequested = 0;

void requestStop(int)
{
    g_stopRequested = 1;
}

// The raw level that the slider sets and the engine's force function reads. It is atomic, so both
// sides can use it without a lock.
std::atomic<int> g_sliderLevel{0};

// A decimal number with a point; "nan", "inf" and overflowing values are refused, as no
// voltage or factor can be one of them.
bool parseFinite(const QString &text, double &value)
{
    bool ok = false;
    // The C locale accepts "9.5" and refuses "9,5" whatever the station's language is.
    value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value);
}

int fail(const QString &text)
{
    QTextStream(stderr) << text << Qt::endl;
    // Exit status 3 for refused options or a pseudo-terminal that cannot be opened.
    return 3;
}

// The slider stands for the trigger: grams become a raw level through this window's own
// zero point and factor, so the program's calibration can be tried against it.
QWidget *makeSliderWindow(int zero, double factor, int maxGrams)
{
    // Stays above the program's maximised main window: the slider is the trigger one presses
    // while watching the exercise.
    auto *window = new QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    window->setWindowTitle(QStringLiteral("VELM Simulator"));
    auto *layout = new QVBoxLayout(window);
    auto *value = new QLabel(window);
    auto *slider = new QSlider(Qt::Vertical, window);
    slider->setAccessibleName(QStringLiteral("Kraft in Gramm"));
    slider->setRange(0, maxGrams);
    slider->setMinimumHeight(300);
    slider->setTickPosition(QSlider::TicksRight);
    slider->setTickInterval(50);
    auto *caption = new QLabel(QStringLiteral("Kraft in Gramm"), window);
    caption->setBuddy(slider);
    layout->addWidget(caption);
    layout->addWidget(slider, 1, Qt::AlignHCenter);
    layout->addWidget(value);
    const auto update = [=](int grams) {
        // raw = zero + grams × factor, clamped to 0..4095. With zero 400 and factor 6, 100 g gives
        // 1000, and 700 g gives 4600, which is clamped to 4095.
        const int raw = qBound(0, qRound(zero + grams * factor), 4095);
        g_sliderLevel = raw;
        value->setText(QStringLiteral("%1 g  (Pegel %2)").arg(grams).arg(raw));
    };
    QObject::connect(slider, &QSlider::valueChanged, window, update);
    // Sets the level and the label before the slider is first moved.
    update(0);
    return window;
}

} // namespace

int main(int argc, char *argv[])
{
    // --slider is scanned by hand because it decides which application class is built, and the
    // parser can only run once an application exists.
    bool slider = false;
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--slider") == 0)
            slider = true;
    velm::UseGermanInTools();
    // Held as the base class, so either kind of application is destroyed at the end of main, after
    // the window, which is declared later.
    std::unique_ptr<QCoreApplication> app(slider ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("velm-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELM_VERSION_TEXT));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simuliert den Controller des Kraftsensors an einem Pseudo-Terminal. Die erste Zeile der "
                       "Ausgabe ist der Gerätepfad (für VELM_COM1 / VELM_COM2 oder velm-cli --port)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption model({QStringLiteral("model")},
                                   QStringLiteral("Controllertyp: Rarivo98 oder Zoduda99 (Vorgabe Rarivo98)."),
                                   QStringLiteral("typ"), QStringLiteral("Rarivo98"));
    const QCommandLineOption serial({QStringLiteral("serial")},
                                    QStringLiteral("Seriennummer als 6 Hex-Ziffern (Vorgabe 123456)."),
                                    QStringLiteral("hex"));
    const QCommandLineOption hardware({QStringLiteral("hardware")}, QStringLiteral("Hardware Revision (Text)."),
                                      QStringLiteral("text"));
    const QCommandLineOption software({QStringLiteral("software")}, QStringLiteral("Software Revision (Text)."),
                                      QStringLiteral("text"));
    const QCommandLineOption controllerType({QStringLiteral("controller-type")}, QStringLiteral("Controllertyp (Text)."),
                                            QStringLiteral("text"));
    const QCommandLineOption controllerRevision({QStringLiteral("controller-revision")},
                                                QStringLiteral("Controller Revision (Text)."), QStringLiteral("text"));
    const QCommandLineOption deviceType({QStringLiteral("device-type")}, QStringLiteral("Gerätetyp (Text)."),
                                        QStringLiteral("text"));
    const QCommandLineOption manufacturer({QStringLiteral("manufacturer")}, QStringLiteral("Hersteller (Text)."),
                                          QStringLiteral("text"));
    const QCommandLineOption battery({QStringLiteral("battery")},
                                     QStringLiteral("Akku-Messwert 0 bis 4095 (Vorgabe 3800 = 9,44 V)."),
                                     QStringLiteral("pegel"));
    const QCommandLineOption batteryVolts({QStringLiteral("battery-volts")},
                                          QStringLiteral("Akkuspannung in Volt (statt --battery)."), QStringLiteral("volt"));
    const QCommandLineOption force({QStringLiteral("force")}, QStringLiteral("Konstanter Signalpegel 0 bis 4095."),
                                   QStringLiteral("pegel"));
    const QCommandLineOption script(
        {QStringLiteral("script")},
        QStringLiteral("Zeitlicher Verlauf ab dem Startbefehl: \"ms:pegel,ms:pegel,...\" (dazwischen linear)."),
        QStringLiteral("verlauf"));
    const QCommandLineOption repeat({QStringLiteral("repeat")}, QStringLiteral("Den Verlauf endlos wiederholen."));
    const QCommandLineOption sliderOption({QStringLiteral("slider")},
                                          QStringLiteral("Fenster mit einem senkrechten Schieberegler in Gramm."));
    const QCommandLineOption zero({QStringLiteral("zero")},
                                  QStringLiteral("Nullpunkt des Schiebereglers als Pegel (Vorgabe 400)."),
                                  QStringLiteral("pegel"), QStringLiteral("400"));
    const QCommandLineOption factor({QStringLiteral("factor")},
                                    QStringLiteral("Pegel je Gramm des Schiebereglers (Vorgabe 6)."),
                                    QStringLiteral("faktor"), QStringLiteral("6"));
    const QCommandLineOption rate({QStringLiteral("rate")}, QStringLiteral("Messwerte je Sekunde (Vorgabe 100)."),
                                  QStringLiteral("anzahl"), QStringLiteral("100"));
    const QCommandLineOption silent({QStringLiteral("silent")}, QStringLiteral("Fehlverhalten: antwortet nie."));
    const QCommandLineOption strayEvery({QStringLiteral("stray-every")},
                                        QStringLiteral("Fehlverhalten: ein einzelnes Fremdbyte alle n Messwerte."),
                                        QStringLiteral("n"));
    const QCommandLineOption ffEvery({QStringLiteral("ff-every")},
                                     QStringLiteral("Fehlverhalten: 0xFF 0xFF statt jedes n-ten Messwerts."),
                                     QStringLiteral("n"));
    const QCommandLineOption dropEvery({QStringLiteral("drop-every")},
                                       QStringLiteral("Fehlverhalten: das niedrige Byte jedes n-ten Messwerts fehlt."),
                                       QStringLiteral("n"));
    const QCommandLineOption strayByte(
        {QStringLiteral("stray-byte")},
        QStringLiteral(
            "Fehlverhalten: Wert des Fremdbytes als Hex-Ziffern (Vorgabe A5; 00 bis 0F sieht aus wie ein hohes Byte)."),
        QStringLiteral("hex"));
    const QCommandLineOption strayAt(
        {QStringLiteral("stray-at")},
        QStringLiteral(
            "Fehlverhalten: einmal ein Fremdbyte vor dem ersten Messwert ab so vielen Millisekunden nach dem Startbefehl."),
        QStringLiteral("ms"));
    const QCommandLineOption dropAt(
        {QStringLiteral("drop-at")},
        QStringLiteral(
            "Fehlverhalten: einmal fehlt das niedrige Byte des ersten Messwerts ab so vielen Millisekunden nach dem Startbefehl."),
        QStringLiteral("ms"));
    const QCommandLineOption replyDelay(
        {QStringLiteral("reply-delay")},
        QStringLiteral(
            "Fehlverhalten: jede Antwort auf einen Befehl erst so viele Millisekunden nach dem Befehl senden, 0 bis 2000 (Vorgabe 0)."),
        QStringLiteral("ms"));
    const QCommandLineOption burst(
        {QStringLiteral("burst")},
        QStringLiteral("Fehlverhalten: Messwerte zu je n auf einmal senden, wie ein USB-Adapter, 1 bis 64 (Vorgabe 1)."),
        QStringLiteral("n"));
    const QCommandLineOption vanishAfter(
        {QStringLiteral("vanish-after")},
        QStringLiteral("Fehlverhalten: nach so vielen Millisekunden verschwinden (wie ein abgezogener Adapter)."),
        QStringLiteral("ms"));
    parser.addOptions({model,      serial,       hardware,   software,     controllerType, controllerRevision,
                       deviceType, manufacturer, battery,    batteryVolts, force,          script,
                       repeat,     sliderOption, zero,       factor,       rate,           silent,
                       strayEvery, ffEvery,      dropEvery,  strayByte,    strayAt,        dropAt,
                       replyDelay, burst,        vanishAfter});
    // process() itself ends the program on --help, --version or an unknown option.
    parser.process(*app);

    // An unset option leaves out untouched and counts as valid. A set one must parse and lie in
    // [low, high], and out is written even when it does not.
    const auto number = [&](const QCommandLineOption &option, int low, int high, int &out) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        out = parser.value(option).toInt(&ok);
        return ok && out >= low && out <= high;
    };

    sim::PtyServer server;
    // Each refused option overwrites this, so every option is still read but only the last fault
    // is printed.
    QString problem;
    server.withEngine([&](sim::ControllerEngine &c) {
        const QString modelName = parser.value(model);
        if (modelName.compare(QStringLiteral("Rarivo98"), Qt::CaseInsensitive) == 0)
            c.setModel(sim::Model::Rarivo98);
        else if (modelName.compare(QStringLiteral("Zoduda99"), Qt::CaseInsensitive) == 0)
            c.setModel(sim::Model::Zoduda99);
        else
            problem = QStringLiteral("Unbekannter Controllertyp: %1").arg(modelName);
        if (parser.isSet(serial)) {
            const QString hex = parser.value(serial);
            const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
            // fromHex skips characters that are not hex digits, so the round trip back to hex
            // catches input such as "12x456" that the length check alone would let through.
            if (hex.size() != 6 || bytes.size() != 3 || bytes.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
                problem = QStringLiteral("Seriennummer muss aus 6 Hex-Ziffern bestehen: %1").arg(hex);
            else
                c.setSerialBytes(bytes);
        }
        // Read, changed and written back, so fields without an option keep the engine's own texts.
        sim::ControllerEngine::Texts texts = c.texts();
        if (parser.isSet(hardware)) {
            texts.hardwareRevision = parser.value(hardware).toLatin1();
            // The same hardware text is also passed with a leading zero byte to
            // setRarivoHardwareBytes.
            c.setRarivoHardwareBytes(QByteArray(1, '\0') + parser.value(hardware).toLatin1());
        }
        if (parser.isSet(software))
            texts.softwareRevision = parser.value(software).toLatin1();
        if (parser.isSet(controllerType))
            texts.controllerType = parser.value(controllerType).toLatin1();
        if (parser.isSet(controllerRevision))
            texts.controllerRevision = parser.value(controllerRevision).toLatin1();
        if (parser.isSet(deviceType))
            texts.deviceType = parser.value(deviceType).toLatin1();
        c.setTexts(texts);
        if (parser.isSet(manufacturer))
            c.setManufacturer(parser.value(manufacturer).toLatin1());
        int value = 0;
        // If --battery-volts is also given, it is applied afterwards and its value replaces this
        // one.
        if (!number(battery, 0, 4095, value))
            problem = QStringLiteral("Akku-Messwert muss zwischen 0 und 4095 liegen.");
        else if (parser.isSet(battery))
            c.setBatteryRaw(static_cast<std::uint16_t>(value));
        if (parser.isSet(batteryVolts)) {
            double volts = 0;
            if (!parseFinite(parser.value(batteryVolts), volts) || volts < 0)
                problem = QStringLiteral("Ungültige Akkuspannung: %1").arg(parser.value(batteryVolts));
            else
                c.setBatteryRaw(sim::ControllerEngine::batteryRawForVolts(volts));
        }
        // 9600 baud carry 960 bytes a second: at most 480 two-byte samples.
        if (!number(rate, 1, 480, value))
            problem = QStringLiteral("Messwerte je Sekunde müssen zwischen 1 und 480 liegen.");
        else
            c.setSampleRate(parser.value(rate).toInt());
        if (!number(force, 0, 0xFFFF, value))
            problem = QStringLiteral("Signalpegel muss zwischen 0 und 65535 liegen.");
        else if (parser.isSet(force))
            c.setForceLevel(static_cast<std::uint16_t>(value));
        if (parser.isSet(script)) {
            QVector<sim::ScriptPoint> points;
            if (!sim::ControllerEngine::parseScript(parser.value(script), points))
                problem = QStringLiteral("Ungültiger Verlauf: %1").arg(parser.value(script));
            else
                c.setForceScript(points, parser.isSet(repeat));
        }
        // The function ignores its time argument and returns whatever level the slider last set.
        if (slider)
            c.setForceFunction([](qint64) { return static_cast<std::uint16_t>(g_sliderLevel.load()); });
        c.setSilent(parser.isSet(silent));
        int stray = 0, ff = 0, drop = 0;
        if (!number(strayEvery, 1, 1000000, stray) || !number(ffEvery, 1, 1000000, ff)
            || !number(dropEvery, 1, 1000000, drop))
            problem = QStringLiteral("Fehlverhalten: n muss eine positive Zahl sein.");
        // Options that were not given stay 0 here. When one is refused, the program exits before
        // starting, so an out-of-range value passed here never reaches a running server.
        c.setPeriodicFaults(stray, ff, drop);
        if (parser.isSet(strayByte)) {
            // One byte, and nothing that QString::toUInt lets pass besides ("+5", " 5").
            static const QRegularExpression oneByte(QStringLiteral("^(0[xX])?([0-9A-Fa-f]{1,2})$"));
            const QRegularExpressionMatch match = oneByte.match(parser.value(strayByte));
            if (!match.hasMatch())
                problem = QStringLiteral("Fremdbyte muss ein Byte aus Hex-Ziffern sein (00 bis FF): %1")
                              .arg(parser.value(strayByte));
            else
                c.setStrayByte(static_cast<std::uint8_t>(match.captured(2).toUInt(nullptr, 16)));
        }
        // Shared by both options. It is only passed on when the option is set and in range.
        int at = -1;
        if (!number(strayAt, 0, 86400000, at))
            problem = QStringLiteral("--stray-at erwartet Millisekunden.");
        else if (parser.isSet(strayAt))
            c.setStrayAt(at);
        if (!number(dropAt, 0, 86400000, at))
            problem = QStringLiteral("--drop-at erwartet Millisekunden.");
        else if (parser.isSet(dropAt))
            c.setDropAt(at);
        if (!number(replyDelay, 0, 2000, value))
            problem = QStringLiteral("Antwortverzögerung muss zwischen 0 und 2000 ms liegen.");
        else if (parser.isSet(replyDelay))
            c.setReplyDelay(value);
        if (!number(burst, 1, 64, value))
            problem = QStringLiteral("Messwerte je Paket müssen zwischen 1 und 64 liegen.");
        else if (parser.isSet(burst))
            c.setBurst(value);
    });
    // Handled outside the engine by a timer after the start; -1 means the controller never
    // vanishes.
    int vanishMs = -1;
    if (!number(vanishAfter, 0, 86400000, vanishMs))
        problem = QStringLiteral("--vanish-after erwartet Millisekunden.");
    bool zeroOk = false;
    double sliderFactor = 0;
    // Both options have defaults (400 and 6), so they always parse, but they are only checked when
    // the slider is used.
    const int sliderZero = parser.value(zero).toInt(&zeroOk);
    const bool factorOk = parseFinite(parser.value(factor), sliderFactor);
    // The lower bound on the factor keeps the division by sliderFactor below finite.
    if (slider
        && (!zeroOk || sliderZero < 0 || sliderZero > 4095 || !factorOk || sliderFactor < 0.001 || sliderFactor > 4095))
        problem = QStringLiteral("Nullpunkt und Faktor des Schiebereglers sind ungültig.");
    if (!problem.isEmpty())
        return fail(problem);

    QString error;
    // Started only after every option has been accepted; error receives the reason on failure.
    if (!server.start(&error))
        return fail(QStringLiteral("Pseudo-Terminal kann nicht geöffnet werden: %1").arg(error));
    {
        QTextStream out(stdout);
        out << server.devicePath() << Qt::endl;
    }
    std::fflush(stdout);

    // The handlers only set the flag. The timer below calls quit from the event loop, since Qt
    // calls are not allowed inside a signal handler.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, app.get(), [] {
        if (g_stopRequested)
            QCoreApplication::quit();
    });
    stopCheck.start(50);

    if (vanishMs >= 0) {
        // Capturing server by reference is valid because server outlives the event loop that runs
        // this slot.
        QTimer::singleShot(vanishMs, app.get(), [&server] {
            server.vanish();
            QTextStream(stderr) << QStringLiteral("Controller getrennt.") << Qt::endl;
        });
    }

    std::unique_ptr<QWidget> window;
    if (slider) {
        // maxGrams = (4095 − zero) / factor, at least 100 and passed on as at most 2000. Zero 400
        // with factor 6 gives 616 g, while factor 1 gives 3695, which is capped to 2000.
        const int maxGrams = qMax(100, qRound((4095 - sliderZero) / sliderFactor));
        window.reset(makeSliderWindow(sliderZero, sliderFactor, qMin(maxGrams, 2000)));
        // Beside the program's main window, at the right edge of the screen.
        window->setMinimumWidth(220);
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // 260 pixels in from the right edge, which leaves room for the minimum width of 220.
            window->move(area.right() - 260, area.top() + 120);
        }
        window->show();
    }
    const int result = app->exec();
    // The window is destroyed before the server stops and before the application it needs is
    // destroyed.
    window.reset();
    server.stop();
    return result;
}
