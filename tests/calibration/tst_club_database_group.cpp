// The settings dialog's group "Vereinsdatenbank": the choice enables the fields, "&OK" refuses
// what cannot be stored and keeps the dialog open, stores the group, and the connection test
// reports the server's own failure: of a closed port, and of one that takes the connection but
// never answers. Only the report of success needs the test server.

#include "calibration/config_form.h"
#include "device/controller_link.h"
#include "shared/globalf.h"
#include "shared/registry.h"
#include "shared/settings.h"
#include "support/pg_test_database.h"
#include "support/test_environment.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTcpServer>
#include <QtTest>

using namespace velm;

namespace {

const QString kGroup = QStringLiteral("Vereinsdatenbank");

QString stored(const QString &name)
{
    return registry::readString(registry::Key::Program, kGroup, name, QStringLiteral("<none>"));
}

} // namespace

class ClubDatabaseGroupTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    std::unique_ptr<device::ControllerLink> m_link;
    std::unique_ptr<TConfig_Form> m_form;
    ConfigClubDatabaseGroup *m_club = nullptr;

    void type(const QString &host, const QString &port, const QString &database, const QString &user)
    {
        m_club->ClubServer_RadioButton->click();
        m_club->ClubHost_Edit->setText(host);
        m_club->ClubPort_Edit->setText(port);
        m_club->ClubDatabase_Edit->setText(database);
        m_club->ClubUser_Edit->setText(user);
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        velm::settings().general().setLogEnabled(true);
        QVERIFY(velm::settings().clubDatabase().setValues(
            {false, QStringLiteral("altserver"), 5433, QStringLiteral("alt"), {}}));
        globalf::SaveSettings();
        velm::settings().resetToDefaults(); // the dialog must show what is stored, not what is in memory
        m_link = std::make_unique<device::ControllerLink>();
        m_form = std::make_unique<TConfig_Form>(*m_link);
        m_club = m_form->Club_GroupBox;
        m_form->show();
    }
    void cleanup()
    {
        m_form.reset();
        m_link.reset();
        m_env.reset();
    }

    void choiceEnablesTheFields()
    {
        QVERIFY(m_club->ClubLocal_RadioButton->isChecked());
        QCOMPARE(m_club->ClubHost_Edit->text(), QStringLiteral("altserver"));
        QCOMPARE(m_club->ClubPort_Edit->text(), QStringLiteral("5433"));
        const QList<QWidget *> fields{m_club->ClubHost_Edit, m_club->ClubPort_Edit, m_club->ClubDatabase_Edit,
                                      m_club->ClubUser_Edit, m_club->ClubTest_Button};
        for (QWidget *w : fields)
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        m_club->ClubServer_RadioButton->click();
        for (QWidget *w : fields)
            QVERIFY2(w->isEnabled(), qPrintable(w->objectName()));
        m_club->ClubLocal_RadioButton->click();
        QVERIFY(!m_club->ClubDatabase_Edit->isEnabled());
        // The password has no field; the note says where it comes from.
        QVERIFY(m_club->ClubPassword_Label->text().contains(QStringLiteral("~/.pgpass")));
        QVERIFY(m_club->findChildren<QLineEdit *>().size() == 4);
    }

    void okRefusesWhatCannotBeStored_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        const QString portMessage = QStringLiteral(
            "Der Port der Vereinsdatenbank muss eine ganze Zahl von 1 bis 65535 sein.");
        QTest::newRow("port 0") << "0"
                                << "velm" << portMessage << "ClubPort_Edit";
        QTest::newRow("port 70000") << "70000"
                                    << "velm" << portMessage << "ClubPort_Edit";
        QTest::newRow("port empty") << ""
                                    << "velm" << portMessage << "ClubPort_Edit";
        QTest::newRow("no database") << "5432"
                                     << " "
                                     << "Bitte den Namen der Vereinsdatenbank unter „Datenbank“ angeben."
                                     << "ClubDatabase_Edit";
    }
    void okRefusesWhatCannotBeStored()
    {
        QFETCH(QString, port);
        QFETCH(QString, database);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        m_env->expectError(message);
        m_form->Options_PageControl->setCurrentIndex(1);
        type(QStringLiteral("vereinsserver"), port, database, QStringLiteral("trainer"));
        m_form->OK_Button->click();

        QCOMPARE(m_env->messageTexts(), QStringList{QStringLiteral("\r\n") + message});
        QVERIFY(m_form->isVisible());
        QCOMPARE(m_form->result(), int(QDialog::Rejected));
        QCOMPARE(m_form->Options_PageControl->currentIndex(), 0); // where the faulty field is
        QCOMPARE(m_form->focusWidget() ? m_form->focusWidget()->objectName() : QString(), focused);
        // Nothing of the dialog reached the store or the settings.
        QCOMPARE(stored(QStringLiteral("Aktiv")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("Server")), QStringLiteral("altserver"));
        QCOMPARE(stored(QStringLiteral("Port")), QStringLiteral("5433"));
        QVERIFY(!velm::settings().clubDatabase().enabled());
        QCOMPARE(m_club->ClubPort_Edit->text(), port); // the entry stays for correcting
    }

    void okStoresTheGroupAndNamesTheRestart()
    {
        type(QStringLiteral(" vereinsserver "), QStringLiteral("5434"), QStringLiteral("velm"), QStringLiteral("trainer"));
        m_form->OK_Button->click();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(m_form->result(), int(QDialog::Accepted));
        QCOMPARE(m_env->messageTexts(),
                 QStringList{QStringLiteral("Die Änderung der Datenbank wird beim nächsten Programmstart wirksam.")});
        QCOMPARE(stored(QStringLiteral("Aktiv")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("Server")), QStringLiteral("vereinsserver"));
        QCOMPARE(stored(QStringLiteral("Port")), QStringLiteral("5434"));
        QCOMPARE(stored(QStringLiteral("Datenbank")), QStringLiteral("velm"));
        QCOMPARE(stored(QStringLiteral("Benutzer")), QStringLiteral("trainer"));
        QVERIFY(velm::settings().clubDatabase().enabled());

        // Opened again and closed without a change of database: no note. Another option
        // changed still saves as before.
        m_env->messages.clear();
        m_form->show();
        QVERIFY(m_club->ClubServer_RadioButton->isChecked());
        m_form->CB_Sound->setChecked(false);
        m_form->OK_Button->click();
        QVERIFY(m_env->messages.isEmpty());
        QCOMPARE(registry::readString(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("Sound"), {}),
                 QStringLiteral("0"));

        // Back to this station's tables: a change of database again.
        m_form->show();
        m_club->ClubLocal_RadioButton->click();
        m_form->OK_Button->click();
        QCOMPARE(m_env->messageTexts().size(), 1);
        QCOMPARE(stored(QStringLiteral("Aktiv")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("Datenbank")), QStringLiteral("velm")); // kept for switching back
    }

    void cancelStoresNothing()
    {
        type(QStringLiteral("vereinsserver"), QStringLiteral("5432"), QStringLiteral("velm"), QString());
        m_form->Cancel_Button->click();
        QVERIFY(!m_form->isVisible());
        QCOMPARE(stored(QStringLiteral("Aktiv")), QStringLiteral("0"));
        QVERIFY(m_env->messages.isEmpty());
    }

    void connectionTestReportsTheServersFailure()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            QSKIP("the PostgreSQL driver for Qt is not installed (libqt6sql6-psql)");
        const int port = velmtest::PgTestDatabase::closedPort();
        const QString shown = QStringLiteral("trainer@127.0.0.1:%1/velm").arg(port);
        m_env->expectError(QStringLiteral("Die Vereinsdatenbank %1 ist nicht erreichbar.").arg(shown));
        type(QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("velm"), QStringLiteral("trainer"));
        m_club->ClubTest_Button->click();

        QCOMPARE(m_env->messages.size(), 1);
        const globalf::MessageRequest &box = m_env->messages.first();
        QCOMPARE(box.kind, globalf::MessageKind::Error);
        const QString serverPrefix = QStringLiteral("Meldung des Servers: ");
        const qsizetype at = box.text.indexOf(serverPrefix);
        QVERIFY2(at > 0, qPrintable(box.text));
        const QString serverText = box.text.mid(at + serverPrefix.size());
        QVERIFY2(serverText.contains(QString::number(port)) || serverText.contains(QStringLiteral("refused")),
                 qPrintable(serverText)); // the server library's own words, not a stand-in
        QVERIFY(m_form->TestStatus_Label->text().isEmpty());
        QVERIFY(QString::fromLocal8Bit(velmtest::logText())
                    .contains(QStringLiteral("Ausführen : [Fehler] Verbindung Vereinsdatenbank ") + shown));
        // Tested, not taken: the store changes only with "&OK".
        QCOMPARE(stored(QStringLiteral("Aktiv")), QStringLiteral("0"));
        QVERIFY(m_form->isVisible());
    }

    // A port that takes the connection and then says nothing (a server hanging, or something
    // else listening) ends in the client library's time-out, not in a dialog that never returns.
    // PGCONNECT_TIMEOUT=0 is libpq's "wait forever": the program keeps its own deadline then.
    void connectionTestGivesUpOnASilentServer()
    {
        if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
            QSKIP("the PostgreSQL driver for Qt is not installed (libqt6sql6-psql)");
        QTcpServer silent; // the system completes the handshake; nobody ever reads or answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        const QByteArray oldTimeout = qgetenv("PGCONNECT_TIMEOUT");
        const bool hadTimeout = qEnvironmentVariableIsSet("PGCONNECT_TIMEOUT");
        qputenv("PGCONNECT_TIMEOUT", "0");
        const auto restore = qScopeGuard([&] {
            if (hadTimeout)
                qputenv("PGCONNECT_TIMEOUT", oldTimeout);
            else
                qunsetenv("PGCONNECT_TIMEOUT");
        });
        m_env->expectError(QStringLiteral("ist nicht erreichbar"));
        type(QStringLiteral("127.0.0.1"), QString::number(silent.serverPort()), QStringLiteral("velm"),
             QStringLiteral("trainer"));
        m_club->ClubTest_Button->click();

        QCOMPARE(m_env->messages.size(), 1);
        QCOMPARE(m_env->messages.first().kind, globalf::MessageKind::Error);
        QVERIFY2(m_env->messages.first().text.contains(QStringLiteral("timeout expired")),
                 qPrintable(m_env->messages.first().text));
    }

    // A server that takes the connection: said so, with the password from the password file only.
    // However long a loaded machine makes the login take: the test server's environment lifts
    // the program's deadline (pg-cluster.sh), which is for a person waiting, not for a test.
    void connectionTestReportsSuccess()
    {
        velmtest::PgTestDatabase pg;
        VELM_REQUIRE_PG(pg);
        type(pg.host(), QString::number(pg.port()), pg.databaseName(), pg.user());
        m_club->ClubTest_Button->click();
        QCOMPARE(m_env->messageTexts(), QStringList{QStringLiteral("Verbindung zur Vereinsdatenbank hergestellt.")});
        QCOMPARE(m_env->messages.first().kind, globalf::MessageKind::Information);
        QCOMPARE(stored(QStringLiteral("Aktiv")), QStringLiteral("0"));
    }

    void connectionTestChecksTheInputFirst()
    {
        m_env->expectError(QStringLiteral("Port"));
        type(QStringLiteral("127.0.0.1"), QStringLiteral("0"), QStringLiteral("velm"), QString());
        m_club->ClubTest_Button->click();
        QCOMPARE(m_env->messageTexts(),
                 QStringList{
                     QStringLiteral("\r\nDer Port der Vereinsdatenbank muss eine ganze Zahl von 1 bis 65535 sein.")});
    }
};

QTEST_MAIN(ClubDatabaseGroupTest)
#include "tst_club_database_group.moc"
