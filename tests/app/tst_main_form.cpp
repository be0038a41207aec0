// The main window: battery gauge geometry, idle states, the exercise launch flow, online and
// offline switching against the in-process simulator, the shooter panel and the help pane.

#include "app/battery_gauge.h"
#include "app/forms.h"
#include "app/main_form.h"
#include "app/main_state.h"
#include "app/side_panels.h"
#include "data/velm_d.h"
#include "device/controller_link.h"
#include "exercises/pt_form.h"
#include "exercises/ptsetup_form.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/settings.h"
#include "shared/ui/user_doors.h"
#include "simulator/simulated_controller.h"
#include "support/simulator_fixture.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

using namespace velm;

using sim::Model;
using sim::SimulatedController;
using velmtest::logText;

namespace {
// Dialogs of the launch flow: each records that it was shown and answers as told.
struct LaunchDialogs {
    // Three plain dialogs stand in for the selection, setup and exercise windows. The runner tells
    // them apart by address, not by name.
    QDialog selection, setup, exercise;
    // Each entry reads "objectName@ActivityText", the activity caption as it stood when that
    // dialog was run.
    QStringList shown;
    int setupAnswer = QDialog::Accepted;
    bool selectionChoosesShooter = true;

    // Installs a modal runner that never shows anything. It records each dialog, marks a shooter
    // as active when the selection runs (if selectionChoosesShooter), returns setupAnswer for the
    // setup, and returns Accepted for all else.
    LaunchDialogs()
    {
        selection.setObjectName(QStringLiteral("selection"));
        setup.setObjectName(QStringLiteral("setup"));
        exercise.setObjectName(QStringLiteral("exercise"));
        // The runner captures this, so it is only valid while this LaunchDialogs lives. Each test
        // keeps its instance for its whole body, or installs another runner.
        globalf::SetModalRunner([this](QDialog &dialog) {
            shown << dialog.objectName() + QLatin1Char('@') + globalv::ActivityText;
            int answer = QDialog::Accepted;
            if (&dialog == &selection && selectionChoosesShooter)
                globalv::ShooterActive = true;
            if (&dialog == &setup)
                answer = setupAnswer;
            dialog.setResult(answer);
            return answer;
        });
    }
    // Hands the three addresses to LaunchExercise in the order selection, setup, exercise.
    mainwin::LaunchWindows windows() { return {&selection, &setup, &exercise}; }
};

// append returns the new row's key, which is stored in the copy returned. The row is not made
// current.
velm_d::Shooter storeShooter(velm_d::TData &data, const QString &name, const QString &vorname)
{
    velm_d::Shooter s;
    s.name = name;
    s.vorname = vorname;
    s.nummer = data.PersTable().append(s);
    return s;
}
} // namespace

// Each test gets a fresh SimulatorFixture with the Zoduda model on COM1 and a new ControllerLink.
// The link is released before the fixture that serves it.
class MainFormTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::SimulatorFixture> m_fix;
    std::unique_ptr<device::ControllerLink> m_link;

