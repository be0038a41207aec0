#include "ag_fixture.h"
#include "exercises/ag_form.h"
#include "exercises/ag_params.h"
#include "exercises/aga_form.h"
#include "exercises/zf_form.h"
#include "shared/fast_timer.h"
#include "shared/globalv.h"
#include "shared/settings.h"
#include "shared/ui/user_doors.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest>

using namespace velm;

using exercises::Phase;
using velmtest::AgFixture;
using velmtest::rowTexts;

namespace {

// The exercise window and its evaluation dialog as the main window launches them.
struct Station {
    Station(AgFixture &fx, int start, int end, int step, int attempts) : form(&fx.link, aga)
    {
        agparams::StartWeight = start;
        agparams::EndWeight = end;
        agparams::WeightStep = step;
        agparams::AttemptsPerWeight = attempts;
        form.show();
    }
    TAGA_Form aga;
    TAG_Form form;

    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            form.Messtimer->tick();
    }
    int tickUntilStopped(int maxTicks = 200000)
    {
        int n = 0;
        while (form.Messtimer->isRunning() && n < maxTicks) {
            form.Messtimer->tick();
            ++n;
        }
        return n;
    }
    // The evaluation dialog, when "&Fertig" shows it, is seen and answered by answer.
    int evaluations = 0;
    void answerEvaluation(std::function<void(TAGA_Form &)> answer)
    {
        globalf::SetModalRunner([this, answer](QDialog &dialog) {
            if (&dialog != &aga)
                return int(QDialog::Rejected);
            ++evaluations;
            aga.show();
            answer(aga);
            return aga.result();
        });
    }
};

const QString kDiscardQuestion = QStringLiteral(
    "\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche werden nicht gespeichert.\r\n\r\n"
    "Messung wirklich abbrechen ?");

} // namespace

class AgFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The road of a run of 50 to 100 g with one attempt each at a steady 100 g: each target
    // once in the generator's order, the next one starting by itself, each row and the
    // summary in the same tick, "&Fertig" only at the end, "Minimum" on the 100 g row, and
    // the rows stored under the shooter.
    void oneAttemptPerWeight()
    {
        AgFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 3);
        fx.activate(anna);
        Station st(fx, 50, 100, 10, 1);
        TAG_Form &ag = st.form;
        QCOMPARE(ag.windowTitle(), QStringLiteral("Abzugsgewicht Messung"));
        const QVector<int> order = velmtest::DefinedDrawing().order(50, 100, 10);
        QCOMPARE(ag.Sollwert_Label->text(), QStringLiteral("%1 g").arg(order[0]));
        QCOMPARE(ag.MaxLabel->text(), QStringLiteral("%1 g").arg(order[0]));
        QCOMPARE(globalv::ExerciseSetup.kind, 4);
        QCOMPARE(globalv::ExerciseSetup.p1, 50);
        QCOMPARE(globalv::ExerciseSetup.p2, 100);
        QCOMPARE(globalv::ExerciseSetup.p3, 1);

        ag.OK_ButtonClick();
        QCOMPARE(fx.goOnlineCalls, 1);
        QCOMPARE(ag.StatusInfo_Label->text(), QStringLiteral("Meßbeginn..."));
        QCOMPARE(globalv::ActivityText, QStringLiteral("Meßwerterfassung"));
        QVERIFY(!ag.OK_Button->isEnabled());

        QVector<int> targetsJudged;
        QStringList statuses;
        int ticks = 0;
        while (ag.Messtimer->isRunning() && ticks < 100000) {
            const int rowsBefore = st.aga.rows().size();
            ag.Messtimer->tick();
            ++ticks;
            if (!statuses.contains(ag.StatusInfo_Label->text()))
                statuses << ag.StatusInfo_Label->text();
            const int rows = st.aga.rows().size();
            if (rows != rowsBefore) {
                // The row and the summary over all rows so far, in the same tick.
                QCOMPARE(st.aga.AnzMess_Label->text(), QString::number(rows));
                targetsJudged << st.aga.rows().last().target;
                // The label keeps the judged target until the next countdown is over.
                QCOMPARE(ag.Sollwert_Label->text(), QStringLiteral("%1 g").arg(targetsJudged.last()));
            }
            if (ag.engine().phase() != Phase::Done)
                QCOMPARE(ag.Cancel_Button->text(), QStringLiteral("&Abbruch"));
        }
        QCOMPARE(ag.engine().phase(), Phase::Done);
        QCOMPARE(targetsJudged, order);
        QVERIFY(statuses.contains(QStringLiteral("Versuch (1/1) läuft...")));
        QCOMPARE(ag.Cancel_Button->text(), QStringLiteral("&Fertig"));
        QVERIFY(!ag.OK_Button->isEnabled());
        QCOMPARE(st.aga.AnzTF_Label->text(), QStringLiteral("1 / 5"));
        const QTreeWidget &list = *st.aga.Erg_ListView;
        for (int r = 0; r < 6; ++r) {
            const QStringList texts = rowTexts(list, r);
            QCOMPARE(texts[0], QString::number(r + 1));
            QCOMPARE(texts[1], order[r] == 100 ? QStringLiteral("gültig") : QStringLiteral("ungültig"));
            QCOMPARE(texts[2], QStringLiteral("100,0"));
            QCOMPARE(texts[3], QStringLiteral("%1").arg(order[r], 3));
        }

        st.answerEvaluation([](TAGA_Form &aga) { aga.OK_Button->click(); });
        ag.Cancel_Button->click();
        QCOMPARE(st.evaluations, 1);
        QVERIFY(!ag.isVisible());
        QVERIFY(!fx.sim->streaming());
        const auto rows = fx.storedAzgRows();
        QCOMPARE(rows.size(), 6);
        for (int r = 0; r < 6; ++r) {
            QCOMPARE(rows[r].azg, order[r]);
            QCOMPARE(rows[r].ergebnis, order[r] == 100);
            QCOMPARE(rows[r].bemerkung, order[r] == 100 ? QStringLiteral("Minimum") : QString());
            QCOMPARE(rows[r].vorname, QStringLiteral("Anna"));
        }
        QCOMPARE(fx.storedRounds(anna.nummer), 4);
    }

    // Every stored attempt keeps its course: the 400 gram values the attempt saw, in order.
    void courseStoredWithEachRow()
    {
        AgFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 3));
        auto calls = std::make_shared<int>(0);
        fx.sim->setForceFunction([calls](qint64 ms) { return std::uint16_t(400 + (ms * 7 + ++*calls) % 900); });
        Station st(fx, 50, 70, 10, 1);
        const auto seen = velmtest::WatchCourses(st.form.engine());
        st.form.OK_ButtonClick();
        st.tickUntilStopped();
        st.answerEvaluation([](TAGA_Form &aga) { aga.OK_Button->click(); });
        st.form.Cancel_Button->click();
        QCOMPARE(seen->size(), 3);
        QCOMPARE(seen->first().size(), 400);
        QVERIFY(seen->at(0) != seen->at(1));
        QCOMPARE(fx.storedCourses(velm_d::ResultKind::AZG), *seen);
    }

    // Rows number on over the target weights; the status counts the attempts of each.
    void rowsNumberOnAcrossTargets()
    {
        AgFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 50, 70, 10, 2);
        st.form.OK_ButtonClick();
        QStringList statuses;
        while (st.form.Messtimer->isRunning()) {
            st.form.Messtimer->tick();
            if (statuses.isEmpty() || statuses.last() != st.form.StatusInfo_Label->text())
                statuses << st.form.StatusInfo_Label->text();
        }
        QCOMPARE(statuses.count(QStringLiteral("Versuch (1/2) läuft...")), 3);
        QCOMPARE(statuses.count(QStringLiteral("Versuch (2/2) läuft...")), 3);
        QCOMPARE(st.aga.rows().size(), 6);
        const QVector<int> order = velmtest::DefinedDrawing().order(50, 70, 10);
        for (int r = 0; r < 6; ++r) {
            QCOMPARE(st.aga.rows()[r].rowNumber, r + 1);
            QCOMPARE(st.aga.rows()[r].target, order[r / 2]);
        }
    }

    // Every attempt's bar starts from the bottom, whatever the controller reports first.
    void firstSampleDrawsAsZero()
    {
        AgFixture fx;
        Station st(fx, 100, 200, 100, 2);
        st.form.OK_ButtonClick();
        for (int attempt = 0; attempt < 2; ++attempt) {
            while (st.form.engine().phase() != Phase::Attempt)
                st.ticks(1);
            QCOMPARE(st.form.engine().sampleIndex(), 1);
            QCOMPARE(st.form.MW_Paintbox->level(), 0);
            st.ticks(1);
            QCOMPARE(st.form.MW_Paintbox->level(), 600); // 100 g
            QCOMPARE(st.form.MW_Paintbox->redTop(), 0);  // the target fills the bar
            while (st.form.engine().phase() == Phase::Attempt)
                st.ticks(1);
        }
    }

    // "&Abbruch" during a run stores nothing and counts no training run; once an attempt is
    // judged it asks first, and "Nein" lets the run go on.
    void abortDuringRun()
    {
        AgFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 3);
        fx.activate(anna);
        Station st(fx, 50, 100, 10, 5);
        st.answerEvaluation([](TAGA_Form &aga) { aga.OK_Button->click(); });
        st.form.OK_ButtonClick();
        st.ticks(1500);
        QCOMPARE(st.aga.rows().size(), 1);
        fx.env.scriptedAnswers = {globalf::MessageAnswer::No};
        st.form.Cancel_Button->click();
        QCOMPARE(fx.env.messageTexts(), QStringList{kDiscardQuestion});
        QVERIFY(st.form.isVisible());
        QVERIFY(st.form.Messtimer->isRunning());
        st.ticks(300);
        QCOMPARE(st.aga.rows().size(), 2);
        while (st.form.engine().phase() != Phase::Attempt)
            st.ticks(1);
        st.form.Cancel_Button->click(); // "Ja"
        QVERIFY(!st.form.isVisible());
        QVERIFY(!fx.sim->streaming());
        QCOMPARE(st.evaluations, 0);
        QVERIFY(fx.storedAzgRows().isEmpty());
        QCOMPARE(globalv::ActiveShooterRounds, 3);
        QCOMPARE(fx.storedRounds(anna.nummer), 3);
    }

    // A finished run dropped with "&Abbruch" in the evaluation: nothing stored, no run counted.
    void evaluationAbortStoresNothing()
    {
        AgFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 3);
        fx.activate(anna);
        Station st(fx, 100, 150, 50, 1);
        st.form.OK_ButtonClick();
        st.tickUntilStopped();
        st.answerEvaluation([](TAGA_Form &aga) {
            QCOMPARE(rowTexts(*aga.Erg_ListView, 0)[5], QStringLiteral("Minimum"));
            aga.Cancel_Button->click(); // asked, "Ja"
        });
        st.form.Cancel_Button->click();
        QCOMPARE(st.evaluations, 1);
        QVERIFY(!st.form.isVisible());
        QVERIFY(fx.storedAzgRows().isEmpty());
        QCOMPARE(globalv::ActiveShooterRounds, 3);
        QCOMPARE(fx.storedRounds(anna.nummer), 3);
    }

    // "wiederholen" takes start, end and attempts from the hand-over and the step from the
    // last use of the setup dialog.
    void repeatKeepsTheStep()
    {
        AgFixture fx;
        globalv::ExerciseSetup = {4, 100, 200, 1};
        agparams::WeightStep = 50;
        globalv::RepeatMode = true;
        TAGA_Form aga;
        TAG_Form ag(&fx.link, aga);
        ag.show();
        QCOMPARE(agparams::StartWeight, 100);
        QCOMPARE(agparams::EndWeight, 200);
        QCOMPARE(agparams::AttemptsPerWeight, 1);
        QVector<int> all = ag.exercise().candidates();
        all.removeAll(0);
        all << ag.exercise().currentTarget();
        std::sort(all.begin(), all.end());
        QCOMPARE(all, (QVector<int>{100, 150, 200}));
    }

    // A controller that falls silent: the attempt under way is not judged, the user is told,
    // and the attempts judged before can be evaluated and stored.
    void deviceFallsSilent()
    {
        AgFixture fx;
        fx.env.expectError(QStringLiteral("Das Gerät liefert keine Meßwerte."));
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 50, 100, 10, 1);
        st.form.OK_ButtonClick();
        while (st.aga.rows().size() < 2)
            st.ticks(1);
        while (st.form.engine().phase() != Phase::Attempt || st.form.engine().sampleIndex() < 395)
            st.ticks(1);
        fx.sim->setSilent(true);
        QVERIFY(st.tickUntilStopped() <= exercises::AttemptEngine::kSilenceTicks + 10);
        QCOMPARE(st.form.engine().phase(), Phase::DeviceLost);
        QCOMPARE(st.aga.rows().size(), 2);
        QCOMPARE(fx.env.messageTexts(),
                 QStringList{
                     QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.")});
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Fertig"));
        st.answerEvaluation([](TAGA_Form &aga) { aga.OK_Button->click(); });
        st.form.Cancel_Button->click();
        QCOMPARE(fx.storedAzgRows().size(), 2);
    }

    // Ended from outside: a finished run is stored as "&OK" stores it; one under way goes to
    // a rescue file; nothing asks.
    void unattendedClose_data()
    {
        QTest::addColumn<bool>("finished");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("rescued");
        QTest::newRow("finished run") << true << 2 << 0;
        QTest::newRow("run under way") << false << 0 << 1;
    }
    void unattendedClose()
    {
        QFETCH(bool, finished);
        QFETCH(int, stored);
        QFETCH(int, rescued);
        AgFixture fx;
        velm::settings().general().setLogEnabled(true);
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 100, 150, 50, 1);
        st.form.OK_ButtonClick();
        if (finished)
            st.tickUntilStopped();
        else
            st.ticks(1500);
        fx.closeUnattended(st.form);
        const auto rows = fx.storedAzgRows();
        QCOMPARE(rows.size(), stored);
        if (stored)
            QCOMPARE(rows[0].bemerkung, QStringLiteral("Minimum"));
        const QStringList files = QDir(fx.data->dataDirectory())
                                      .entryList({QStringLiteral("Nicht gespeicherte Meßreihe AZG *.csv")}, QDir::Files);
        QCOMPARE(files.size(), rescued);
        // Each target weight (100 and 150 g) starts a series of its own, and each is logged.
        QCOMPARE(QString::fromLocal8Bit(velmtest::logText()).count(QStringLiteral("Ausführen : [Run] AG Messung\r\n")), 2);
        if (rescued) {
            // The rows as the evaluation shows them, between the shooter and the time stored.
            const QStringList rescue = fx.rescueFileLines(QStringLiteral("AZG"));
            QVERIFY(rescue.size() > 1);
            QCOMPARE(rescue[0], QStringLiteral("Name;Vorname;Ergebnis;Vorgabe in g;Abweichung in %;Bemerkung;Datum;Zeit"));
            const QRegularExpression row(QStringLiteral(
                "^Meier;Anna;(gültig|ungültig);(100|150);\\d+,\\d;(Minimum)?;\\d{4}-\\d\\d-\\d\\d;\\d\\d:\\d\\d:\\d\\d$"));
            for (const QString &line : rescue.mid(1))
                QVERIFY2(row.match(line).hasMatch(), qPrintable(line));
        }
    }
};

QTEST_MAIN(AgFormTest)
#include "tst_ag_form.moc"
