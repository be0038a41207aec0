/*
 * Tests that globalf::guarded stops an exception thrown in a slot at its connection and reports
 * the exception's text through the test environment instead of letting it leave the emit. One
 * two-argument signal feeds four guarded slots: two Receiver members and two lambdas, each taking
 * none, one or both arguments. When first is 0, three of them throw: a velm::Error, a
 * std::runtime_error and an int. A second emission checks that every slot is still connected and
 * that nothing new is reported.
 */
#include "shared/errors.h"
#include "shared/slot_guard.h"
#include "support/test_environment.h"

#include <QtTest>

#include <stdexcept>

using namespace velm;

// A sender whose signal carries more than its slots want, as Qt's own signals often do.
class Sender : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired(int first, const QString &second);
};

class Receiver : public QObject {
    Q_OBJECT
public:
    int calls = 0;
    int lastFirst = -1;
    // The call is counted before the throw, so a call that fails still adds to calls.
    void takeFirst(int first)
    {
        ++calls;
        lastFirst = first;
        if (first == 0)
            throw velm::Error(QStringLiteral("\r\nDie Tabelle ist gesperrt."));
    }
    void takeNothing() { ++calls; }
};

class SlotGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // An exception stops at the connection: the user reads its German text, the sender's
    // emit returns normally, and the next emission reaches the slot again.
    void failingSlotIsReportedAtTheConnection()
    {
        velmtest::TestEnvironment env;
        // The expected texts lack the leading "\r\n" that the recorded message texts keep.
        env.expectError(QStringLiteral("Die Tabelle ist gesperrt."));
        env.expectError(QStringLiteral("kaputt"));
        env.expectError(QStringLiteral("Unbekannter Fehler."));
        Sender sender;
        Receiver receiver;
        QObject::connect(&sender, &Sender::fired, &receiver, globalf::guarded(&receiver, &Receiver::takeFirst));
        QObject::connect(&sender, &Sender::fired, &receiver, globalf::guarded(&receiver, &Receiver::takeNothing));
        QObject::connect(&sender, &Sender::fired, &receiver, globalf::guarded([](int first, const QString &second) {
            if (first == 0)
                throw std::runtime_error(second.toStdString());
        }));
        QObject::connect(&sender, &Sender::fired, &receiver, globalf::guarded([](int first) {
            if (first == 0)
                throw 42;
        }));

        sender.fired(0, QStringLiteral("kaputt"));
        // Two counted calls: takeFirst, which threw after counting, and takeNothing. The lambdas
        // never touch calls.
        QCOMPARE(receiver.calls, 2);
        // The texts come in connection order. The int has no text, so it shows as the generic
        // text.
        QCOMPARE(env.messageTexts(), (QStringList{QStringLiteral("\r\nDie Tabelle ist gesperrt."), QStringLiteral("kaputt"),
                                                  QStringLiteral("\r\nUnbekannter Fehler.")}));

        sender.fired(7, QStringLiteral("gut"));
        // Seven does not throw, so both members run again and the message count stays at three.
        QCOMPARE(receiver.calls, 4);
        QCOMPARE(receiver.lastFirst, 7);
        QCOMPARE(env.messages.size(), 3);
    }
};

QTEST_MAIN(SlotGuardTest)
#include "tst_slot_guard.moc"
