/*
 * Tests the program's shared services in globalf. It covers the log file (entry layout, switching
 * it on and off, appending and deleting, and what happens when it cannot be written), reading
 * numbers out of text, creating the backup folder after a question, the timing of the info notice,
 * sounds, the exercise setup hand-over and help file names. Most tests build a TestEnvironment,
 * which provides the program directory, records message boxes in messages, answers questions from
 * scriptedAnswers and is told through expectError which error boxes a test expects.
 */
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "shared/ui/globalf_ui.h"
#include "shared/ui/info_form.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace velm;

class ServicesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logEntryLayout_data()
    {
        QTest::addColumn<QString>("localeName");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        // Layout: day.month.year and the time, a dash, the user, three dashes, then the text.
        QTest::newRow("German") << "de_DE"
                                << "Trainer"
                                << "07.12.2026 20:15:03 - Trainer --- Ausführen : Programm beenden";
        // With no user the fixed separators stay, leaving two blanks between the dash and the
        // three dashes.
        QTest::newRow("empty user keeps both separators") << "de_DE"
                                                          << ""
                                                          << "07.12.2026 20:15:03 -  --- Ausführen : Programm beenden";
    }
    void logEntryLayout()
    {
        QFETCH(QString, localeName);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        // A fixed moment, so the expected text does not depend on the clock.
        const QDateTime when(QDate(2026, 12, 7), QTime(20, 15, 3));
        QCOMPARE(globalf::FormatLogEntry(when, user, QStringLiteral("Ausführen : Programm beenden"), QLocale(localeName)),
                 expected);
    }

    void logIsWrittenOnlyWhenEnabled()
    {
        velmtest::TestEnvironment env;
        velm::settings().general().setLogEnabled(false);
        globalf::WriteLog(QStringLiteral("Ausführen : nichts"));
        // Switched off, not even an empty file is created.
        QVERIFY(!QFile::exists(globalf::LogFilePath()));

        velm::settings().general().setLogEnabled(true);
        velm::settings().general().setUserName(QStringLiteral("Trainer"));
        globalf::WriteLog(QStringLiteral("Ausführen : Programm beenden"));
        // An empty entry writes only the line break, with no date or user. That is why the file
        // ends in two CRLFs and holds just two.
        globalf::WriteLog(QString());
        const QByteArray bytes = velmtest::logText();
        QVERIFY(bytes.endsWith(QByteArray(" - Trainer --- Ausführen : Programm beenden\r\n\r\n")));
        QCOMPARE(bytes.count("\r\n"), 2);
        // Every write succeeded, so no message box appeared.
        QVERIFY(env.messages.isEmpty());
    }

    void logAppendsAcrossRunsAndDeleteStartsAfresh()
    {
        velmtest::TestEnvironment env;
        velm::settings().general().setLogEnabled(true);
        globalf::WriteLog(QStringLiteral("eins"));
        globalf::WriteLog(QStringLiteral("zwei"));
        // ReadLogLines gives one item per entry, in the order written.
        QCOMPARE(globalf::ReadLogLines().size(), 2);
        QVERIFY(globalf::ReadLogLines().at(1).endsWith(QStringLiteral("--- zwei")));
        globalf::DeleteLogFile();
        QVERIFY(!QFile::exists(globalf::LogFilePath()));
        // Reading a missing file gives an empty list.
        QVERIFY(globalf::ReadLogLines().isEmpty());
        globalf::WriteLog(QStringLiteral("drei"));
        QCOMPARE(globalf::ReadLogLines().size(), 1);
    }

    // A log that cannot be written is told once per run, however many entries follow; once it
    // can be written again, the log goes on and says how many entries are missing.
    void unwritableLogIsToldOnceAndTheProgramGoesOn_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::addColumn<QString>("box");
        QTest::newRow("folder in the way") << false << "\r\nFehler beim Öffnen der Logdatei.";
        QTest::newRow("disk full") << true << "\r\nFehler beim Schreiben der Logdatei.";
    }
    void unwritableLogIsToldOnceAndTheProgramGoesOn()
    {
        QFETCH(bool, diskFull);
        QFETCH(QString, box);
        velmtest::TestEnvironment env;
        // Registers the one error box this row expects.
        env.expectError(box);
        velm::settings().general().setLogEnabled(true);
        // Written first so the file exists and has a size for the limit below.
        globalf::WriteLog(QStringLiteral("eins"));
        const QString path = globalf::LogFilePath();
        {
            rlimit before{};
            if (diskFull) {
                // Every write that would make the file longer fails, as on a full disk.
                std::signal(SIGXFSZ, SIG_IGN);
                getrlimit(RLIMIT_FSIZE, &before);
                rlimit limit = before;
                // The limit is the file's current size, so every append fails while nothing
                // already in the file is lost.
                limit.rlim_cur = static_cast<rlim_t>(QFileInfo(path).size());
                setrlimit(RLIMIT_FSIZE, &limit);
            } else {
                // A folder where the file should be: neither creating nor appending can work.
                QVERIFY(QFile::rename(path, path + QStringLiteral(".alt")));
                // A folder named logfile.txt in the program directory blocks the log file's path.
                QVERIFY(QDir(env.programDirectory()).mkdir(QStringLiteral("logfile.txt")));
            }
            // The 27 failing entries are counted again in the note written once the log works
            // again.
            for (int i = 0; i < 27; ++i)
                globalf::WriteLog(QStringLiteral("verloren"));
            // The old limit is restored before any further write; otherwise the recovery below
            // would fail too.
            if (diskFull)
                setrlimit(RLIMIT_FSIZE, &before);
        }
        // One box for all 27 failed writes.
        QCOMPARE(env.messageTexts(), QStringList{box});
        if (!diskFull) {
            QVERIFY(QDir(env.programDirectory()).rmdir(QStringLiteral("logfile.txt")));
            // The original file is put back so that its first entry is read below.
            QVERIFY(QFile::rename(path + QStringLiteral(".alt"), path));
        }
        globalf::WriteLog(QStringLiteral("zwei"));
        const QStringList lines = globalf::ReadLogLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].endsWith(QStringLiteral("--- eins")));
        // The note sits between the last entry written and the first one after recovery, and
        // carries the number of lost entries.
        QVERIFY2(lines[1].endsWith(
                     QStringLiteral("--- Ausführen : [Fehler] Logdatei war nicht beschreibbar, 27 Einträge fehlen")),
                 qPrintable(lines[1]));
        QVERIFY(lines[2].endsWith(QStringLiteral("--- zwei")));
        // No second box appears after recovery.
        QCOMPARE(env.messages.size(), 1);
    }

    void extractNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("grams") << "500 g" << 500;
        // Every digit in the text counts, wherever it stands: 1a2b3 gives 123.
        QTest::newRow("mixed") << "1a2b3" << 123;
        // Text without digits gives 0, not an error.
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("no digits") << "abc" << 0;
        QTest::newRow("leading zeros") << "050" << 50;
        QTest::newRow("blanks") << "   " << 0;
        // The largest int still converts; one more throws (next test).
        QTest::newRow("largest") << "2147483647" << 2147483647;
    }
    void extractNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        QCOMPARE(globalf::ExtractNumber(text), expected);
    }

    void extractNumberBeyond32BitsIsAConversionError()
    {
        // 2147483648 is one past the int maximum.
        QVERIFY_THROWS_EXCEPTION(velm::ConversionError, globalf::ExtractNumber(QStringLiteral("2147483648")));
        // A trailing unit does not change this for a number too large for an int.
        QVERIFY_THROWS_EXCEPTION(velm::ConversionError, globalf::ExtractNumber(QStringLiteral("99999999999 g")));
    }

    void backupDirectoryCheck()
    {
        velmtest::TestEnvironment env;
        // Registered first, because the nested case at the end shows this box.
        env.expectError(QStringLiteral("Fehler beim Anlegen des Backupverzeichnisses."));
        const QString path = QDir(env.programDirectory()).filePath(QStringLiteral("Backup"));

        env.scriptedAnswers = {globalf::MessageAnswer::No};
        // Answered No: the call returns false and nothing is created.
        QVERIFY(!globalf::CheckBackupDirectory(path));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral("\r\nBackupverzeichnis nicht gefunden. Neu anlegen ?")});

        env.scriptedAnswers = {globalf::MessageAnswer::Yes};
        QVERIFY(globalf::CheckBackupDirectory(path));
        QVERIFY(QFileInfo(path).isDir());

        // Cleared so the next call can show that an existing folder brings no question.
        env.messages.clear();
        QVERIFY(globalf::CheckBackupDirectory(path)); // exists: no question
        QVERIFY(env.messages.isEmpty());

        // Only one level is created.
        env.scriptedAnswers = {globalf::MessageAnswer::Yes};
        // Folder a does not exist, so b cannot be made: the call returns false and shows the error
        // box.
        QVERIFY(!globalf::CheckBackupDirectory(QDir(env.programDirectory()).filePath(QStringLiteral("a/b"))));
        QVERIFY(env.messageTexts().contains(QStringLiteral("\r\nFehler beim Anlegen des Backupverzeichnisses.")));
    }

    // Each notice stays up until its work is done and at least 300 ms in all; nothing waits
    // longer than that, and nothing at all on an unattended close.
    void infoMessageWaitsOnlyWhatItsWorkLeavesOver_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("interactive") << false;
        QTest::newRow("unattended") << true;
    }
    void infoMessageWaitsOnlyWhatItsWorkLeavesOver()
    {
        QFETCH(bool, unattended);
        velmtest::TestEnvironment env;
        // Unattended close skips every wait, so waits stays empty in that row.
        globalf::SetUnattendedClose(unattended);
        QList<int> waits;
        // Waits are recorded instead of made, so the test runs at full speed and can check every
        // length.
        globalf::SetWaitFunction([&](int ms) { waits << ms; });
        for (int i = 0; i < 4; ++i) {
            globalf::ShowInfoMessage(QStringLiteral("Bitte warten...Sichere Schützendaten."));
            QCOMPARE(TInfo_Form::instance().text(), QStringLiteral("Bitte warten...Sichere Schützendaten."));
            QVERIFY(TInfo_Form::instance().isVisible());
            // The previous notice had its time first (unless this machine took that long itself).
            QVERIFY(waits.size() <= (unattended ? 0 : i));
        }
        globalf::HideInfoMessage();
        QVERIFY(!TInfo_Form::instance().isVisible());
        // Switched back so later notices wait as usual.
        globalf::SetUnattendedClose(false);
        // At most one wait for each notice: the three that were replaced and the one hidden here.
        QVERIFY(waits.size() <= (unattended ? 0 : 4));
        for (int ms : std::as_const(waits))
            QVERIFY2(ms > 0 && ms <= globalf::InfoMinimumMs, qPrintable(QString::number(ms)));
        waits.clear();
        globalf::HideInfoMessage(); // no notice up: nothing to wait for
        QVERIFY(waits.isEmpty());
    }

    void soundIsRefusedAtOnceWhenSwitchedOffOrUnknown()
    {
        velmtest::TestEnvironment env;
        velm::settings().general().setSoundEnabled(false);
        // With sound off, even a known name is refused.
        QVERIFY(!globalf::PlayWaveResource(QStringLiteral("Treffer")));
        velm::settings().general().setSoundEnabled(true);
        // An unknown name is refused although sound is on.
        QVERIFY(!globalf::PlayWaveResource(QStringLiteral("Applaus")));
    }

    void soundResourcesAreDelivered()
    {
        for (const char *name : {":/sounds/treffer.wav", ":/sounds/fehler.wav"}) {
            velmtest::TestEnvironment env;
            velm::settings().general().setSoundEnabled(true);
            // Called once so the sound resources are registered before the files are opened by
            // path.
            globalf::PlayWaveResource(QStringLiteral("treffer")); // registers the resources
            QFile wav(QString::fromLatin1(name));
            QVERIFY2(wav.open(QIODevice::ReadOnly), name);
            // Each file starts with RIFF, the header of the WAV container.
            QVERIFY(wav.read(4) == "RIFF");
        }
    }

    void exerciseHandOver()
    {
        velmtest::TestEnvironment env;
        // Started at 9 so the test can see that the fetch overwrites them.
        int p1 = 9, p2 = 9, p3 = 9;
        globalf::FetchExerciseSetup(p1, p2, p3);
        // Before anything is stored, the kind is −1 and all three values are 0.
        QCOMPARE(globalv::ExerciseSetup.kind, -1);
        QCOMPARE(QList<int>({p1, p2, p3}), QList<int>({0, 0, 0}));
        // The first argument is the kind; the other three come back from the fetch in the same
        // order.
        globalf::StoreExerciseSetup(2, 100, 5, 0);
        globalf::FetchExerciseSetup(p1, p2, p3);
        QCOMPARE(globalv::ExerciseSetup.kind, 2);
        QCOMPARE(QList<int>({p1, p2, p3}), QList<int>({100, 5, 0}));
    }

    void helpTopicFileName()
    {
        velmtest::TestEnvironment env;
        // Topic number to file: the program directory, HtmlHelp, then the number with .htm.
        QCOMPARE(globalf::HelpFileName(1310), env.programDirectory() + QStringLiteral("/HtmlHelp/1310.htm"));
    }
};

// QTEST_MAIN provides the QApplication that the info form's widgets need.
QTEST_MAIN(ServicesTest)
#include "tst_services.moc"
