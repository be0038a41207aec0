// velm-sim as a program: option values it cannot play are refused before it serves.

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>


namespace {

// Copies the system environment and sets QT_QPA_PLATFORM to offscreen, so the simulator, a Qt
// program, starts without a display. All three tests start it this way.
QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The next piece the terminal hands over, or nothing after timeoutMs.
QByteArray readPiece(int fd, int timeoutMs)
{
    pollfd pfd{fd, POLLIN, 0};
    // A timeout returns 0 and an error returns -1; both give an empty array. Callers therefore
    // treat an error like silence and keep looping until their clock runs out.
    if (::poll(&pfd, 1, timeoutMs) <= 0)
        return {};
    char buffer[4096];
    // One read takes whatever is buffered, up to 4096 bytes, so a piece may hold several of the
    // simulator's writes. A result of 0 or -1 also gives an empty array.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, static_cast<int>(n)) : QByteArray();
}

} // namespace

class SimOptionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nonFiniteAndOutOfRangeValuesAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // 1e400 is beyond the range of double, so parsing it cannot give a finite voltage. The row
        // expects the same refusal as for nan and inf.
        for (const char *value : {"nan", "NaN", "inf", "-inf", "Infinity", "1e400"})
            QTest::newRow(qPrintable(QStringLiteral("battery-volts %1").arg(QLatin1String(value))))
                << QStringList{QStringLiteral("--battery-volts"), QLatin1String(value)} << "Ungültige Akkuspannung";
        // The factor rows pass --slider before --factor; 0 and 1e-9 are expected to be refused
        // just like the non-finite values.
        for (const char *value : {"nan", "inf", "0", "1e-9"})
            QTest::newRow(qPrintable(QStringLiteral("factor %1").arg(QLatin1String(value))))
                << QStringList{QStringLiteral("--slider"), QStringLiteral("--factor"), QLatin1String(value)}
                << "Schiebereglers sind ungültig";
        // The smallest 32-bit int as the zero point is expected to be refused with the slider's
        // message.
        QTest::newRow("zero below range") << QStringList{QStringLiteral("--slider"), QStringLiteral("--zero"),
                                                         QStringLiteral("-2147483648")}
                                          << "Schiebereglers sind ungültig";
        // Each entry holds an option, a value the simulator must refuse, and a fragment of the
        // error text it is expected to print to stderr.
        const struct {
            const char *option;
            const char *value;
            const char *message;
        } faults[] = {
            {"--stray-byte", "G1", "Fremdbyte muss"},       {"--stray-byte", "100", "Fremdbyte muss"},
            {"--stray-byte", "+5", "Fremdbyte muss"},       {"--stray-byte", "0x", "Fremdbyte muss"},
            {"--stray-byte", "", "Fremdbyte muss"},         {"--stray-at", "-1", "--stray-at erwartet"},
            {"--stray-at", "bald", "--stray-at erwartet"},  {"--drop-at", "-5", "--drop-at erwartet"},
            {"--reply-delay", "-1", "Antwortverzögerung"},  {"--reply-delay", "2001", "Antwortverzögerung"},
            {"--reply-delay", "1.5", "Antwortverzögerung"}, {"--burst", "0", "Messwerte je Paket"},
            {"--burst", "65", "Messwerte je Paket"},
        };
        // The value is quoted in the row name, so the empty --stray-byte value still gives a
        // distinct, readable row.
        for (const auto &fault : faults)
            QTest::newRow(qPrintable(QStringLiteral("%1 '%2'").arg(QLatin1String(fault.option), QLatin1String(fault.value))))
                << QStringList{QLatin1String(fault.option), QLatin1String(fault.value)} << QString::fromUtf8(fault.message);
    }
    void nonFiniteAndOutOfRangeValuesAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess sim;
        sim.setProcessEnvironment(offscreen());
        sim.start(QStringLiteral(VELM_SIM_PATH), arguments);
        QVERIFY(sim.waitForFinished(20000));
        QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
        // Exit code 3 after a normal exit is what the test takes as refusing an option value; a
        // crash or a timeout fails here.
        QCOMPARE(sim.exitCode(), 3);
        QVERIFY(sim.readAllStandardOutput().isEmpty()); // no device path: it does not serve
        const QString err = QString::fromUtf8(sim.readAllStandardError());
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // Only the option names are checked, not their descriptions. QVERIFY2 reports the name that is
    // missing.
    void helpNamesEveryFault()
    {
        QProcess sim;
        sim.setProcessEnvironment(offscreen());
        sim.start(QStringLiteral(VELM_SIM_PATH), {QStringLiteral("--help")});
        QVERIFY(sim.waitForFinished(20000));
        const QString help = QString::fromUtf8(sim.readAllStandardOutput());
        for (const char *option : {"--silent", "--stray-every", "--ff-every", "--drop-every", "--stray-byte", "--stray-at",
                                   "--drop-at", "--reply-delay", "--burst", "--vanish-after"})
            QVERIFY2(help.contains(QLatin1String(option)), option);
    }

    // The options reach the controller: a program on the terminal sees each fault.
    void faultOptionsReachTheTerminal()
    {
        QProcess sim;
        sim.setProcessEnvironment(offscreen());
        // The force of 291 fixes the level of every sample. The stray byte goes in before sample
        // 0, and the drop hits sample 10. Samples come three to a packet, and each reply is held
        // back 250 ms.
        sim.start(QStringLiteral(VELM_SIM_PATH),
                  {QStringLiteral("--model"), QStringLiteral("Zoduda99"), QStringLiteral("--force"), QStringLiteral("291"),
                   QStringLiteral("--stray-byte"), QStringLiteral("0x05"), QStringLiteral("--stray-at"), QStringLiteral("0"),
                   QStringLiteral("--drop-at"), QStringLiteral("10"), QStringLiteral("--burst"), QStringLiteral("3"),
                   QStringLiteral("--reply-delay"), QStringLiteral("250")});
        QVERIFY(sim.waitForStarted(10000));
        // The first line on stdout is the path of the terminal the simulator serves. QTRY keeps
        // spinning the event loop until a whole line has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 10000);
        const QByteArray path = sim.readLine().trimmed();
        // O_NONBLOCK keeps read from waiting, since poll in readPiece does the waiting. O_NOCTTY
        // keeps the terminal from becoming the test's controlling terminal.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY2(fd >= 0, path.constData());
        // cfmakeraw turns off echo, line buffering and CR/NL mapping, so the bytes pass through
        // exactly as sent.
        termios raw{};
        ::tcgetattr(fd, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd, TCSANOW, &raw);

        // One clock covers both phases. The battery reply is timed from its request, and the
        // sample loop stops 20 s after that start, not 20 s after its own.
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::write(fd, "G", 1), ssize_t(1));
        QByteArray battery;
        while (battery.size() < 2 && !clock.hasExpired(10000))
            battery += readPiece(fd, 50);
        // The time is measured up to the arrival of the second byte, so a reply delay of 250 ms
        // must show as at least 250.
        const qint64 replyMs = clock.elapsed();

        QCOMPARE(::write(fd, "Z", 1), ssize_t(1));
        QByteArray wire;
        QList<int> pieces;
        // Only non-empty pieces are counted. The loop ends after four reads that brought data, or
        // when the clock runs out.
        while (pieces.size() < 4 && !clock.hasExpired(20000)) {
            const QByteArray piece = readPiece(fd, 50);
            if (!piece.isEmpty()) {
                pieces << int(piece.size());
                wire += piece;
            }
        }
        QCOMPARE(::write(fd, "b", 1), ssize_t(1));
        ::close(fd);
        sim.terminate();
        QVERIFY(sim.waitForFinished(10000));

        // The checks come after close and terminate, because a failing QCOMPARE returns at once
        // and would otherwise leave the descriptor open.
        QCOMPARE(battery, QByteArray("\x0E\xD8", 2));
        QVERIFY2(replyMs >= 250, qPrintable(QString::number(replyMs)));
        // Level 291 is 01 23; the stray byte before the first sample, the second one cut short.
        QVERIFY2(wire.startsWith(QByteArray("\x05\x01\x23\x01\x01\x23", 6)), qPrintable(wire.toHex(' ')));
        // Three samples at a time: the first burst carries both faults and is six bytes as well.
        for (int size : pieces)
            QVERIFY2(size % 6 == 0, qPrintable(wire.toHex(' ')));
    }
};

// QTEST_GUILESS_MAIN runs the tests without widgets; only QProcess and the terminal are used.
QTEST_GUILESS_MAIN(SimOptionsTest)
#include "tst_sim_options.moc"