private Q_SLOTS:
    void init()
    {
        m_fix = std::make_unique<velmtest::SimulatorFixture>();
        velmtest::SimulatorFixture::useZodudaOnCom1();
        m_link = std::make_unique<device::ControllerLink>();
    }
    void cleanup()
    {
        m_link.reset();
        m_fix.reset();
        // Clears the global window registry, so no later test reaches windows destroyed with this
        // one.
        forms() = Forms{};
    }

    // ---- Battery gauge ------------------------------------------------------------------------

    void gaugeGeometry_data()
    {
        // The inputs are volts and offline. A row's name states its expected bar width and colour,
        // and -1 V stands for no reading.
        QTest::addColumn<double>("volts");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("barWidth");
        QTest::addColumn<QColor>("color");
        QTest::newRow("9.5 V: 50 px green") << 9.5 << false << true << 50 << QColor(0, 255, 0);
        QTest::newRow("6.0 V: 31 px red") << 6.0 << false << true << 31 << QColor(255, 0, 0);
        QTest::newRow("9.7 V: capped at 48 px") << 9.7 << false << true << 48 << QColor(0, 255, 0);
        QTest::newRow("not available") << -1.0 << false << false << 0 << QColor();
        // Offline hides the gauge even with a good 9.5 V reading.
        QTest::newRow("offline") << 9.5 << true << false << 0 << QColor();
    }
    void gaugeGeometry()
    {
        QFETCH(double, volts);
        QFETCH(bool, offline);
        QFETCH(bool, available);
        QFETCH(int, barWidth);
        QFETCH(QColor, color);
        // x0 shifts every horizontal position; the 2 and 21 show up vertically. With x0 = 300 the
        // left text is at (310, 3), the right text at (415, 3), the bar starts at x 361 and runs
        // from y 5 to 18, and the frame spans (360, 4) to (409, 18).
        const int x0 = 300;
        const mainwin::BatteryGaugeGeometry g = mainwin::ComputeBatteryGauge(volts, offline, x0, 2, 21);
        QCOMPARE(g.available, available);
        QCOMPARE(g.leftTextAt, QPoint(x0 + 10, 3));
        // Without a gauge only the text position and the "not available" text are defined, so
        // nothing else is compared.
        if (!available) {
            QCOMPARE(g.leftText, QStringLiteral("Akku nicht verfügbar"));
            return;
        }
        QCOMPARE(g.leftText, QStringLiteral("Akku  0%"));
        QCOMPARE(g.rightText, QStringLiteral("100%"));
        QCOMPARE(g.rightTextAt, QPoint(x0 + 115, 3));
        QCOMPARE(g.bar.left(), x0 + 61);
        QCOMPARE(g.bar.width(), barWidth);
        QCOMPARE(g.bar.top(), 2 + 3);
        QCOMPARE(g.bar.bottom(), 21 - 2 - 1);
        QCOMPARE(g.barColor, color);
        QCOMPARE(g.frame, QRect(QPoint(x0 + 60, 4), QPoint(x0 + 109, 18)));
        // The background shares the frame's right and bottom edges but starts one pixel inside its
        // left and top edges.
        QCOMPARE(g.background, QRect(QPoint(x0 + 61, 5), QPoint(x0 + 109, 18)));
    }

    // ---- Idle pass ----------------------------------------------------------------------------

    void idleStates_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("shooter");
        QTest::addColumn<bool>("tableEmpty");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("barVisible");
        QTest::addColumn<int>("kind");
        // expected: clear, online checked, battery, select, panel, bar item, repeat
        QTest::addColumn<QList<bool>>("expected");
        // A fresh start is offline with an empty table and no exercise kind (-1). The pinned row
        // keeps the caption while still offline, yet allows select and repeat.
        QTest::newRow("fresh start") << true << false << true << true << false << true << -1
                                     << QList<bool>{true, false, false, false, false, false, false};
        QTest::newRow("online with shooter") << false << true << false << false << false << false << 3
                                             << QList<bool>{false, true, true, true, true, true, true};
        QTest::newRow("pinned caption stays") << true << false << false << true << true << true << 1
                                              << QList<bool>{false, false, false, true, false, false, true};
    }
    void idleStates()
    {
        QFETCH(bool, offline);
        QFETCH(bool, shooter);
        QFETCH(bool, tableEmpty);
        QFETCH(bool, focused);
        QFETCH(bool, pinned);
        QFETCH(bool, barVisible);
        QFETCH(int, kind);
        QFETCH(QList<bool>, expected);
        // ComputeIdleState is a pure function of this input struct, so the table covers it without
        // any window.
        const mainwin::IdleState s = mainwin::ComputeIdleState({offline, shooter, tableEmpty, focused, pinned, barVisible,
                                                                kind});
        const QList<bool> actual{s.clearActivityText, s.onlineChecked,       s.batteryItemEnabled,
                                 s.selectEnabled,     s.shooterPanelVisible, s.showQuickStartItemEnabled,
                                 s.repeatEnabled};
        QCOMPARE(actual, expected);
        QVERIFY(s.measurementEnabled); // offline too: the exercises connect at their Start button
        // The shooter items follow the shooter flag alone, whatever the other inputs.
        QCOMPARE(s.shooterItemsEnabled, shooter);
    }

    // The first pass runs with nothing active: the activity text reaches Info_Label1, and repeat,
    // battery, delete and the shooter panel stay off. The second pass sets kind 2, an active
    // shooter and 4 rounds.
    void idlePassSetsTheMenus()
    {
        TMain_Form main(*m_link);
        globalv::ActivityText = QStringLiteral("Bestenliste");
        main.UpdateMainWindowState();
        QCOMPARE(main.Info_Label1->text(), QStringLiteral("Bestenliste"));
        QVERIFY(!main.Wiederholen1->isEnabled());
        QVERIFY(!main.AkkuLadestandanzeigen1->isEnabled());
        QVERIFY(main.Offline1->isChecked());
        QVERIFY(main.PersSel_Panel->isHidden());
        QVERIFY(!main.Lschen1->isEnabled());

        globalv::ExerciseSetup.kind = 2;
        globalv::ShooterActive = true;
        globalv::ActiveShooterRounds = 4;
        main.UpdateMainWindowState();
        QVERIFY(main.Wiederholen1->isEnabled());
        QVERIFY(!main.PersSel_Panel->isHidden());
        QCOMPARE(main.PersSel_Label4->text(), QStringLiteral("4"));
        QVERIFY(main.Auswertung1->isEnabled());

        // Closing the shooter panel deactivates the shooter, which is seen in ActiveShooterRounds
        // going to -1, and it logs the close.
        main.PersSelClose_ButtonClick();
        QVERIFY(main.PersSel_Panel->isHidden());
        QCOMPARE(globalv::ActiveShooterRounds, -1);
        QVERIFY(logText().contains("Ausführen : [Close] aktiven Schützen deaktivieren"));
    }

    // Deleting asks with the current row's names; the active shooter is gone afterwards and
    // the panel hides on the next idle pass. No shooter left: the select items go grey.
    void deleteShooter()
    {
        // The tables are real: PrepareAlias comes before OpenTables, as in the program.
        velm_d::TData data;
        data.PrepareAlias();
        data.OpenTables();
        const velm_d::Shooter anna = storeShooter(data, QStringLiteral("Meier"), QStringLiteral("Anna"));
        const velm_d::Shooter bert = storeShooter(data, QStringLiteral("Meier"), QStringLiteral("Bert"));
        // Anna is activated while she is the current row. Moving the current row to Bert
        // afterwards checks that deleting follows the active shooter, not the browsed row.
        QVERIFY(data.PersTable().setCurrent(anna.nummer));
        velm_d::ActivateSelectedShooter();
        globalv::ShooterActive = true;
        // The shooter overview browsed on to someone else meanwhile: the menu still means Anna.
        QVERIFY(data.PersTable().setCurrent(bert.nummer));
        TMain_Form main(*m_link);
        main.UpdateMainWindowState();
        QVERIFY(main.Auswhlen1->isEnabled());

        // Answering Nein deletes nothing and leaves Anna active.
        m_fix->env.scriptedAnswers = {globalf::MessageAnswer::No};
        main.Lschen1Click();
        QVERIFY(globalv::ShooterActive);
        QVERIFY(!data.PersTable().isEmpty());

        // With the script used up, the test expects the question to be taken as Ja. Anna is asked
        // about by name, removed and deactivated, and her panel is hidden.
        main.Lschen1Click();
        QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("\r\nSchütze Anna Meier wirklich löschen ?"));
        QVERIFY(!globalv::ShooterActive);
        QCOMPARE(data.PersTable().rows().size(), 1);
        QCOMPARE(data.PersTable().rows().first().vorname, QStringLiteral("Bert"));
        QVERIFY(main.PersSel_Panel->isHidden());

        // No shooter active: the current row is asked about; none left greys the select items.
        main.Lschen1Click();
        QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("\r\nSchütze Bert Meier wirklich löschen ?"));
        QVERIFY(data.PersTable().isEmpty());
        main.UpdateMainWindowState();
        QVERIFY(!main.Auswhlen1->isEnabled());
        QVERIFY(logText().contains("Ausführen : [Start] Datensatz löschen"));
        // Both deletions log their start, and neither logs an error.
        QVERIFY(!logText().contains("[Fehler] Datensatz löschen"));
    }

    // "&Auswertung" shows the active shooter's results; "&Bestenliste" the best list.
    void resultWindowsOpenFromTheMenus()
    {
        // Anna gets one stored ZF result, so her result window has a row to query.
        velm_d::TData data;
        data.PrepareAlias();
        data.OpenTables();
        const velm_d::Shooter anna = storeShooter(data, QStringLiteral("Meier"), QStringLiteral("Anna"));
        data.AppendZfRows(anna, {velm_d::ZfRow{true, 101, 100, 1, false, QDate(2026, 1, 2), QTime(9, 0)}});
        velm_d::ActivateSelectedShooter();
        globalv::ShooterActive = true;
        TMain_Form main(*m_link);
        // The main window is registered in forms() before CreateSecondaryForms makes the result
        // windows that the menu actions open.
        forms().main = &main;
        CreateSecondaryForms(*m_link);
        QStringList shown;
        // Each dialog is shown and hidden at once, so the code that runs on show is exercised. The
        // title is recorded together with the activity text at that moment.
        globalf::SetModalRunner([&](QDialog &dialog) {
            dialog.show();
            shown << dialog.windowTitle() + QLatin1Char('@') + globalv::ActivityText;
            dialog.hide();
            return int(QDialog::Accepted);
        });
        main.UpdateMainWindowState();
        main.Auswertung1->trigger();
        main.Bestenliste1->trigger();
        QCOMPARE(shown, (QStringList{QStringLiteral("Auswertung@Meßergebnisse Anna Meier"),
                                     QStringLiteral("Bestenliste@Bestenliste")}));
        QVERIFY(logText().contains("Ausführen : [RUN] SQL Abfrage ZFQuery"));
        QCOMPARE(data.ZFQuery().rowCount(), 0); // the best list's (at 50 g) closed with it
    }

    // ---- Start-up -----------------------------------------------------------------------------

    // A stored calibration that cannot give trustworthy grams counts as never made: the first
    // activation asks for the configuration, and "Ja" opens the settings dialog.
    void unusableCalibrationAsksForTheConfiguration_data()
    {
        // zero and factor are written as raw strings, so values that cannot be parsed also reach
        // the program. asked says whether the configuration question must appear.
        QTest::addColumn<QString>("zero");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<bool>("asked");
        QTest::newRow("calibrated") << "1000"
                                    << "6.000" << false;
        QTest::newRow("factor 1e-300") << "1000"
                                       << "1e-300" << true;
        QTest::newRow("factor garbage") << "1000"
                                        << "x" << true;
        // 70000 lies beyond the 0 to 4095 range of 12 bits.
        QTest::newRow("zero beyond 12 bits") << "70000"
                                             << "6.000" << true;
        // -1 is the never-calibrated case, which asks without logging a setting error.
        QTest::newRow("never calibrated") << "-1"
                                          << "6.000" << true;
    }
    void unusableCalibrationAsksForTheConfiguration()
    {
        QFETCH(QString, zero);
        QFETCH(QString, factor);
        QFETCH(bool, asked);
        // The values go to the Config section as the program stores them, before the window or the
        // settings read them.
        registry::writeString(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("KS_Zero"), zero);
        registry::writeString(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("KS_KL"), factor);
        velm_d::TData data;
        TMain_Form main(*m_link);
        QDialog settingsDialog;
        // A plain dialog stands in for the settings dialog. The runner rejects every dialog, so a
        // Ja opens it, but no calibration follows.
        forms().config = &settingsDialog;
        QStringList shown;
        globalf::SetModalRunner([&](QDialog &dialog) {
            shown << (&dialog == &settingsDialog ? QStringLiteral("settings") : dialog.objectName());
            return int(QDialog::Rejected);
        });
        // ignoreMessage must come before the call that logs. A zero value that is stored but
        // unusable is expected to log a setting error.
        if (asked && zero != QLatin1String("-1"))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("Ausführen : \\[Fehler\\] Einstellung .*")));
        // A factor other than 6.000 is expected to log a warning whose text begins with the
        // KS_Zero setting name.
        if (factor != QLatin1String("6.000"))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("Ausführen : \\[Fehler\\] Einstellung KS_Zero.*")));
        // FormCreate loads the settings, and the question comes only with FormActivate, so both
        // run in this order.
        main.FormCreate();
        QVERIFY(main.creationSucceeded());
        main.FormActivate();
        const bool question = !m_fix->env.messageTexts().isEmpty()
                              && m_fix->env.messageTexts().first().startsWith(
                                  QStringLiteral("Das VELM wurde noch nicht vollständig"));
        QCOMPARE(question, asked);
        QCOMPARE(shown, asked ? QStringList{QStringLiteral("settings")} : QStringList());
        // Whatever the answer, the sensor counts as calibrated exactly in the rows where nothing
        // was asked.
        QCOMPARE(velm::settings().sensor().isCalibrated(), !asked);
    }

    // ---- Launch flow ----------------------------------------------------------------------------

    void launchWithoutShooterAnsweredNo()
    {
        // With no shooter active, the offer to choose one is answered Nein: no dialog runs and
        // nothing is logged.
        LaunchDialogs d;
        m_fix->env.scriptedAnswers = {globalf::MessageAnswer::No};
        QCOMPARE(mainwin::LaunchExercise(mainwin::Exercise::Zf, d.windows()), mainwin::LaunchOutcome::NoShooter);
        QVERIFY(d.shown.isEmpty());
        QCOMPARE(m_fix->env.messageTexts(),
                 QStringList{
                     QStringLiteral("Es wurde noch keine Schütze ausgewählt.\r\n\r\nJetzt wählen und fortfahren ?")});
        QVERIFY(logText().isEmpty());
    }

    void launchSelectionClosedWithoutChoice()
    {
        LaunchDialogs d;
        // The selection closes without a shooter being chosen. The launch stops as NoShooter after
        // only the selection, and the plateau start is never logged.
        d.selectionChoosesShooter = false;
        QCOMPARE(mainwin::LaunchExercise(mainwin::Exercise::Plateau, d.windows()), mainwin::LaunchOutcome::NoShooter);
        QCOMPARE(d.shown, QStringList{QStringLiteral("selection@Schütze auswählen")});
        QVERIFY(!logText().contains("[Start] PT Messung"));
    }

    // Each row runs LaunchExercise with an active shooter, and compares the dialogs run (with the
    // activity text at each) and one expected log line.
    void launchBranches_data()
    {
        QTest::addColumn<int>("exercise");
        QTest::addColumn<bool>("blind");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("setupAnswer");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("logLine");
        const QString setup = QStringLiteral("setup@Meßvorgaben festlegen");
        const QString exercise = QStringLiteral("exercise@Meßwerterfassung");
        QTest::newRow("ZF with display") << int(mainwin::Exercise::Zf) << false << false << int(QDialog::Accepted)
                                         << QStringList{setup, exercise} << "Ausführen : [Start] ZF Messung mit Vorgabe";
        QTest::newRow("ZF blind") << int(mainwin::Exercise::Zf) << true << false << int(QDialog::Accepted)
                                  << QStringList{setup, exercise} << "Ausführen : [Start] ZF Messung ohne Vorgabe";
        // A cancelled setup stops before the exercise window, yet the start of the PT measurement
        // is still expected in the log.
        QTest::newRow("setup cancelled") << int(mainwin::Exercise::Plateau) << false << false << int(QDialog::Rejected)
                                         << QStringList{setup} << "Ausführen : [Start] PT Messung";
        // In repeat mode the setup is skipped, so its Rejected answer never comes into play.
        QTest::newRow("repeat skips the setup")
            << int(mainwin::Exercise::TriggerWeight) << false << true << int(QDialog::Rejected) << QStringList{exercise}
            << "Ausführen : [Start] Abzugsgewicht bestimmen";
    }
    void launchBranches()
    {
        QFETCH(int, exercise);
        QFETCH(bool, blind);
        QFETCH(bool, repeat);
        QFETCH(int, setupAnswer);
        QFETCH(QStringList, shown);
        QFETCH(QString, logLine);
        LaunchDialogs d;
        d.setupAnswer = setupAnswer;
        globalv::ShooterActive = true;
        globalv::BlindMode = blind;
        globalv::RepeatMode = repeat;
        mainwin::LaunchExercise(mainwin::Exercise(exercise), d.windows());
        QCOMPARE(d.shown, shown);
        QVERIFY(logText().contains(logLine.toUtf8()));
        // No branch with an active shooter shows a message box.
        QVERIFY(m_fix->env.messages.isEmpty());
    }

    // "&wiederholen" runs the stored kind under RepeatMode and BlindMode for kind 2, then
    // clears both.
    void repeatRunsTheStoredKind()
    {
        LaunchDialogs d;
        Forms &f = forms();
        f.persSel = &d.selection;
        f.zfSetup = &d.setup;
        f.zf = &d.exercise;
        globalv::ShooterActive = true;
        globalv::ExerciseSetup.kind = 2;
        bool blindDuring = false, repeatDuring = false;
        globalf::SetModalRunner([&](QDialog &dialog) {
            d.shown << dialog.objectName();
            blindDuring = globalv::BlindMode;
            repeatDuring = globalv::RepeatMode;
            return int(QDialog::Accepted);
        });
        TMain_Form main(*m_link);
        main.Wiederholen1Click();
        // Only the exercise runs, with BlindMode and RepeatMode set during it and both cleared
        // once it returns.
        QCOMPARE(d.shown, QStringList{QStringLiteral("exercise")});
        QVERIFY(blindDuring);
        QVERIFY(repeatDuring);
        QVERIFY(!globalv::BlindMode);
        QVERIFY(!globalv::RepeatMode);
        QVERIFY(logText().contains("Ausführen : [Start] ZF Messung ohne Vorgabe"));
    }

    // "&Plateautest", its quick-start button and "&wiederholen" open the plateau windows; the
    // repeat runs with the values chosen before.
    void plateauTestFromMenuQuickStartAndRepeat()
    {
        // The real plateau setup and exercise windows are registered, so the menu, the quick-start
        // button and the repeat all reach them.
        TMain_Form main(*m_link);
        TPTSetup_Form setup(&main);
        TPT_Form exercise(nullptr, &main);
        Forms &f = forms();
        f.ptSetup = &setup;
        f.pt = &exercise;
        globalv::ShooterActive = true;
        QStringList shown;
        globalf::SetModalRunner([&](QDialog &dialog) {
            shown << dialog.objectName();
            // Each setup run steps PH_UpDown down once and confirms. The first run ends at 60 and
            // the second at 55, so the setup keeps its value between openings and one step is 5
            // here.
            if (&dialog == &setup) {
                setup.PH_UpDown->stepBy(-1);
                setup.OK_ButtonClick();
            } else {
                dialog.show(); // the window takes its values as it opens
                dialog.hide();
            }
            return int(QDialog::Accepted);
        });
        const QStringList both{QStringLiteral("PTSetup_Form"), QStringLiteral("PT_Form")};
        main.Plateau1->trigger();
        QCOMPARE(shown, both);
        QCOMPARE(exercise.exercise().plateauPercent(), 60);
        shown.clear();
        main.SS_Menu_Button3->click();
        QCOMPARE(shown, both);
        QCOMPARE(exercise.exercise().plateauPercent(), 55);
        shown.clear();
        // The repeat runs only the exercise window, which keeps 55 %, 100 g and a series of 10.
        main.Wiederholen1->trigger();
        QCOMPARE(shown, QStringList{QStringLiteral("PT_Form")});
        QCOMPARE(exercise.exercise().plateauPercent(), 55);
        QCOMPARE(exercise.exercise().triggerWeight(), 100);
        QCOMPARE(exercise.exercise().seriesLength(), 10);
        QVERIFY(logText().contains("Ausführen : [Start] PT Messung"));
    }

    // ---- Online and offline --------------------------------------------------------------------

    void onlineAndOffline()
    {
        // The three serial bytes appear in the status bar as the hex digits "PIC : 123456".
        m_fix->sim->setSerialBytes(QByteArray("\x12\x34\x56", 3));
        // The raw battery value is computed from 9.5 V and must read back within 0.01 V.
        m_fix->sim->setBatteryRaw(sim::ControllerEngine::batteryRawForVolts(9.5));
        TMain_Form main(*m_link);
        // The initial port text "Port:unbekannt" has no spaces, unlike the "Port : unbekannt"
        // written after going offline.
        QCOMPARE(main.StatusPanel2->text(), QStringLiteral("Port:unbekannt"));
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Offline"));
        QCOMPARE(main.StatusPanel4->text(), QStringLiteral("PIC : unbekannt"));
        QCOMPARE(main.StatusPanel1->accessibleName(), QStringLiteral("Akku nicht verfügbar"));

        main.Online1Click();
        QVERIFY(!globalv::OfflineMode);
        QVERIFY(!globalv::CaptionPinned);
        QCOMPARE(main.StatusPanel2->text(), QStringLiteral("Port : COM1,9600"));
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Online"));
        QCOMPARE(main.StatusPanel4->text(), QStringLiteral("PIC : 123456"));
        QVERIFY(qAbs(globalv::BatteryVoltage - 9.5) < 0.01);
        QVERIFY(main.Online1->isChecked());
        QVERIFY(main.AkkuLadestandanzeigen1->isEnabled());
        QVERIFY(logText().contains("Ausführen : [Setup] COM1,9600,PIC Zoduda99"));

        // A second F5 while online only shows the message, and the same holds for going offline
        // twice.
        main.Online1Click();
        QCOMPARE(m_fix->env.messageTexts(), QStringList{QStringLiteral("\r\nSie befinden sich bereits im ONLINE-Modus.")});

        main.Offline1Click();
        QVERIFY(globalv::OfflineMode);
        QCOMPARE(main.StatusPanel2->text(), QStringLiteral("Port : unbekannt"));
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Offline"));
        QCOMPARE(main.StatusPanel4->text(), QStringLiteral("PIC : unbekannt"));
        QCOMPARE(main.StatusPanel1->accessibleName(), QStringLiteral("Akku nicht verfügbar"));
        QVERIFY(main.Offline1->isChecked());
        main.Offline1Click();
        QCOMPARE(m_fix->env.messageTexts().last(), QStringLiteral("\r\nSie befinden sich bereits im OFFLINE-Modus."));
    }

    void probeFailureKeepsOnlyThePortText()
    {
        // The port opens, but the silent controller never answers the probe. The port text stays,
        // the PIC stays unknown, and expectError announces the error box.
        m_fix->sim->setSilent(true);
        m_fix->env.expectError(QStringLiteral("Fehler beim Verbindungsaufbau zum Gerät."));
        TMain_Form main(*m_link);
        main.GoOnline();
        QVERIFY(globalv::OfflineMode);
        QVERIFY(!globalv::CaptionPinned);
        QCOMPARE(main.StatusPanel2->text(), QStringLiteral("Port : COM1,9600"));
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Offline"));
        QCOMPARE(main.StatusPanel4->text(), QStringLiteral("PIC : unbekannt"));
        QCOMPARE(m_fix->env.messageTexts(), QStringList{QStringLiteral("\r\nFehler beim Verbindungsaufbau zum Gerät.")});
        QVERIFY(logText().contains("Ausführen : [Fehler] Verbindung aufbauen"));
    }

    // A port that cannot be opened leaves the program offline with the info strip free, and
    // shows the port's own message.
    void portFailureLeavesOfflineAndUnpinned()
    {
        // The open itself fails, so the port panel keeps its initial text, and the port's own
        // message is the only box.
        m_fix->sim->setOpenFailure(SimulatedController::OpenFailure::Busy);
        m_fix->env.expectError(QStringLiteral("COM Port bereits belegt !"));
        TMain_Form main(*m_link);
        main.GoOnline();
        QVERIFY(globalv::OfflineMode);
        QVERIFY(!globalv::CaptionPinned);
        QCOMPARE(main.StatusPanel2->text(), QStringLiteral("Port:unbekannt"));
        QCOMPARE(m_fix->env.messageTexts(), QStringList{QStringLiteral("COM Port bereits belegt !")});
        QVERIFY(logText().contains("Ausführen : [Fehler] Verbindung aufbauen"));
    }

    // The adapter is pulled while the controller streams and no window of its own is open: the
    // status bar and a box say so, and once it is back F5 connects again without a restart.
    void lostControllerShowsOfflineAndF5ReconnectsWhenBack()
    {
        // Both errors are announced before they occur.
        m_fix->env.expectError(QStringLiteral("COM Port bereits belegt !"));
        m_fix->env.expectError(QStringLiteral("Die Verbindung zum Gerät ist unterbrochen"));
        m_fix->sim->setSerialBytes(QByteArray("\x12\x34\x56", 3));
        TMain_Form main(*m_link);
        main.Online1Click();
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Online"));
        QVERIFY(m_link->startSampling());
        QVERIFY(!m_link->readSample().lost);
        m_fix->sim->vanish();
        // Once vanished, the very next sample read reports the loss, and the status bar switches
        // to offline at once. The box comes later, which is why QTRY_COMPARE waits for it.
        QVERIFY(m_link->readSample().lost);
        QVERIFY(globalv::OfflineMode);
        QCOMPARE(main.StatusPanel2->text(), QStringLiteral("Port : unbekannt"));
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Offline"));
        QCOMPARE(main.StatusPanel4->text(), QStringLiteral("PIC : unbekannt"));
        QVERIFY(logText().contains("Ausführen : [Fehler] COM-Port ausgefallen (OFFLINE-Modus)"));

        QTRY_COMPARE(m_fix->env.messageTexts().size(), 1);
        QVERIFY(m_fix->env.messageTexts().at(0).contains(QStringLiteral("Die Verbindung zum Gerät ist unterbrochen")));
        QVERIFY(m_fix->env.messageTexts().at(0).contains(QStringLiteral("mit F5 (Online)")));

        // While the adapter is still gone, opening fails with the busy text. After reappear() the
        // next F5 connects, and no further box appears.
        main.Online1Click(); // still gone: the port's own text
        QCOMPARE(m_fix->env.messageTexts().mid(1), QStringList{QStringLiteral("COM Port bereits belegt !")});
        m_fix->sim->reappear();
        main.Online1Click();
        QVERIFY(!globalv::OfflineMode);
        QCOMPARE(main.StatusPanel3->text(), QStringLiteral("Modus : Online"));
        QCOMPARE(main.StatusPanel4->text(), QStringLiteral("PIC : 123456"));
        QCOMPARE(m_fix->env.messageTexts().size(), 2);
    }

    // ---- Help, quick-start bar, links ------------------------------------------------------------

    void helpOpensOnceAndKeepsItsPage()
    {
        // Only page 1000 is written. The help root is created first, so the open for writing can
        // succeed.
        QFile page(globalf::HelpFileName(1000));
        QDir().mkpath(globalf::HelpRootDirectory());
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>Übersicht</body></html>");
        page.close();
        TMain_Form main(*m_link);
        main.Inhalt1Click();
        QVERIFY(globalv::HelpVisible);
        QVERIFY(!main.Help_Panel->isHidden());
        QCOMPARE(globalv::ActivityText, QStringLiteral("Online-Hilfe"));
        QCOMPARE(main.Help_Panel->currentPage(), globalf::HelpFileName(1000));

        // No file exists for 1500, yet the pane's text is expected to name 1500.htm.
        main.FormHelp(1500); // F1 in the settings item: the pane stays and loads that page
        QVERIFY(main.Help_Panel->HtmlHelp->toPlainText().contains(QStringLiteral("1500.htm")));
        main.Inhalt1Click(); // open already: no jump back to 1000
        QVERIFY(main.Help_Panel->HtmlHelp->toPlainText().contains(QStringLiteral("1500.htm")));

        main.Help_Close_Button1Click();
        QVERIFY(!globalv::HelpVisible);
        QVERIFY(main.Help_Panel->isHidden());
    }

    // Eleven pages, 1000 to 1010, are written, so loading all of them goes one past the limit.
    void helpHistoryKeepsTenPages()
    {
        QDir().mkpath(globalf::HelpRootDirectory());
        for (int n = 1000; n <= 1010; ++n) {
            QFile page(globalf::HelpFileName(n));
            QVERIFY(page.open(QIODevice::WriteOnly));
            page.write(QByteArray("<p>Seite ") + QByteArray::number(n) + "</p>");
        }
        HelpPane pane;
        pane.loadPage(globalf::HelpFileName(1000));
        QVERIFY(!pane.Help_BackButton->isEnabled());
        QVERIFY(!pane.Help_FwdButton->isEnabled());
        pane.loadPage(globalf::HelpFileName(1001));
        QVERIFY(pane.Help_BackButton->isEnabled());
        // Going back to the first page enables forward and disables back. Back and forward move
        // within the history.
        pane.Help_BackButtonClick();
        QCOMPARE(pane.currentPage(), globalf::HelpFileName(1000));
        QVERIFY(pane.Help_FwdButton->isEnabled());
        QVERIFY(!pane.Help_BackButton->isEnabled());
        pane.Help_FwdButtonClick();
        QCOMPARE(pane.currentPage(), globalf::HelpFileName(1001));

        for (int n = 1002; n <= 1010; ++n)
            pane.loadPage(globalf::HelpFileName(n));
        // After nine more loads the history holds HistoryLimit entries: the oldest page, 1000, has
        // dropped out, and the newest comes first.
        QCOMPARE(pane.history().size(), HelpPane::HistoryLimit);
        QVERIFY(!pane.history().contains(QUrl::fromLocalFile(globalf::HelpFileName(1000)).toString()));
        QVERIFY(pane.history().first().endsWith(QStringLiteral("1010.htm")));
    }

    // F1 on a highlighted menu item opens that item's page; elsewhere the window's own.
    void f1TakesTheHelpContext()
    {
        TMain_Form main(*m_link);
        // The window is shown so the menu can pop up. setActiveAction highlights Plateau as the
        // mouse or keys would.
        main.show();
        main.Messung1->popup(QPoint(10, 10));
        main.Messung1->setActiveAction(main.Plateau1);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QCoreApplication::sendEvent(main.Messung1, &f1);
        QVERIFY(globalv::HelpVisible);
        QVERIFY(main.Help_Panel->HtmlHelp->toPlainText().contains(QStringLiteral("1320.htm")));
        // F1 on the menu opens the highlighted item's page and closes the menu. Sent to the window
        // itself, F1 opens the window's own page.
        QVERIFY(!main.Messung1->isVisible());

        QCoreApplication::sendEvent(&main, &f1);
        QVERIFY(main.Help_Panel->HtmlHelp->toPlainText().contains(QStringLiteral("1000.htm")));
    }

    void quickStartBarHidesAndShows()
    {
        TMain_Form main(*m_link);
        main.UpdateMainWindowState();
        // The show item is grey while the bar is visible and enabled once it is hidden. The log
        // must record the hide before the show.
        QVERIFY(!main.Schnellstartleisteanzeigen1->isEnabled());
        main.Schnellstart_Menu_CloseButtonClick();
        QVERIFY(main.Schnellstart_Panel1->isHidden());
        QVERIFY(main.Schnellstartleisteanzeigen1->isEnabled());
        main.Schnellstartleisteanzeigen1Click();
        QVERIFY(!main.Schnellstart_Panel1->isHidden());
        const QByteArray log = logText();
        QVERIFY(log.indexOf("[Close] Schnellstartleiste verbergen") < log.indexOf("[Start] Schnellstartleiste anzeigen"));
        QCOMPARE(main.SS_Menu_Button4->accessibleName(), QStringLiteral("Persönliches Abzugsgewicht bestimmen"));
        // The quick-start help button stays disabled.
        QVERIFY(!main.Schnellstart_Menu_HelpButton->isEnabled());
    }

    void logViewerPinsTheCaption()
    {
        TMain_Form main(*m_link);
        // Opening the log viewer pins the caption to "Logfile". Deleting the log after Ja removes
        // the file, unpins the caption and hides the panel.
        main.Logfileeinsehen1Click();
        QVERIFY(globalv::CaptionPinned);
        QCOMPARE(globalv::ActivityText, QStringLiteral("Logfile"));
        QVERIFY(!main.LogFile_Panel->isHidden());
        m_fix->env.scriptedAnswers = {globalf::MessageAnswer::Yes};
        main.Log_Del_ButtonClick();
        QVERIFY(!QFile::exists(globalf::LogFilePath()));
        QVERIFY(!globalv::CaptionPinned);
        QVERIFY(main.LogFile_Panel->isHidden());
    }
};

// QTEST_MAIN creates the QApplication that the windows and the popup menu need.
QTEST_MAIN(MainFormTest)
#include "tst_main_form.moc"
