#include "data/ui/pers_record_form.h"
#include "data/ui/perssel_form.h"
#include "exercises/zf_form.h"
#include "exercises/zf_params.h"
#include "exercises/zfsetup_form.h"
#include "shared/fast_timer.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "support/small_disk.h"
#include "zf_fixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTreeWidget>
#include <QtTest>

using namespace velm;

using exercises::Phase;
using velmtest::ZfFixture;
using velmtest::rowTexts;

namespace {

// The window as the main window launches it: parameters set, shown.
struct Station {
    Station(ZfFixture &fx, int target, int length) : form(&fx.link)
    {
        zfparams::ZFTargetChoice = target;
        zfparams::ZFSeriesLength = length;
        form.show();
    }
    TZF_Form form;
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            form.Messtimer->tick();
    }
};

const QString kDiscardQuestion = QStringLiteral(
    "\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche werden nicht gespeichert.\r\n\r\n"
    "Messung wirklich abbrechen ?");

} // namespace

class ZfFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { zfparams::ZFTargetChoice = 0, zfparams::ZFSeriesLength = 10; }

    void setupDialog_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("free");
        QTest::addColumn<int>("freeValue");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("length");
        QTest::newRow("defaults") << -1 << -1 << false << 0 << 0 << 10;
        QTest::newRow("100 g single shot") << 1 << 0 << false << 0 << 100 << 1;
        QTest::newRow("50 g, 20") << 0 << 3 << false << 0 << 50 << 20;
        QTest::newRow("200 g, 5") << 2 << 1 << false << 0 << 200 << 5;
        QTest::newRow("free value beats complete series") << 3 << 2 << true << 350 << 350 << 10;
        QTest::newRow("free value at the lower bound") << 0 << 0 << true << 10 << 10 << 1;
        QTest::newRow("free value at the upper bound") << 0 << 0 << true << 1000 << 1000 << 1;
    }
    void setupDialog()
    {
        QFETCH(int, weight);
        QFETCH(int, count);
        QFETCH(bool, free);
        QFETCH(int, freeValue);
        QFETCH(int, target);
        QFETCH(int, length);
        velmtest::TestEnvironment env;
        TZFSetup_Form setup;
        setup.show();
        if (weight >= 0)
            setup.Gew_Buttons->button(weight)->click();
        if (count >= 0)
            setup.Anz_Buttons->button(count)->click();
        setup.CB_Sollwert->setChecked(free);
        if (free)
            setup.Soll_SpinEdit->setValue(freeValue);
        setup.OK_Button->click();
        QCOMPARE(setup.result(), int(QDialog::Accepted));
        QCOMPARE(zfparams::ZFTargetChoice, target);
        QCOMPARE(zfparams::ZFSeriesLength, length);
    }

    // A free target outside 10 to 1000 g, typed, is refused by name; the dialog stays open and
    // nothing changes until a good value is given.
    void setupRefusesFreeTargetOutOfRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("5") << "5";
        QTest::newRow("0") << "0";
        QTest::newRow("empty") << "";
        QTest::newRow("5000") << "5000";
        QTest::newRow("9") << "9";
    }
    void setupRefusesFreeTargetOutOfRange()
    {
        QFETCH(QString, typed);
        velmtest::TestEnvironment env;
        env.expectError(QStringLiteral("Bitte geben Sie als anderen Sollwert einen Wert von 10 bis 1000 Gramm ein."));
        TZFSetup_Form setup;
        zfparams::ZFTargetChoice = 200;
        zfparams::ZFSeriesLength = 5;
        setup.show();
        setup.CB_Sollwert->setChecked(true);
        QLineEdit *edit = setup.Soll_SpinEdit->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        setup.OK_Button->click();
        QCOMPARE(env.messageTexts(), QStringList{QStringLiteral(
                                         "\r\nBitte geben Sie als anderen Sollwert einen Wert von 10 bis 1000 Gramm ein.")});
        QCOMPARE(env.messages[0].kind, globalf::MessageKind::Error);
        QVERIFY(setup.isVisible());
        QCOMPARE(setup.result(), int(QDialog::Rejected));
        QCOMPARE(zfparams::ZFTargetChoice, 200);
        QCOMPARE(zfparams::ZFSeriesLength, 5);

        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("10"));
        setup.OK_Button->click();
        QVERIFY(!setup.isVisible());
        QCOMPARE(zfparams::ZFTargetChoice, 10);
        // The arrows stay within the range.
        setup.Soll_SpinEdit->setValue(1000);
        setup.Soll_SpinEdit->stepUp();
        QCOMPARE(setup.Soll_SpinEdit->value(), 1000);
        setup.Soll_SpinEdit->setValue(10);
        setup.Soll_SpinEdit->stepDown();
        QCOMPARE(setup.Soll_SpinEdit->value(), 10);
    }

    void setupCancelAndInformation()
    {
        velmtest::TestEnvironment env;
        TZFSetup_Form setup;
        zfparams::ZFTargetChoice = 200;
        zfparams::ZFSeriesLength = 5;
        setup.show();
        setup.Gew_Buttons->button(0)->click();
        setup.Cancel_Button->click();
        QCOMPARE(setup.result(), int(QDialog::Rejected));
        QCOMPARE(zfparams::ZFTargetChoice, 200);
        QCOMPARE(zfparams::ZFSeriesLength, 5);

        setup.Info_Button->click();
        QCOMPARE(env.messages.size(), 1);
        QCOMPARE(env.messages[0].kind, globalf::MessageKind::Information);
        QVERIFY(env.messages[0].text.startsWith(QStringLiteral("Durchführung der Messung\r\n\r\nDie Meßwerterfassung")));
        QVERIFY(env.messages[0].text.contains(QStringLiteral("Schaltfläche\r\n\"Start\" begonnen.")));
        QVERIFY(env.messages[0].text.endsWith(QStringLiteral("bis\r\ndahin registrierten Meßwerte vorgenommen.")));
    }

    // The whole road of one attempt at 100 g with the live bar, stored under the shooter.
    void singleShotStoredUnderShooter()
    {
        ZfFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 4);
        fx.activate(anna);
        Station st(fx, 100, 1);
        TZF_Form &zf = st.form;
        QCOMPARE(zf.MaxLabel->text(), QStringLiteral("Sollmarke 100 g"));
        QCOMPARE(zf.litLamp(), int(exercises::Red));
        QCOMPARE(globalv::ExerciseSetup.kind, 1);
        QCOMPARE(globalv::ExerciseSetup.p1, 100);
        QCOMPARE(globalv::ExerciseSetup.p2, 1);

        // Offline at Start: the window goes online through the main window.
        zf.OK_ButtonClick();
        QCOMPARE(fx.goOnlineCalls, 1);
        QVERIFY(!globalv::OfflineMode);
        QCOMPARE(zf.StatusInfo_Label->text(), QStringLiteral("Meßbeginn..."));
        QCOMPARE(globalv::ActivityText, QStringLiteral("Meßwerterfassung"));
        QVERIFY(!zf.OK_Button->isEnabled()); // a second Start cannot start a second run
        QVERIFY(zf.Messtimer->isRunning());
        // The countdown runs on the timer: red, then yellow after PauseSeconds (2) x 500 ms.
        st.ticks(199);
        QCOMPARE(zf.litLamp(), int(exercises::Red));
        st.ticks(1);
        QCOMPARE(zf.litLamp(), int(exercises::Yellow));
        st.ticks(200);
        QVERIFY(!fx.sim->streaming());
        QCOMPARE(zf.Cancel_Button->text(), QStringLiteral("&Abbruch"));

        zf.Messtimer->tick();
        QCOMPARE(zf.litLamp(), int(exercises::Green));
        QCOMPARE(zf.StatusInfo_Label->text(), QStringLiteral("Versuch (1/1) läuft..."));
        QVERIFY(fx.sim->streaming());
        QCOMPARE(velmtest::tickUntilStopped(zf), 400);
        QVERIFY(!fx.sim->streaming());
        QCOMPARE(zf.litLamp(), int(exercises::Red));
        QCOMPARE(zf.Messwert_Label->text(), QStringLiteral("100"));
        QCOMPARE(zf.Cancel_Button->text(), QStringLiteral("&Fertig"));
        QCOMPARE(zf.Erg_ListView->topLevelItemCount(), 1);
        QCOMPARE(rowTexts(*zf.Erg_ListView, 0), (QStringList{"1", QStringLiteral("gültig"), "100,0", "100", "0,0"}));
        QCOMPARE(zf.AnzMess_Label->text(), QStringLiteral("1"));
        QCOMPARE(zf.Diff_Label->text(), QStringLiteral("0,0"));
        QCOMPARE(zf.AnzTF_Label->text(), QStringLiteral("1 / 0"));
        QVERIFY(fx.storedZfRows().isEmpty());

        zf.Cancel_Button->click();
        QVERIFY(!zf.isVisible());
        QCOMPARE(zf.result(), int(QDialog::Accepted));
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].name, QStringLiteral("Meier"));
        QCOMPARE(rows[0].vorname, QStringLiteral("Anna"));
        QVERIFY(rows[0].ergebnis);
        QCOMPARE(rows[0].mittelwert, 100.0);
        QCOMPARE(rows[0].zfAzg, 100);
        QCOMPARE(rows[0].zfMin, 0.0);
        QVERIFY(!rows[0].zfb);
        QCOMPARE(rows[0].datum, QDate::currentDate().toString(Qt::ISODate));
        // The training count grows and is kept with the shooter.
        QCOMPARE(globalv::ActiveShooterRounds, 5);
        QCOMPARE(fx.storedRounds(anna.nummer), 5);
        QVERIFY(fx.shownShooter > 0);
    }

    // Stored mean and deviation are the one-decimal values the list shows.
    void storedValuesMatchShownValues()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Kurz"), QStringLiteral("Karl")));
        fx.sim->setForceLevel(568); // 569 units / 6 = 94.83 -> 95 g
        Station st(fx, 100, 1);
        velmtest::runWholeSeries(st.form);
        QCOMPARE(rowTexts(*st.form.Erg_ListView, 0), (QStringList{"1", QStringLiteral("gültig"), "95,0", "100", "5,0"}));
        fx.sim->setForceLevel(562); // 563 / 6 = 93.8 -> 94 g
        st.form.Cancel_Button->click();
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].mittelwert, 95.0);
        QCOMPARE(rows[0].zfMin, 5.0);
    }

    // Every stored attempt keeps its course: the 400 gram values the attempt saw, in order.
    void courseStoredWithEachRow()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        // A pull that rises and falls, and differs from attempt to attempt.
        auto calls = std::make_shared<int>(0);
        fx.sim->setForceFunction([calls](qint64 ms) { return std::uint16_t(400 + (ms * 7 + ++*calls) % 900); });
        Station st(fx, 100, 3);
        const auto seen = velmtest::WatchCourses(st.form.engine());
        velmtest::runWholeSeries(st.form);
        st.form.Cancel_Button->click();
        QCOMPARE(seen->size(), 3);
        QCOMPARE(seen->first().size(), 400);
        QCOMPARE(fx.storedCourses(velm_d::ResultKind::ZF), *seen);
        QVERIFY(seen->at(0) != seen->at(1));
    }

    void completeSeriesOfFive()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 0, 5);
        QCOMPARE(st.form.MaxLabel->text(), QStringLiteral("Sollmarke 50 g"));
        st.form.OK_ButtonClick();
        // "&Fertig" only once the last target is done, never between the targets.
        QStringList targetsShown{st.form.MaxLabel->text()};
        while (st.form.Messtimer->isRunning()) {
            QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Abbruch"));
            QVERIFY(!st.form.OK_Button->isEnabled());
            st.form.Messtimer->tick();
            if (targetsShown.last() != st.form.MaxLabel->text())
                targetsShown << st.form.MaxLabel->text();
        }
        QCOMPARE(targetsShown, (QStringList{QStringLiteral("Sollmarke 50 g"), QStringLiteral("Sollmarke 100 g"),
                                            QStringLiteral("Sollmarke 200 g")}));
        QCOMPARE(st.form.engine().phase(), Phase::Done);
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Fertig"));
        QCOMPARE(zfparams::ZFTargetChoice, -1);
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 15);
        for (int i = 0; i < 15; ++i) {
            const QStringList texts = rowTexts(*st.form.Erg_ListView, i);
            QCOMPARE(texts[0], QString::number(i + 1));
            QCOMPARE(texts[3], QString::number(i < 5 ? 50 : i < 10 ? 100 : 200));
        }
        QCOMPARE(st.form.AnzMess_Label->text(), QStringLiteral("15"));
        QCOMPARE(st.form.AnzTF_Label->text(), QStringLiteral("5 / 10"));
        QCOMPARE(st.form.Diff_Label->text(), QStringLiteral("50,0")); // (5 x 100 + 5 x 0 + 5 x 50) / 15
        st.form.Cancel_Button->click();
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 15);
        for (int i = 0; i < 15; ++i) {
            QCOMPARE(rows[i].zfAzg, i < 5 ? 50 : i < 10 ? 100 : 200);
            QCOMPARE(rows[i].ergebnis, i >= 5 && i < 10);
        }
    }

    // "&Abbruch", Escape and the close box end the window the same way: nothing is stored, the
    // round still counts, and once attempts are judged the user is asked first.
    void abortMidSeries_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("discard");
        QTest::newRow("button in the countdown") << "button" << 100 << 100 << false << true;
        QTest::newRow("close box mid attempt") << "closebox" << 100 << 600 << false << true;
        QTest::newRow("button in the pause after a judged attempt") << "button" << 100 << 900 << true << true;
        QTest::newRow("Escape between the targets") << "escape" << 0 << 900 << true << true;
        QTest::newRow("close box, then no: the series goes on") << "closebox" << 100 << 900 << true << false;
    }
    void abortMidSeries()
    {
        QFETCH(QString, how);
        QFETCH(int, target);
        QFETCH(int, ticks);
        QFETCH(bool, asked);
        QFETCH(bool, discard);
        ZfFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        fx.activate(anna);
        Station st(fx, target, target ? 5 : 1);
        st.form.OK_ButtonClick();
        st.ticks(ticks);
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Abbruch"));
        if (!discard)
            fx.env.scriptedAnswers = {globalf::MessageAnswer::No};
        if (how == QLatin1String("button"))
            st.form.Cancel_Button->click();
        else if (how == QLatin1String("escape"))
            QTest::keyClick(&st.form, Qt::Key_Escape);
        else
            st.form.close();
        QCOMPARE(fx.env.messageTexts(), asked ? QStringList{kDiscardQuestion} : QStringList());
        if (!discard) {
            QVERIFY(st.form.isVisible());
            QVERIFY(st.form.Messtimer->isRunning());
            velmtest::tickUntilStopped(st.form);
            st.form.Cancel_Button->click();
            QCOMPARE(fx.storedZfRows().size(), 5);
            return;
        }
        QVERIFY(!st.form.isVisible());
        QVERIFY(!st.form.Messtimer->isRunning());
        QVERIFY(!fx.sim->streaming());
        QVERIFY(fx.storedZfRows().isEmpty());
        QCOMPARE(fx.storedRounds(anna.nummer), 1); // the round still counts
        QVERIFY(st.form.OK_Button->isEnabled());
    }

    void blindSeries()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        globalv::BlindMode = true;
        Station st(fx, 100, 1);
        QVERIFY(st.form.Anzeige_GroupBox->isHidden());
        QCOMPARE(globalv::ExerciseSetup.kind, 2);
        st.form.OK_ButtonClick();
        st.ticks(500);
        QCOMPARE(st.form.Messwert_Label->text(), QStringLiteral("100")); // the value is still shown
        QCOMPARE(st.form.MW_Paintbox->level(), 0);                       // the bar is not
        velmtest::tickUntilStopped(st.form);
        st.form.Cancel_Button->click();
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].zfb);

        // The next showing with display shows the bar again.
        globalv::BlindMode = false;
        st.form.show();
        QVERIFY(!st.form.Anzeige_GroupBox->isHidden());
    }

    // "wiederholen" skips the setup: the window takes the stored parameters.
    void repeatUsesStoredSetup()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 200, 1);
        velmtest::runWholeSeries(st.form);
        st.form.Cancel_Button->click();

        zfparams::ZFTargetChoice = 50;
        zfparams::ZFSeriesLength = 20;
        globalv::RepeatMode = true;
        st.form.show();
        QCOMPARE(zfparams::ZFTargetChoice, 200);
        QCOMPARE(zfparams::ZFSeriesLength, 1);
        QCOMPARE(st.form.MaxLabel->text(), QStringLiteral("Sollmarke 200 g"));
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 0);
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Abbruch"));
        velmtest::runWholeSeries(st.form);
        QCOMPARE(rowTexts(*st.form.Erg_ListView, 0)[0], QStringLiteral("1")); // numbering starts afresh
        st.form.Cancel_Button->click();
        QCOMPARE(fx.storedZfRows().size(), 2);
        QCOMPARE(fx.storedZfRows()[1].zfAzg, 200);
    }

    // A series is stored whole or not at all; rows stored earlier stay as they were.
    void storingFailureKeepsEarlierRows()
    {
        ZfFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        fx.activate(anna);
        {
            Station first(fx, 100, 1);
            velmtest::runWholeSeries(first.form);
            first.form.Cancel_Button->click();
        }
        QCOMPARE(fx.storedZfRows().size(), 1);
        QVERIFY(fx.execOnZfFile(QStringLiteral("CREATE TRIGGER refuse_200 BEFORE INSERT ON ZF WHEN NEW.ZF_AZG = 200 "
                                               "BEGIN SELECT RAISE(ABORT, 'Datenträger voll'); END")));

        Station st(fx, 0, 1);
        velmtest::runWholeSeries(st.form);
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 3);
        fx.env.scriptedAnswers = {globalf::MessageAnswer::Ok, globalf::MessageAnswer::No};
        fx.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten !"));
        st.form.Cancel_Button->click();
        QCOMPARE(fx.env.messages.size(), 3);
        QVERIFY(fx.env.messages[0].text.startsWith(QStringLiteral("\r\nFehler beim Schreiben der Daten !")));
        QCOMPARE(fx.env.messages[0].kind, globalf::MessageKind::Error);
        QCOMPARE(fx.env.messages[1].text, QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?"));
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].zfAzg, 100);
        QVERIFY(!st.form.isVisible());
        QCOMPARE(fx.storedRounds(anna.nummer), 2);
        // Declined to try again: the series is not lost, it waits in a file beside the tables.
        const QStringList rescue = fx.rescueFileLines(QStringLiteral("ZF"));
        QVERIFY(fx.env.messages[2].text.startsWith(
            QStringLiteral("\r\nDie Meßreihe wurde nicht in der Datenbank gespeichert.\r\nSie steht in der Datei\r\n")));
        QCOMPARE(rescue.size(), 4);
        QCOMPARE(rescue[0],
                 QStringLiteral("Name;Vorname;Ergebnis;Mittelwert in g;Vorgabe in g;Abweichung in %;Blindserie;Datum;Zeit"));
        QVERIFY(rescue[1].startsWith(QStringLiteral("Meier;Anna;ungültig;100,0;50;100,0;nein;")));
        QVERIFY(rescue[3].startsWith(QStringLiteral("Meier;Anna;ungültig;100,0;200;50,0;nein;")));
    }

    // Ended from outside (logout, shutdown) at "&Fertig": the series is stored without a
    // question; when storing fails, once, the rows go to the rescue file and the log says so.
    // An unfinished series is not stored but kept in the rescue file; nothing asks or loops.
    void unattendedClose_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("storingFails");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("rescued");
        QTest::newRow("finished series") << true << false << 5 << 0;
        QTest::newRow("finished series, storing fails") << true << true << 0 << 5;
        QTest::newRow("unfinished series") << false << false << 0 << 2;
    }
    void unattendedClose()
    {
        QFETCH(bool, finished);
        QFETCH(bool, storingFails);
        QFETCH(int, stored);
        QFETCH(int, rescued);
        ZfFixture fx;
        velm::settings().general().setLogEnabled(true);
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        if (storingFails)
            QVERIFY(fx.execOnZfFile(
                QStringLiteral("CREATE TRIGGER refuse_all BEFORE INSERT ON ZF BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")));
        fx.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten !"));
        Station st(fx, 100, 5);
        st.form.OK_ButtonClick();
        if (finished)
            velmtest::tickUntilStopped(st.form);
        else
            st.ticks(400 + 2 * 800);
        fx.closeUnattended(st.form);
        QCOMPARE(fx.storedZfRows().size(), stored);
        const QStringList rescue = fx.rescueFileLines(QStringLiteral("ZF"));
        QCOMPARE(rescue.size(), rescued ? rescued + 1 : 0);
        QFile log(globalf::LogFilePath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString logText = QString::fromUtf8(log.readAll());
        QCOMPARE(logText.count(QStringLiteral("Ausführen : [Run] ZF Messung\r\n")), 1);
        QCOMPARE(logText.contains(QStringLiteral("Ausführen : [Sicherung] ZF Meßreihe mit")), rescued > 0);
    }

    // Once the cause is gone, trying again stores the whole series.
    void storingCanBeTriedAgain()
    {
        ZfFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        fx.activate(anna);
        QVERIFY(fx.execOnZfFile(
            QStringLiteral("CREATE TRIGGER refuse_all BEFORE INSERT ON ZF BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")));
        Station st(fx, 100, 5);
        velmtest::runWholeSeries(st.form);
        int questions = 0;
        globalf::SetMessageAnswerer([&](const globalf::MessageRequest &request) {
            if (request.buttons != globalf::MessageButtons::YesNo)
                return globalf::MessageAnswer::Ok;
            ++questions;
            fx.execOnZfFile(QStringLiteral("DROP TRIGGER refuse_all"));
            return globalf::MessageAnswer::Yes;
        });
        st.form.Cancel_Button->click();
        QCOMPARE(questions, 1);
        QCOMPARE(fx.storedZfRows().size(), 5);
    }

    // A full data folder: the rescue file lands whole in the station's folder, and the box
    // names that file; nothing cut or empty is left in the data folder. The same when the
    // program is ended from outside.
    void rescueFileOnAFullDiskGoesToTheNextPlace_data()
    {
        QTest::addColumn<bool>("unattended");
        QTest::newRow("declined to try again") << false;
        QTest::newRow("unattended close") << true;
    }
    void rescueFileOnAFullDiskGoesToTheNextPlace()
    {
        QFETCH(bool, unattended);
        ZfFixture fx;
        velm::settings().general().setLogEnabled(true);
        fx.activate(fx.addShooter(QStringLiteral("=1+1"), QStringLiteral("Anna")));
        QVERIFY(fx.execOnZfFile(
            QStringLiteral("CREATE TRIGGER refuse_all BEFORE INSERT ON ZF BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")));
        Station st(fx, 100, 5);
        velmtest::runWholeSeries(st.form);
        const QString dataDirectory = fx.data->dataDirectory();
        fx.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten !"));
        {
            // The open tables keep their files below the mount; new files meet the full disk.
            velmtest::SmallDisk disk(dataDirectory);
            // Without root the data folder refuses the file by its rights instead.
            if (!disk.mounted())
                QVERIFY(QFile::setPermissions(dataDirectory, QFile::ReadOwner | QFile::ExeOwner));
            fx.env.scriptedAnswers = {globalf::MessageAnswer::Ok, globalf::MessageAnswer::No};
            globalf::SetUnattendedClose(unattended);
            if (unattended)
                st.form.close();
            else
                st.form.Cancel_Button->click();
            globalf::SetUnattendedClose(false);
            const QStringList left = QDir(dataDirectory).entryList({QStringLiteral("Nicht gespeicherte*")}, QDir::Files);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(','))));
            if (!disk.mounted())
                QFile::setPermissions(dataDirectory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QDir station(fx.env.programDirectory());
        const QStringList files = station.entryList({QStringLiteral("Nicht gespeicherte Meßreihe ZF *.csv")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString path = station.filePath(files[0]);
        // The training round counted after it meets the full disk too: that box comes later.
        QStringList boxes = fx.env.messageTexts().filter(QStringLiteral("nicht in der Datenbank gespeichert"));
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0],
                 QStringLiteral("\r\nDie Meßreihe wurde nicht in der Datenbank gespeichert.\r\nSie steht in der Datei\r\n")
                     + QDir::toNativeSeparators(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 6);
        // The name is text to a spreadsheet, not a formula.
        QVERIFY2(lines[5].startsWith(QStringLiteral("'=1+1;Anna;")), qPrintable(lines[5]));
    }

    // No place takes the whole file (every write is cut short): the box names no file, and
    // no cut file is left anywhere.
    void rescueFileWrittenNowhereNamesNoFile()
    {
        ZfFixture fx; // the log stays off: the size limit would stop it too, with a box of its own
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        QVERIFY(fx.execOnZfFile(
            QStringLiteral("CREATE TRIGGER refuse_all BEFORE INSERT ON ZF BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")));
        Station st(fx, 100, 5);
        velmtest::runWholeSeries(st.form);
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        fx.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten !"));
        fx.env.expectError(QStringLiteral("weder gespeichert noch in eine Datei geschrieben"));
        fx.env.expectError(QStringLiteral("Fehler beim Speichern der Einstellungen")); // the window's place
        fx.env.scriptedAnswers = {globalf::MessageAnswer::Ok, globalf::MessageAnswer::No};
        {
            velmtest::FileSizeLimit limit(100); // less than the header and five rows
            st.form.Cancel_Button->click();
        }
        qputenv("HOME", oldHome);
        QVERIFY(fx.env.messageTexts().contains(
            QStringLiteral("\r\nDie Meßreihe konnte weder gespeichert noch in eine Datei geschrieben werden.")));
        QVERIFY(fx.env.messageTexts().filter(QStringLiteral("Sie steht in der Datei")).isEmpty());
        for (const QString &folder : {fx.data->dataDirectory(), fx.env.programDirectory(), home.path()}) {
            const QStringList left = QDir(folder).entryList({QStringLiteral("Nicht gespeicherte*")},
                                                            QDir::Files | QDir::Hidden);
            QVERIFY2(left.isEmpty(), qPrintable(folder + QLatin1Char(':') + left.join(QLatin1Char(','))));
        }
    }

    // Rows go to the chosen shooter, also beside another with the same surname.
    void sameSurnameKeepsRowsApart()
    {
        ZfFixture fx;
        fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const auto bernd = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Bernd"));
        fx.activate(bernd);
        fx.data->PersTable().first(); // the table may stand elsewhere meanwhile
        Station st(fx, 100, 1);
        velmtest::runWholeSeries(st.form);
        st.form.Cancel_Button->click();
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].vorname, QStringLiteral("Bernd"));
        QCOMPARE(fx.storedRounds(bernd.nummer), 1);
    }

    void offlineStartThatCannotConnectStaysIdle()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        fx.sim->setSilent(true);
        Station st(fx, 100, 1);
        st.form.OK_ButtonClick();
        QCOMPARE(fx.goOnlineCalls, 1);
        QVERIFY(globalv::OfflineMode);
        QCOMPARE(st.form.engine().phase(), Phase::Ready);
        QVERIFY(!st.form.Messtimer->isRunning());
        QVERIFY(st.form.OK_Button->isEnabled());
        QCOMPARE(st.form.litLamp(), int(exercises::Red));

        fx.sim->setSilent(false);
        st.form.OK_ButtonClick();
        QVERIFY(!globalv::OfflineMode);
        QCOMPARE(st.form.engine().phase(), Phase::StartDelay);
        QVERIFY(st.form.Messtimer->isRunning());
    }

    // A controller that falls silent mid-series, in an attempt or in its tail window: that
    // attempt is not judged, the user is told, and the attempts judged before can still be
    // stored.
    void deviceFallsSilent_data()
    {
        QTest::addColumn<int>("ticksIntoSecondAttempt");
        QTest::newRow("mid attempt") << 200;
        QTest::newRow("in the tail window") << 394;
    }
    void deviceFallsSilent()
    {
        QFETCH(int, ticksIntoSecondAttempt);
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 100, 5);
        st.form.OK_ButtonClick();
        st.ticks(400 + 401 + 400); // countdown, first attempt, its pause
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 1);
        st.ticks(ticksIntoSecondAttempt);
        QCOMPARE(st.form.engine().phase(), Phase::Attempt);
        fx.sim->setSilent(true);
        fx.env.expectError(QStringLiteral("Das Gerät liefert keine Meßwerte."));
        QVERIFY(velmtest::tickUntilStopped(st.form) <= exercises::AttemptEngine::kSilenceTicks);
        QCOMPARE(st.form.engine().phase(), Phase::DeviceLost);
        QVERIFY(!fx.sim->streaming());
        QVERIFY(!fx.link.isOnline()); // the status bar says offline, F5 connects again
        QVERIFY(globalv::OfflineMode);
        QCOMPARE(fx.env.messageTexts(),
                 QStringList{
                     QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.")});
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 1);
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Fertig"));
        QCOMPARE(st.form.litLamp(), int(exercises::Red));
        QVERIFY(!st.form.OK_Button->isEnabled());
        st.form.Cancel_Button->click();
        QCOMPARE(fx.storedZfRows().size(), 1);
    }

    // Late ticks do not stretch an attempt: 400 samples take 2 s of real time from the start of
    // the controller's stream.
    void lateTicksCatchUp()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 100, 1);
        qint64 nowNs = 0;
        st.form.Messtimer->setClock([&] { return nowNs; });
        qint64 streamAt = -1;
        connect(&st.form.engine(), &exercises::AttemptEngine::streamStarted, [&] { streamAt = nowNs; });
        st.form.OK_ButtonClick();
        // Every tick arrives 8 ms after the previous one instead of 5 ms: the 2 s countdown and
        // the 2 s attempt still take 4 s, give or take a tick.
        while (st.form.engine().sampleIndex() < 400 && nowNs < 5'000'000'000) {
            nowNs += 8'000'000;
            st.form.Messtimer->processTimeout();
        }
        QVERIFY2(streamAt >= 2'000'000'000 && streamAt < 2'016'000'000, qPrintable(QString::number(streamAt)));
        QVERIFY2(nowNs - streamAt >= 1'992'000'000 && nowNs - streamAt < 2'008'000'000,
                 qPrintable(QString::number(nowNs - streamAt)));
        // Judged on the step after the last sample, which may fall into the same tick.
        if (st.form.Erg_ListView->topLevelItemCount() == 0) {
            nowNs += 8'000'000;
            st.form.Messtimer->processTimeout();
        }
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 1);
    }

    // The bar is kept, so a repaint shows the current force: red below, white above.
    void barRedrawnOnRepaint()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        fx.sim->setForceLevel(299); // 300 units, half of the 100 g target
        Station st(fx, 100, 1);
        st.form.OK_ButtonClick();
        st.ticks(450);
        QCOMPARE(st.form.MW_Paintbox->redTop(), 125);
        const QImage image = st.form.MW_Paintbox->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        QCOMPARE(image.pixelColor(int(50 * dpr), int(240 * dpr)), QColor(Qt::red));
        QCOMPARE(image.pixelColor(int(50 * dpr), int(10 * dpr)), QColor(Qt::white));
        st.form.Cancel_Button->click();
    }

    // A new user's road through the real windows: two shooters of the same surname are
    // entered, the second is chosen, and her series land under her in "ZF.db".
    void newUserRoadThroughTheWindows()
    {
        ZfFixture fx;
        TPersNeu_Form neu;
        for (const char *vorname : {"Anna", "Berta"}) {
            neu.show();
            neu.Name_Edit->setText(QStringLiteral("Meier"));
            neu.Vorname_Edit->setText(QString::fromLatin1(vorname));
            neu.SV_ComboBox->setEditText(QStringLiteral("SV Nord"));
            neu.OK_Button->click();
            QVERIFY(!neu.isVisible());
        }
        TPersSel_Form sel;
        sel.show();
        QCOMPARE(sel.PersLookupLB->count(), 2);
        sel.PersLookupLB->setCurrentRow(1);
        QCOMPARE(sel.PersLookupLB->currentItem()->text(), QStringLiteral("Meier, Berta"));
        sel.OK_Button->click();
        QCOMPARE(globalv::ActiveShooterFirstName, QStringLiteral("Berta"));

        TZFSetup_Form setup;
        TZF_Form zf(&fx.link);
        const auto runOnce = [&](int weight, int count) {
            setup.show();
            setup.Gew_Buttons->button(weight)->click();
            setup.Anz_Buttons->button(count)->click();
            setup.OK_Button->click();
            zf.show();
            velmtest::runWholeSeries(zf);
            zf.Cancel_Button->click();
        };
        runOnce(1, 0); // 100 g, "Einzelschuß"
        QCOMPARE(rowTexts(*zf.Erg_ListView, 0), (QStringList{"1", QStringLiteral("gültig"), "100,0", "100", "0,0"}));
        QCOMPARE(fx.storedZfRows().size(), 1);
        runOnce(3, 1); // "Komplettserie", "5er Serie"
        QCOMPARE(zf.Erg_ListView->topLevelItemCount(), 15);
        QCOMPARE(rowTexts(*zf.Erg_ListView, 14)[0], QStringLiteral("15"));
        const auto rows = fx.storedZfRows();
        QCOMPARE(rows.size(), 16);
        for (const auto &r : rows) {
            QCOMPARE(r.name, QStringLiteral("Meier"));
            QCOMPARE(r.vorname, QStringLiteral("Berta"));
        }
        // "&Abbruch" in the middle of a series stores nothing.
        setup.show();
        setup.OK_Button->click();
        zf.show();
        zf.OK_ButtonClick();
        for (int i = 0; i < 1000; ++i)
            zf.Messtimer->tick();
        zf.Cancel_Button->click();
        QCOMPARE(fx.storedZfRows().size(), 16);
        QCOMPARE(globalv::ActiveShooterRounds, 3);
    }
};

QTEST_MAIN(ZfFormTest)
#include "tst_zf_form.moc"
