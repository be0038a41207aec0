// The about dialog, the menu items that open the battery and about dialogs, and the web and
// mail links, through the test opener and through the system's xdg-open.

#include "app/about_form.h"
#include "app/command_line.h"
#include "app/forms.h"
#include "app/main_form.h"
#include "calibration/akku_form.h"
#include "device/controller_link.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/maker_links.h"
#include "shared/settings.h"
#include "shared/ui/open_link.h"
#include "shared/ui/user_doors.h"
#include "support/test_environment.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <sqlite3.h>

using namespace velm;

using velmtest::logText;

class ShellDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;

private Q_SLOTS:
    void init()
    {
        // Each test gets a fresh environment, and logging is switched on so that the log checks
        // below have text to read.
        m_env = std::make_unique<velmtest::TestEnvironment>();
        velm::settings().general().setLogEnabled(true);
    }
    void cleanup()
    {
        m_env.reset();
        // The global form registry is reset as well, because menuOpensTheDialogs stores pointers
        // to dialogs that are destroyed when that test ends.
        forms() = Forms{};
    }

    // No DLLs on Linux: the program's version from the build, the Qt and SQLite libraries
    // actually loaded.
    void aboutShowsTheVersionsInUse()
    {
        TAbout_Form about;
        QCOMPARE(about.windowTitle(), QStringLiteral("Über..."));
        QCOMPARE(about.size(), QSize(343, 288));
        // Before the first show the SQLite label still holds its placeholder; the version texts
        // are only filled in when the dialog is shown.
        QCOMPARE(about.D2Version_Label->text(), QStringLiteral("-"));
        about.show();
        QCOMPARE(about.PVersion_Label->text(), QStringLiteral(VELM_VERSION_TEXT));
        QCOMPARE(about.D1Version_Label->text(), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
        // sqlite3_libversion reports the library actually loaded at run time, so the label must
        // match that and not a header constant.
        QCOMPARE(about.D2Version_Label->text(), QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion()));
        QVERIFY(about.D2Version_Label->text().startsWith(QStringLiteral("SQLite 3.")));
        const QByteArray log = logText();
        // The start entry for loading the form must come before its success entry; if either is
        // missing, indexOf gives -1 and the order check fails.
        QVERIFY(log.indexOf("Initialisierung : [Start] Laden AF") < log.indexOf("Initialisierung : [Erfolg] Laden AF"));
        about.OK_Button->click();
        QCOMPARE(about.result(), int(QDialog::Accepted));
    }

    void versionOption()
    {
        // With no information option the result is nullopt, meaning the program carries on; with
        // --version it is the exit code 0.
        QCOMPARE(velm::HandleInformationOptions({QStringLiteral("velm")}), std::nullopt);
        QCOMPARE(velm::HandleInformationOptions({QStringLiteral("velm"), QStringLiteral("--version")}), 0);
    }

    // "Info" and "&Akkustand anzeigen" open their dialogs modally with their info strip text.
    void menuOpensTheDialogs()
    {
        TAbout_Form about;
        TAkku_Form akku;
        forms().about = &about;
        forms().akku = &akku;
        QStringList shown;
        // The modal runner is replaced so no dialog blocks: each dialog is recorded as its object
        // name plus the activity text current at that moment, and reported as accepted.
        globalf::SetModalRunner([&shown](QDialog &dialog) {
            shown << dialog.objectName() + QLatin1Char('@') + globalv::ActivityText;
            return int(QDialog::Accepted);
        });
        device::ControllerLink link;
        TMain_Form main(link);
        main.Produktinformationen1->trigger();
        main.AkkuLadestandanzeigen1->setEnabled(true); // enabled online by the idle pass
        main.AkkuLadestandanzeigen1->trigger();
        // The dialogs appear in the order they were triggered, each with its own activity text, so
        // the text is set per dialog before it opens.
        QCOMPARE(shown, (QStringList{QStringLiteral("TAbout_Form@Brelt"),
                                     QStringLiteral("TAkku_Form@Restbetriebsdauer anzeigen")}));
    }

    void links_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("shownAddress");
        QTest::newRow("Homepage") << QStringLiteral("Homepage1") << maker::Homepage()
                                  << QStringLiteral("Ausführen : Verbinden mit Webseite") << maker::Homepage().toString();
        QTest::newRow("FAQ") << QStringLiteral("FAQ1") << maker::FaqPage()
                             << QStringLiteral("Ausführen : Verbinden mit Webseite (FAQ)") << maker::FaqPage().toString();
        QTest::newRow("Updates") << QStringLiteral("Updates1") << maker::DownloadPage()
                                 << QStringLiteral("Ausführen : Verbinden mit Webseite (Updates)")
                                 << maker::DownloadPage().toString();
        // For mail the opener gets a mailto URL, but the failure note shows only the bare address.
        QTest::newRow("E-Mail") << QStringLiteral("EMail1") << maker::MailTo(maker::InfoMailAddress())
                                << QStringLiteral("Ausführen : Senden E-Mail") << maker::InfoMailAddress();
        // The logo is a tool button and not an action, which is why the trigger lambda falls back
        // to clicking a QToolButton.
        QTest::newRow("logo") << QStringLiteral("Logo_Image1") << maker::Homepage()
                              << QStringLiteral("Ausführen : Verbinden mit Webseite") << maker::Homepage().toString();
    }
    // Each link goes to the system; when the system cannot open it, the user reads the
    // address in a note instead of seeing nothing happen.
    void links()
    {
        QFETCH(QString, item);
        QFETCH(QUrl, url);
        QFETCH(QString, logLine);
        QFETCH(QString, shownAddress);
        device::ControllerLink link;
        TMain_Form main(link);
        const auto trigger = [&] {
            if (auto *action = main.findChild<QAction *>(item))
                action->trigger();
            else
                main.findChild<QToolButton *>(item)->click();
        };
        trigger();
        // On the first pass the test opener succeeds: exactly one URL is recorded and no note is
        // shown.
        QCOMPARE(m_env->openedLinks, QList<QUrl>{url});
        QVERIFY(m_env->messages.isEmpty());
        QVERIFY(logText().contains(logLine.toUtf8()));

        // From here on the test opener reports failure, so the second trigger must produce exactly
        // one note.
        m_env->linksFail = true;
        trigger();
        QCOMPARE(m_env->messages.size(), 1);
        QCOMPARE(m_env->messages[0].text, globalf::LinkFailureText(url));
        // The note ends with a blank line (two CRLF pairs) followed by the address the user can
        // copy.
        QVERIFY(m_env->messages[0].text.endsWith(QStringLiteral("\r\n\r\n") + shownAddress));
    }

    // The real opener hands the address to xdg-open and believes its exit status: 3 is
    // "no method available", what a station without a browser answers.
    void systemOpener_data()
    {
        QTest::addColumn<QString>("script"); // empty: no xdg-open at all
        QTest::addColumn<bool>("noted");
        QTest::newRow("opened") << QStringLiteral("exit 0") << false;
        QTest::newRow("no browser") << QStringLiteral("echo 'xdg-open: no method available' >&2; exit 3") << true;
        QTest::newRow("no xdg-open") << QString() << true;
    }
    void systemOpener()
    {
        QFETCH(QString, script);
        QFETCH(bool, noted);
        // The temporary directory becomes the whole PATH, so the only xdg-open that can be found
        // is the script written here; in the empty-script row none is found at all.
        QTemporaryDir bin;
        const QString record = bin.filePath(QStringLiteral("argument"));
        if (!script.isEmpty()) {
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            // The script writes its first argument with no trailing newline into the record file,
            // then runs the row's command, which sets its exit status.
            opener.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n%2\n").arg(record, script).toUtf8());
            opener.close();
            // Without the owner execute bit the script could not be run from PATH.
            opener.setPermissions(opener.permissions() | QFile::ExeOwner);
        }
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.path().toLocal8Bit());
        // Clearing the opener makes OpenLink use the system path through xdg-open instead of the
        // test environment's recorder.
        globalf::SetLinkOpener({});
        globalf::OpenLink(maker::FaqPage());
        // PATH is restored at once so that later tests and the rest of the process see the real
        // search path.
        qputenv("PATH", oldPath);
        if (!script.isEmpty())
            QTRY_VERIFY(QFile::exists(record) && QFileInfo(record).size() > 0);
        if (noted) {
            // The failure note also arrives from the event loop, once the exit status or start
            // failure has been delivered.
            QTRY_COMPARE(m_env->messages.size(), 1);
            QCOMPARE(m_env->messages[0].text, globalf::LinkFailureText(maker::FaqPage()));
        } else {
            // The helper has ended well when its argument is there; one more turn of the
            // loop delivers its exit status.
            QTRY_VERIFY(QCoreApplication::instance()->findChildren<QProcess *>().isEmpty());
            QVERIFY(m_env->messages.isEmpty());
        }
        if (!script.isEmpty()) {
            QFile argument(record);
            QVERIFY(argument.open(QIODevice::ReadOnly));
            // The argument must be exactly the URL's string form, with no quoting or extra
            // characters added.
            QCOMPARE(argument.readAll(), maker::FaqPage().toString().toUtf8());
        }
    }
};

QTEST_MAIN(ShellDialogsTest)
#include "tst_shell_dialogs.moc"
