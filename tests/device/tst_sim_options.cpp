// velm-sim as a program: option values it cannot play are refused before it serves.

#include <QProcess>
#include <QtTest>

class SimOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nonFiniteAndOutOfRangeValuesAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        for (const char *value : {"nan", "NaN", "inf", "-inf", "Infinity", "1e400"})
            QTest::newRow(qPrintable(QStringLiteral("battery-volts %1").arg(QLatin1String(value))))
                << QStringList{QStringLiteral("--battery-volts"), QLatin1String(value)} << "Ungültige Akkuspannung";
        for (const char *value : {"nan", "inf", "0", "1e-9"})
            QTest::newRow(qPrintable(QStringLiteral("factor %1").arg(QLatin1String(value))))
                << QStringList{QStringLiteral("--slider"), QStringLiteral("--factor"), QLatin1String(value)}
                << "Schiebereglers sind ungültig";
        QTest::newRow("zero below range") << QStringList{QStringLiteral("--slider"), QStringLiteral("--zero"),
                                                         QStringLiteral("-2147483648")}
                                          << "Schiebereglers sind ungültig";
    }
    void nonFiniteAndOutOfRangeValuesAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess sim;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        sim.setProcessEnvironment(environment);
        sim.start(QStringLiteral(VELM_SIM_PATH), arguments);
        QVERIFY(sim.waitForFinished(20000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        QCOMPARE(sim.exitCode(), 3);
        QVERIFY(sim.readAllStandardOutput().isEmpty()); // no device path: it does not serve
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(SimOptionsTest)
#include "tst_sim_options.moc"
