// The battery dialog: percentage rule, texts from the stored voltage with the run time asked
// afresh, the needle's climb, and the meter's position setter.

#include "calibration/akku_form.h"
#include "calibration/dr_meter.h"
#include "device/velm_io.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace velm;

using sim::Model;
using sim::SimulatedController;

namespace {

// Lets the needle run to its end, one tick at a time; returns the ticks it took.
int runNeedle(TAkku_Form &form)
{
    // The tick count is capped at 1000, so a timer that never stops fails the comparisons instead
    // of hanging the test.
    int ticks = 0;
    while (form.Volt_Timer->isRunning() && ticks < 1000) {
        form.Volt_Timer->tick();
        ++ticks;
    }
    return ticks;
}

} // namespace

class AkkuFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;

private Q_SLOTS:
    // A German locale makes voltages print with a decimal comma, as in "8,69 V".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void init()
    {
        m_fix = std::make_unique<velmtest::SimulatorFixture>();
        velm::settings().general().setLogEnabled(true);
    }
    void cleanup() { m_fix.reset(); }

    void chargePercent_data()
    {
        QTest::addColumn<double>("volts");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("text");
        QTest::newRow("9.0 V reads 99, not 100") << 9.0 << 99 << QStringLiteral("99 %");
        QTest::newRow("8.69 V") << 8.69 << 96 << QStringLiteral("96 %");
        QTest::newRow("8.1 V, an exact tenth, cuts down") << 8.1 << 89 << QStringLiteral("89 %");
        // The number may go above 100, but the text is capped at "100 %".
        QTest::newRow("9.60 V above full") << 9.60 << 106 << QStringLiteral("100 %");
        QTest::newRow("never read") << 0.0 << 0 << QStringLiteral("0 %");
        // A negative voltage gives a negative percentage, which the text shows as "nicht
        // verfügbar".
        QTest::newRow("Rarivo98 reports no voltage") << -1.0 << -11 << QStringLiteral("nicht verfügbar");
    }
    void chargePercent()
    {
        QFETCH(double, volts);
        QFETCH(int, percent);
        QFETCH(QString, text);
        QCOMPARE(akku::ChargePercent(volts), percent);
        QCOMPARE(akku::PercentText(volts), text);
    }

    // What one showing puts on screen and where the needle stops. The run time comes from the
    // controller at the moment of showing, the voltage and percentage from the stored value.
    void showing_data()
    {
        QTest::addColumn<int>("model"); // -1: no controller identified
        QTest::addColumn<double>("storedVolts");
        QTest::addColumn<double>("deviceVolts");
        QTest::addColumn<QString>("percentText");
        QTest::addColumn<QString>("voltText");
        QTest::addColumn<QString>("hoursText");
        QTest::addColumn<int>("needle");
        QTest::newRow("offline since start")
            << -1 << 0.0 << 0.0 << QStringLiteral("0 %") << QStringLiteral("0,00 V") << QStringLiteral(" h") << 0;
        // The hours text is built from the device voltage, while the volt and percent texts come
        // from the stored one.
        QTest::newRow("8.69 V") << 1 << 8.69 << 8.69 << QStringLiteral("96 %") << QStringLiteral("8,69 V")
                                << Velm_IO::RunTimeForVoltage(8.69) + QStringLiteral(" h") << 96;
        QTest::newRow("9.60 V: text and needle stop at 100")
            << 1 << 9.60 << 9.5 << QStringLiteral("100 %") << QStringLiteral("9,60 V")
            << Velm_IO::RunTimeForVoltage(9.5) + QStringLiteral(" h") << 100;
        // Here the stored 9.2 V gives 100 % while the run time is worked out from the device's 7.5
        // V, which shows that the controller is asked again when the dialog is shown.
        QTest::newRow("run time asked afresh, voltage as stored")
            << 1 << 9.2 << 7.5 << QStringLiteral("100 %") << QStringLiteral("9,20 V")
            << Velm_IO::RunTimeForVoltage(7.5) + QStringLiteral(" h") << 100;
        // Even when unavailable, the hours label still gets " h" appended, and the needle stays at
        // 0.
        QTest::newRow("Rarivo98") << 0 << -1.0 << 0.0 << QStringLiteral("nicht verfügbar")
                                  << QStringLiteral("nicht verfügbar") << QStringLiteral("nicht verfügbar h") << 0;
    }
    void showing()
    {
        QFETCH(int, model);
        QFETCH(double, storedVolts);
        QFETCH(double, deviceVolts);
        QFETCH(QString, percentText);
        QFETCH(QString, voltText);
        QFETCH(QString, hoursText);
        QFETCH(int, needle);
        // Model -1 skips opening the link, so the controller stays offline.
        if (model >= 0) {
            m_fix->sim->setModel(model == 1 ? Model::Zoduda99 : Model::Rarivo98);
            // The simulator's raw battery reading is set from deviceVolts, so the run-time query
            // at showing sees that voltage.
            m_fix->sim->setBatteryRaw(SimulatedController::batteryRawForVolts(deviceVolts));
            QVERIFY(Velm_IO::OpenDeviceLink(0, 0, model));
            QVERIFY(Velm_IO::ControllerOnline());
        }
        globalv::BatteryVoltage = storedVolts;

        TAkku_Form form;
        // The spy is attached before show so that every needle step is counted.
        QSignalSpy moves(form.Volt_Meter, &TDRMeter::positionChanged);
        form.show();
        QCOMPARE(form.PStand_Label->text(), percentText);
        QCOMPARE(form.VStand_Label->text(), voltText);
        QCOMPARE(form.HStand_Label->text(), hoursText);
        QVERIFY(form.Volt_Timer->isRunning());
        QCOMPARE(form.Volt_Timer->Interval(), 9);

        const int ticks = runNeedle(form);
        QCOMPARE(form.Volt_Meter->Position(), needle);
        // One point per tick, never a jump; the timer ends one tick after the percentage.
        QCOMPARE(moves.size(), needle);
        for (int i = 0; i < moves.size(); ++i)
            QCOMPARE(moves.at(i).at(0).toInt(), i + 1);
        // Ticks are the percentage, clamped at 0, plus one: 96 % takes 97 ticks. At 9.60 V (106 %)
        // it takes 107 ticks, but the needle stops at 100 because the setter ignores values above
        // Max.
        QCOMPARE(ticks, qMax(0, akku::ChargePercent(storedVolts)) + 1);
        form.hide();
    }

    void secondShowingStartsFromZero()
    {
        globalv::BatteryVoltage = 8.69;
        TAkku_Form form;
        form.show();
        runNeedle(form);
        QCOMPARE(form.Volt_Meter->Position(), 96);
        form.hide();

        globalv::BatteryVoltage = 8.0;
        form.show();
        // Showing again resets the step counter and the needle to 0, so the climb restarts rather
        // than continuing from 96.
        QCOMPARE(form.MeterStep, 0);
        QCOMPARE(form.Volt_Meter->Position(), 0);
        runNeedle(form);
        // 8.0 V reads 88 %, so the needle climbs to 88.
        QCOMPARE(form.Volt_Meter->Position(), 88);
        form.hide();

        const QByteArray text = velmtest::logText();
        QVERIFY(text.contains("Initialisierung : [Start] Laden AKF"));
        QVERIFY(text.contains("Initialisierung : [Erfolg] Laden AKF"));
    }

    void meterSetterIgnoresOutOfRangeAndEqual_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<int>("changes");
        QTest::newRow("inside") << 73 << 73 << 1;
        QTest::newRow("equal") << 50 << 50 << 0;
        // Starting from 50, a value outside 0 to 100 or equal to the current one leaves the
        // position unchanged and emits no signal; the two limits themselves are accepted.
        QTest::newRow("above Max") << 101 << 50 << 0;
        QTest::newRow("below Min") << -1 << 50 << 0;
        QTest::newRow("Max itself") << 100 << 100 << 1;
        QTest::newRow("Min itself") << 0 << 0 << 1;
    }
    void meterSetterIgnoresOutOfRangeAndEqual()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        QFETCH(int, changes);
        TDRMeter meter;
        meter.setPosition(50);
        QSignalSpy moves(&meter, &TDRMeter::positionChanged);
        meter.setPosition(value);
        QCOMPARE(meter.Position(), expected);
        QCOMPARE(moves.size(), changes);
        // The text always follows the stored position, including after an ignored value.
        QCOMPARE(meter.positionText(), QString::number(expected) + QStringLiteral(" %"));
    }

    // The meter draws its pointer where the position says: red pixels near the left end at
    // 0 and near the right end at 100.
    void meterDrawsThePointer()
    {
        TDRMeter meter;
        meter.resize(meter.sizeHint());
        const auto redNear = [&meter](int position, QPoint at) {
            meter.setPosition(position);
            // grab renders the widget into a pixmap without it being shown on screen.
            const QImage image = meter.grab().toImage();
            for (int dx = -3; dx <= 3; ++dx)
                for (int dy = -3; dy <= 3; ++dy) {
                    const QColor c = image.pixelColor(at + QPoint(dx, dy));
                    // Each check scans a 7 by 7 window and accepts strongly red pixels, which
                    // allows for antialiased pointer edges.
                    if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                        return true;
                }
            return false;
        };
        // The pointer's pivot row, on which the 0 and 100 checks are made; the two end points at x
        // 66 and 166 lie symmetrically around x 116.
        const int pivotY = 3 + qMin(227 / 2, 123 - 22);
        QVERIFY(redNear(0, QPoint(66, pivotY)));
        // No red at the right end at position 0 shows that the pointer really moved, rather than
        // being drawn at both ends.
        QVERIFY(!redNear(0, QPoint(166, pivotY)));
        QVERIFY(redNear(100, QPoint(166, pivotY)));
        // At 50 the pointer stands upright, so red is expected 50 pixels above the pivot at the
        // centre x.
        QVERIFY(redNear(50, QPoint(116, pivotY - 50)));
    }
};

QTEST_MAIN(AkkuFormTest)
#include "tst_akku_form.moc"
