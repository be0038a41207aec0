#include "calibration/grams.h"
#include "shared/globalv.h"

#include <QtTest>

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
        QTest::newRow("defaults: never calibrated") << 599 << -1 << 6.0 << 600 << 100.0;
        QTest::newRow("raw equals zero") << 1000 << 1000 << 6.0 << 0 << 0.0;
        QTest::newRow("raw below zero is never negative") << 900 << 1000 << 6.0 << 0 << 0.0;
        QTest::newRow("loaded") << 1600 << 1000 << 6.0 << 600 << 100.0;
        QTest::newRow("full scale") << 4095 << 0 << 4.095 << 4095 << 1000.0;
        QTest::newRow("damaged factor 0 gives 0 g") << 1600 << 1000 << 0.0 << 600 << 0.0;
        QTest::newRow("top of 16 bits, zero -1") << 65535 << -1 << 1.0 << 65535 << 65535.0;
    }
    void conversion()
    {
        QFETCH(int, raw);
        QFETCH(int, zero);
        QFETCH(double, factor);
        QFETCH(int, net);
        QFETCH(double, grams);
        globalv::SensorZero = zero;
        globalv::SensorFactor = factor;
        QCOMPARE(int(calibration::NetLevel(std::uint16_t(raw))), net);
        QCOMPARE(calibration::Grams(std::uint16_t(raw)), grams);
        QVERIFY(std::isfinite(calibration::Grams(std::uint16_t(raw))));
    }

    void roundingHalvesToEven_data()
    {
        QTest::addColumn<double>("grams");
        QTest::addColumn<int>("rounded");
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

    void roundedGramsReadsTheSettings()
    {
        globalv::SensorZero = 1000;
        globalv::SensorFactor = 4.0;
        QCOMPARE(calibration::RoundedGrams(1202), 50);   // 50.5 -> 50
        QCOMPARE(calibration::RoundedGrams(1206), 52);   // 51.5 -> 52
    }
};

QTEST_GUILESS_MAIN(GramsTest)
#include "tst_grams.moc"
