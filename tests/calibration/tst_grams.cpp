/*
 * Checks how a raw 16-bit sensor level becomes grams: the net level above the zero point, divided
 * by the factor, rounded half to even and clamped into the int range. It also checks that zero
 * points and factors the settings would refuse give 0 g instead of overflowing or dividing by a
 * vanishing factor. Some tests write the zero point and factor into the global settings, so
 * cleanup restores the defaults after each one.
 */
#include "calibration/grams.h"
#include "shared/globalv.h"
#include "shared/settings.h"

#include <cmath>
#include <limits>

#include <QtTest>

using namespace velm;

class GramsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { globalv::resetToDefaults(); }

    void conversion_data()
    {
        QTest::addColumn<int>("raw");
        QTest::addColumn<int>("zero");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("net");
        QTest::addColumn<double>("grams");
        // Zero -1 is the default: 599 - (-1) = 600 net, and 600 / 6.0 = 100 g.
        QTest::newRow("defaults: never calibrated") << 599 << -1 << 6.0 << 600 << 100.0;
        QTest::newRow("raw equals zero") << 1000 << 1000 << 6.0 << 0 << 0.0;
        // 900 lies below the zero 1000, so the net level clamps to 0 instead of going negative.
        QTest::newRow("raw below zero is never negative") << 900 << 1000 << 6.0 << 0 << 0.0;
        QTest::newRow("loaded") << 1600 << 1000 << 6.0 << 600 << 100.0;
        QTest::newRow("full scale") << 4095 << 0 << 4.095 << 4095 << 1000.0;
        // 65535 - (-1) would be 65536, one past 16 bits, so the net level stops at 65535.
        QTest::newRow("top of 16 bits, zero -1") << 65535 << -1 << 1.0 << 65535 << 65535.0;
        // The setters accept 0.1 and 1000 (the QVERIFYs in conversion() check this): 1000 / 0.1 =
        // 10000 g and (1500 - 500) / 1000 = 1 g.
        QTest::newRow("smallest factor") << 1000 << 0 << 0.1 << 1000 << 10000.0;
        QTest::newRow("largest factor") << 1500 << 500 << 1000.0 << 1000 << 1.0;
    }
    void conversion()
    {
        QFETCH(int, raw);
        QFETCH(int, zero);
        QFETCH(double, factor);
        QFETCH(int, net);
        QFETCH(double, grams);
        QVERIFY(velm::settings().sensor().setZero(zero));
        QVERIFY(velm::settings().sensor().setFactor(factor));
        QCOMPARE(int(calibration::NetLevel(std::uint16_t(raw))), net);
        // The three-argument form and the one-argument form, which reads the settings just stored,
        // must agree.
        QCOMPARE(calibration::Grams(std::uint16_t(raw), zero, factor), grams);
        QCOMPARE(calibration::Grams(std::uint16_t(raw)), grams);
        QVERIFY(std::isfinite(calibration::Grams(std::uint16_t(raw))));
    }

    void roundingHalvesToEven_data()
    {
        QTest::addColumn<double>("grams");
        QTest::addColumn<int>("rounded");
        // Ties go to the even neighbour: 49.5 and 50.5 both give 50, and 0.5 gives 0; 50.51 is no
        // tie and rounds up to 51.
        QTest::newRow("49.5") << 49.5 << 50;
        QTest::newRow("50.5") << 50.5 << 50;
        QTest::newRow("50.51") << 50.51 << 51;
        QTest::newRow("0.5") << 0.5 << 0;
    }
    void roundingHalvesToEven()
    {
        QFETCH(double, grams);
        QFETCH(int, rounded);
        QCOMPARE(calibration::RoundGrams(grams), rounded);
    }

    // Values that never pass the settings, handed in directly: no overflow, no division by
    // a vanishing factor (the sanitizers watch this case), 0 g instead of a made-up weight.
    void uncheckedValuesNeverOverflow_data()
    {
        QTest::addColumn<int>("zero");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("grams");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("factor 1e-300") << 1000 << 1e-300 << 0.0;
        QTest::newRow("factor 0") << 1000 << 0.0 << 0.0;
        QTest::newRow("negative factor") << 1000 << -6.0 << 0.0;
        QTest::newRow("factor NaN") << 1000 << std::nan("") << 0.0;
        QTest::newRow("factor inf") << 1000 << inf << 0.0;
        QTest::newRow("factor 1e300") << 1000 << 1e300 << 0.0;
        // 1600 - INT_MIN clamps the net level to 65535, so the result is 65535 / 6.0; with INT_MAX
        // the raw level lies below zero, which gives 0 g.
        QTest::newRow("zero at the integer minimum") << std::numeric_limits<int>::min() << 6.0 << 65535.0 / 6.0;
        QTest::newRow("zero at the integer maximum") << std::numeric_limits<int>::max() << 6.0 << 0.0;
    }
    void uncheckedValuesNeverOverflow()
    {
        QFETCH(int, zero);
        QFETCH(double, factor);
        QFETCH(double, grams);
        QCOMPARE(calibration::Grams(1600, zero, factor), grams);
        const int rounded = calibration::RoundGrams(calibration::Grams(1600, zero, factor));
        // Rounding the computed value must match rounding the expected one, so the bad inputs stay
        // harmless through RoundGrams too.
        QCOMPARE(rounded, calibration::RoundGrams(grams));
    }

    void roundingHoldsTheIntegerRange_data()
    {
        QTest::addColumn<double>("grams");
        QTest::addColumn<int>("rounded");
        // Values beyond int clamp to INT_MAX or INT_MIN, infinity counts as huge, and NaN becomes
        // 0.
        QTest::newRow("huge") << 1e300 << std::numeric_limits<int>::max();
        QTest::newRow("huge negative") << -1e300 << std::numeric_limits<int>::min();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::numeric_limits<int>::max();
        QTest::newRow("not a number") << std::nan("") << 0;
    }
    void roundingHoldsTheIntegerRange()
    {
        QFETCH(double, grams);
        QFETCH(int, rounded);
        QCOMPARE(calibration::RoundGrams(grams), rounded);
    }

    void roundedGramsReadsTheSettings()
    {
        velm::settings().sensor().setZero(1000);
        velm::settings().sensor().setFactor(4.0);
        // (1202 - 1000) / 4.0 = 50.5 rounds to 50, and (1206 - 1000) / 4.0 = 51.5 rounds to 52.
        QCOMPARE(calibration::RoundedGrams(1202), 50); // 50.5 -> 50
        QCOMPARE(calibration::RoundedGrams(1206), 52); // 51.5 -> 52
    }
};

// No widgets are needed, so no GUI application is created.
QTEST_GUILESS_MAIN(GramsTest)
#include "tst_grams.moc"
