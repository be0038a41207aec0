/*
 * Drives the trigger weight setup dialog and the evaluation dialog through their own buttons and
 * keys, inside the sandbox of AgFixture, which records every message box, answers from a script
 * and holds the stored tables. The setup tests check the limits of the three up-down edits and
 * that only a sound OK writes the agparams values. The evaluation tests fill a fixed four-row run
 * with fillRun, then check the marks, storing on "&OK", cancelling, an unattended close, and a
 * storage failure followed by a retry. ShownRun builds the fixture first and the exercise window
 * last, so that window gets a link and an evaluation dialog that already exist.
 */
#include "ag_fixture.h"
#include "exercises/ag_form.h"
#include "exercises/ag_params.h"
#include "exercises/aga_form.h"
#include "exercises/agsetup_form.h"
#include "shared/globalv.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

using namespace velm;

using velmtest::AgFixture;
using velmtest::rowTexts;
using velmtest::attemptAt;

namespace {

// A run as the exercise window leaves it: 100 g twice (the second better), 150 g ungültig,
// 70 g, then the summary.
void fillRun(TAGA_Form &aga)
{
    // Clearing first lets the helper refill a dialog that already holds rows.
    aga.clearRows();
    // A sum of 1030 gives a mean of 103,0 and a deviation of 3,0 %. The next row, 990, is 1,0 %
    // off. The 150 g row averages 130,0, which is 13,3 % off and under 95 %, so it is ungültig.
    // 700 on 70 g is 0,0 % off.
    aga.addRow(attemptAt(1, 100, 1030));
    aga.addRow(attemptAt(2, 100, 990));
    aga.addRow(attemptAt(3, 150, 1300));
    aga.addRow(attemptAt(4, 70, 700));
    aga.ShowSeriesSummary();
}

// That run in the evaluation dialog, shown, for Anna Meier with seven training runs so far;
// the exercise window stores what the evaluation shows.
struct ShownRun {
    // Members are built in declaration order (fx, anna, aga, form), so fx.link and aga exist
    // before form receives them.
    ShownRun() : form(&fx.link, aga)
    {
        // Seven runs so far, so a stored run must show up as 8 and a dropped one as 7.
        anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 7);
        fx.activate(anna);
    }
    void show()
    {
        fillRun(aga);
        aga.show();
    }
    AgFixture fx;
    velm_d::Shooter anna;
    TAGA_Form aga;
    TAG_Form form;
};

} // namespace

class AgDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Needs no AgFixture: only the dialog's own controls and their initial values are checked.
    void setupLimits()
    {
        velmtest::TestEnvironment env;
        TAGSetup_Form setup;
        QCOMPARE(setup.windowTitle(), QStringLiteral("Vorgaben"));
        struct Limits {
            UpDownEdit *edit;
            int minimum, maximum, initial;
        };
        // Start is 10..1000 from 50, end is 20..1000 from 100, and step is 10..200 from 10. All
        // three move in steps of 10.
        for (const Limits &l : {Limits{setup.PB_UpDown, 10, 1000, 50}, Limits{setup.PE_UpDown, 20, 1000, 100},
                                Limits{setup.PS_UpDown, 10, 200, 10}}) {
            QCOMPARE(l.edit->minimum(), l.minimum);
            QCOMPARE(l.edit->maximum(), l.maximum);
            QCOMPARE(l.edit->value(), l.initial);
            QCOMPARE(l.edit->singleStep(), 10);
            QVERIFY(!l.edit->wrapping());
            QVERIFY(l.edit->findChild<QLineEdit *>()->isReadOnly()); // only the arrows change it
            // With wrapping off, a step past either limit leaves the value at that limit rather
            // than jumping to the other end.
            l.edit->setValue(l.minimum);
            l.edit->stepDown();
            QCOMPARE(l.edit->value(), l.minimum);
            l.edit->setValue(l.maximum);
            l.edit->stepUp();
            QCOMPARE(l.edit->value(), l.maximum);
        }
        QCOMPARE(setup.Anz_Buttons->checkedId(), 2); // "10er Serie"
    }

    void setupAccepts_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("step");
        // Radio ids 0 to 3 stand for 1, 5, 10 and 20 attempts per weight, as the rows pair them.
        QTest::addColumn<int>("count"); // radio id
        QTest::addColumn<int>("attempts");
        QTest::newRow("defaults") << 50 << 100 << 10 << 2 << 10;
        QTest::newRow("single shots") << 100 << 300 << 50 << 0 << 1;
        // A step larger than the whole range (10 to 20 by 200) is still accepted as it stands.
        QTest::newRow("5er") << 10 << 20 << 200 << 1 << 5;
        QTest::newRow("20er up to 1000") << 990 << 1000 << 10 << 3 << 20;
    }
    void setupAccepts()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(int, attempts);
        AgFixture fx;
        TAGSetup_Form setup;
        setup.show();
        setup.PB_UpDown->setValue(start);
        setup.PE_UpDown->setValue(end);
        setup.PS_UpDown->setValue(step);
        setup.Anz_Buttons->button(count)->click();
        setup.OK_Button->click();
        QCOMPARE(setup.result(), int(QDialog::Accepted));
        // A sound setup raises no message at all.
        QVERIFY(fx.env.messages.isEmpty());
        QCOMPARE(agparams::StartWeight, start);
        QCOMPARE(agparams::EndWeight, end);
        QCOMPARE(agparams::WeightStep, step);
        QCOMPARE(agparams::AttemptsPerWeight, attempts);
    }

    // A start not below the end is refused; the dialog stays open and the last sound values
    // stay in force.
    void setupRefusesStartNotBelowEnd_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("1000 and 1000") << 1000 << 1000;
        QTest::newRow("start above end") << 300 << 200;
    }
    void setupRefusesStartNotBelowEnd()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        AgFixture fx;
        fx.env.expectError(QStringLiteral("Der Endwert des Abzugsgewichtes muß oberhalb des Startwertes liegen !"));
        TAGSetup_Form setup;
        setup.show();
        setup.PB_UpDown->setValue(start);
        setup.PE_UpDown->setValue(end);
        // Id 0 is single shots, which is why the later accepted OK gives AttemptsPerWeight 1.
        setup.Anz_Buttons->button(0)->click();
        setup.OK_Button->click();
        QVERIFY(setup.isVisible());
        QCOMPARE(fx.env.messages.size(), 1);
        QCOMPARE(fx.env.messages[0].kind, globalf::MessageKind::Error);
        // The recorded text starts with CR LF ahead of the expected wording.
        QCOMPARE(fx.env.messages[0].text,
                 QStringLiteral("\r\nDer Endwert des Abzugsgewichtes muß oberhalb des Startwertes liegen !"));
        // The refused OK leaves the fixture's values in agparams untouched.
        QCOMPARE(agparams::StartWeight, 50);
        QCOMPARE(agparams::EndWeight, 100);
        QCOMPARE(agparams::AttemptsPerWeight, 10);

        // Moving start to 10 g below end (990 or 190) in the same open dialog is enough for OK to
        // be accepted.
        setup.PB_UpDown->setValue(end - 10);
        setup.OK_Button->click();
        QVERIFY(!setup.isVisible());
        QCOMPARE(agparams::StartWeight, end - 10);
        QCOMPARE(agparams::AttemptsPerWeight, 1);
    }

    void setupInformationAndCancel()
    {
        AgFixture fx;
        TAGSetup_Form setup;
        setup.show();
        setup.Info_Button->click();
        QCOMPARE(fx.env.messages.size(), 1);
        QCOMPARE(fx.env.messages[0].kind, globalf::MessageKind::Information);
        QCOMPARE(fx.env.messages[0].text,
                 QStringLiteral("Durchführung der Messung\r\n\r\n"
                                "Die Meßwerterfassung wird mit klicken auf die Schaltfläche  \r\n"
                                "\"Start\" begonnen. Der Schütze bekommt jetzt ungeordnet ver- \r\n"
                                "schiedene Sollwerte für das zu haltende Abzugsgewicht präsen-\r\n"
                                "tiert. Diese variieren im 50g Abstand. Nach dem Abschluß der\r\n"
                                "Messungen wird das Abzugsgewicht ermittelt, für das der Schütze\r\n"
                                "die geringste Abweichung gezeigt hat."));
        setup.PB_UpDown->setValue(200);
        setup.PE_UpDown->setValue(400);
        // Cancel changes no agparams value, but the controls keep 200 and 400, as the reopened
        // dialog shows.
        setup.Cancel_Button->click();
        QCOMPARE(setup.result(), int(QDialog::Rejected));
        QCOMPARE(agparams::StartWeight, 50);
        // The controls keep what was set for the next opening in this program run.
        setup.show();
        QCOMPARE(setup.PB_UpDown->value(), 200);
        QCOMPARE(setup.PE_UpDown->value(), 400);
    }

    // "Minimum" is set at every showing, from the rows then in the list.
    void evaluationMarksMinimum()
    {
        AgFixture fx;
        TAGA_Form aga;
        QCOMPARE(aga.windowTitle(), QStringLiteral("Auswertung Messung Abzugsgewicht"));
        fillRun(aga);
        // "3 / 1" is three gültig rows and one ungültig row.
        QCOMPARE(aga.AnzMess_Label->text(), QStringLiteral("4"));
        QCOMPARE(aga.AnzTF_Label->text(), QStringLiteral("3 / 1"));
        QCOMPARE(aga.Diff_Label->text(), QStringLiteral("4,3")); // (3 + 1 + 13.3 + 0) / 4
        aga.show();
        // The columns are row number, verdict, mean, target, deviation and mark. Targets come from
        // ag::TargetText, so 70 shows as " 70".
        QCOMPARE(rowTexts(*aga.Erg_ListView, 0), (QStringList{"1", QStringLiteral("gültig"), "103,0", "100", "3,0", ""}));
        QCOMPARE(rowTexts(*aga.Erg_ListView, 1),
                 (QStringList{"2", QStringLiteral("gültig"), "99,0", "100", "1,0", "Minimum"}));
        QCOMPARE(rowTexts(*aga.Erg_ListView, 2)[1], QStringLiteral("ungültig"));
        // The ungültig row gets no mark, even with the largest deviation of the run.
        QCOMPARE(rowTexts(*aga.Erg_ListView, 2)[5], QString());
        QCOMPARE(rowTexts(*aga.Erg_ListView, 3), (QStringList{"4", QStringLiteral("gültig"), "70,0", " 70", "0,0", ""}));

        // The next run's rows get their own marks.
        aga.hide();
        aga.clearRows();
        // The single new row is gültig (mean 150 on 150 g), so after the rows are replaced it
        // alone is marked.
        aga.addRow(attemptAt(1, 150, 1500));
        aga.show();
        QCOMPARE(aga.Erg_ListView->topLevelItemCount(), 1);
        QCOMPARE(rowTexts(*aga.Erg_ListView, 0)[5], QStringLiteral("Minimum"));
    }

    // "&OK" stores every row with its mark under the active shooter, in one go, and counts a
    // training run.
    void evaluationStoresRows()
    {
        ShownRun run;
        run.show();
        auto &fx = run.fx;
        auto &anna = run.anna;
        auto &aga = run.aga;
        aga.OK_Button->click();
        QVERIFY(!aga.isVisible());
        QCOMPARE(aga.result(), int(QDialog::Accepted));
        QVERIFY(fx.env.messages.isEmpty());
        // The rows come back in the order they were added, so index i lines up with the targets
        // and deviations below.
        const auto rows = fx.storedAzgRows();
        QCOMPARE(rows.size(), 4);
        const int targets[] = {100, 100, 150, 70};
        const double deviations[] = {3.0, 1.0, 13.3, 0.0};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(rows[i].name, QStringLiteral("Meier"));
            QCOMPARE(rows[i].vorname, QStringLiteral("Anna"));
            QCOMPARE(rows[i].azg, targets[i]);
            // azgMin holds the deviation in percent, which is 13,3 for the 150 g row.
            QCOMPARE(rows[i].azgMin, deviations[i]);
            QCOMPARE(rows[i].ergebnis, i != 2);
            QCOMPARE(rows[i].bemerkung, i == 1 ? QStringLiteral("Minimum") : QString());
            QVERIFY(!rows[i].bemerkungNull);
            QCOMPARE(rows[i].datum, QDate::currentDate().toString(Qt::ISODate));
        }
        // The run count rises by one both in the global value and in the stored shooter record.
        QCOMPARE(globalv::ActiveShooterRounds, 8);
        QCOMPARE(fx.storedRounds(anna.nummer), 8);
    }

    // "&Abbruch" (and Escape) ask before the rows are dropped; nothing is stored, no run counted.
    void evaluationAbortStoresNothing()
    {
        ShownRun run;
        run.show();
        auto &fx = run.fx;
        auto &anna = run.anna;
        auto &aga = run.aga;
        // Answering No to the cancel question keeps the dialog and its rows.
        fx.env.scriptedAnswers = {globalf::MessageAnswer::No};
        aga.Cancel_Button->click();
        QVERIFY(aga.isVisible());
        QCOMPARE(fx.env.messages.size(), 1);
        QCOMPARE(fx.env.messages[0].buttons, globalf::MessageButtons::YesNo);
        // Escape then ends the dialog as rejected, and no row or run count reaches the tables.
        QTest::keyClick(&aga, Qt::Key_Escape);
        QVERIFY(!aga.isVisible());
        QCOMPARE(aga.result(), int(QDialog::Rejected));
        QVERIFY(fx.storedAzgRows().isEmpty());
        QCOMPARE(globalv::ActiveShooterRounds, 7);
        QCOMPARE(fx.storedRounds(anna.nummer), 7);
    }

    // Ended from outside while the evaluation is open: the run is stored as "&OK" stores it,
    // and nothing asks.
    void evaluationUnattendedCloseStores()
    {
        ShownRun run;
        run.show();
        auto &fx = run.fx;
        auto &anna = run.anna;
        auto &aga = run.aga;
        // The fixture ends the dialog from outside; the test expects no message and the same
        // storing as "&OK".
        fx.closeUnattended(aga);
        QVERIFY(fx.env.messages.isEmpty());
        QCOMPARE(fx.storedAzgRows().size(), 4);
        QCOMPARE(fx.storedRounds(anna.nummer), 8);
    }

    // A run that cannot be written stays in the dialog, whole, and can be stored later.
    void evaluationStoringFailureKeepsRows()
    {
        ShownRun run;
        auto &fx = run.fx;
        fx.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten !"));
        auto &anna = run.anna;
        auto &aga = run.aga;
        // The SQLite trigger aborts any insert with AZG 150, so the third row of the run fails
        // while the first two would go through.
        QVERIFY(fx.execOnTableFile(QStringLiteral("AZG.db"),
                                   QStringLiteral("CREATE TRIGGER refuse_150 BEFORE INSERT ON AZG WHEN NEW.AZG = 150 "
                                                  "BEGIN SELECT RAISE(ABORT, 'Datenträger voll'); END")));
        run.show();
        // Ok dismisses the write error, and No answers the retry question, which leaves the dialog
        // open.
        fx.env.scriptedAnswers = {globalf::MessageAnswer::Ok, globalf::MessageAnswer::No};
        aga.OK_Button->click();
        QCOMPARE(fx.env.messages.size(), 2);
        QCOMPARE(fx.env.messages[0].kind, globalf::MessageKind::Error);
        QVERIFY(fx.env.messages[0].text.startsWith(QStringLiteral("\r\nFehler beim Schreiben der Daten !")));
        QCOMPARE(fx.env.messages[1].text, QStringLiteral("\r\nDie Meßreihe wurde nicht gespeichert. Erneut versuchen ?"));
        QVERIFY(aga.isVisible());
        QCOMPARE(aga.Erg_ListView->topLevelItemCount(), 4);
        QVERIFY(fx.storedAzgRows().isEmpty()); // not the rows before the failing one either
        // The run count is unchanged because the run as a whole was not stored.
        QCOMPARE(fx.storedRounds(anna.nummer), 7);

        // Trying again once the cause is gone stores the whole run.
        fx.env.scriptedAnswers = {globalf::MessageAnswer::Ok, globalf::MessageAnswer::Yes};
        int questions = 0;
        // This answerer takes over answering: it gives Ok to plain messages, and at the retry
        // question it drops the trigger before answering Yes, so the next write can succeed.
        globalf::SetMessageAnswerer([&](const globalf::MessageRequest &request) {
            if (request.buttons != globalf::MessageButtons::YesNo)
                return globalf::MessageAnswer::Ok;
            ++questions;
            fx.execOnTableFile(QStringLiteral("AZG.db"), QStringLiteral("DROP TRIGGER refuse_150"));
            return globalf::MessageAnswer::Yes;
        });
        aga.OK_Button->click();
        // One question only: the first write fails and the retry after Yes succeeds.
        QCOMPARE(questions, 1);
        QVERIFY(!aga.isVisible());
        QCOMPARE(fx.storedAzgRows().size(), 4);
        QCOMPARE(fx.storedRounds(anna.nummer), 8);
    }
};

QTEST_MAIN(AgDialogsTest)
#include "tst_ag_dialogs.moc"
