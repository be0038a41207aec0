// The plateau test through the attempt engine, tick by tick: courses pressed in grams and
// seconds against the drawn reference, the window's list, band, locked results page, abort,
// a controller that falls silent, and the rows stored in "PT.db".

#include "exercises/attempt_engine.h"
#include "exercises/pt_exercise.h"
#include "exercises/pt_form.h"
#include "exercises/pt_params.h"
#include "scripted_source_fixture.h"
#include "shared/fast_timer.h"
#include "shared/globalv.h"
#include "shared/readable_colour.h"
#include "shared/settings.h"
#include "zf_fixture.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cmath>

using namespace velm;

using exercises::AttemptEngine;
using exercises::Phase;
using velmtest::ZfFixture;
using velmtest::rowTexts;

namespace {

// Grams of the drawn course at a time after the start: nothing for 1 s, the rise to the
// plateau at 2 s, the plateau to 8 s, the rise to the trigger weight at 10 s.
double courseGrams(qint64 ms, int triggerWeight, int plateauPercent)
{
    const double plateau = plateauPercent / 100.0 * triggerWeight;
    if (ms <= 1000)
        return 0.0;
    if (ms <= 2000)
        return plateau * (ms - 1000) / 1000.0;
    if (ms <= 8000)
        return plateau;
    return plateau + (triggerWeight - plateau) * std::min<qint64>(ms - 8000, 2000) / 2000.0;
}

// The raw level of a force for a sensor with the given zero point and 6 units per gram.
std::uint16_t rawFor(double grams, int zero)
{
    return std::uint16_t(std::max(0L, std::lround(grams * 6.0) + zero));
}

// The engine with the plateau rules and a scripted controller: read n of an attempt is the
// force at (n - 1) x 5 ms, as the controller sends one sample every 5 ms from its start.
struct Bench {
    static constexpr int kZero = 400;
    plateau::PlateauExercise pt;
    AttemptEngine engine{pt};
    velmtest::ScriptedSource source;

    Bench(int triggerWeight, int plateauPercent, int attempts, std::function<double(qint64 ms)> grams)
    {
        source.script = [grams](int read) {
            return velmtest::ScriptedSource::Answer{rawFor(grams(qint64(read - 1) * 5), kZero)};
        };
        engine.setSource(&source);
        pt.reset(plateau::ChartGeometry::forPaintBox(475, 220), plateauPercent, triggerWeight, attempts, 6.0);
        engine.reset(1, kZero, 6.0);
    }
    void run()
    {
        QVERIFY(engine.start());
        for (int i = 0; i < 100000 && engine.running(); ++i)
            engine.tick();
        QCOMPARE(engine.phase(), Phase::Done);
    }
};

// The window as the main window launches it: parameters set, shown.
struct Station {
    Station(ZfFixture &fx, int triggerWeight, int plateauPercent, int length) : form(&fx.link)
    {
        ptparams::PTTriggerWeight = triggerWeight;
        ptparams::PTPlateauHeight = plateauPercent;
        ptparams::PTSeriesLength = length;
        form.show();
    }
    TPT_Form form;
    void ticks(int n)
    {
        for (int i = 0; i < n && form.MessTimer->isRunning(); ++i)
            form.MessTimer->tick();
    }
    void runOut() { ticks(1000000); }
    // Tries to open the results page as a user would: a click on its tab, then Ctrl+Tab.
    int tryResultsPage()
    {
        QTabBar *bar = form.pt_PageControl->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        if (form.pt_PageControl->currentIndex() == 0)
            QTest::keyClick(form.pt_PageControl, Qt::Key_Tab, Qt::ControlModifier);
        return form.pt_PageControl->currentIndex();
    }
};

// The controller presses the drawn course for a trigger weight of 100 g and a plateau of 65 %
// (zero point -1 and 6 units per gram, the fixture's calibration), one sample per 5 ms step.
void pressTheCourse(ZfFixture &fx)
{
    fx.sim->setSampleRate(200);
    fx.sim->setForceFunction([](qint64 ms) { return rawFor(courseGrams(ms % 10000, 100, 65), -1); });
}

const QString kDiscardQuestion = QStringLiteral(
    "\r\nDie Meßreihe ist noch nicht beendet. Die bisher gemessenen Versuche werden nicht gespeichert.\r\n\r\n"
    "Messung wirklich abbrechen ?");

int pixelsOf(const QImage &image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

class PtFormTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A shooter who presses the drawn course in grams and seconds lies on it: under 2 % in
    // every phase, whatever the trigger weight and plateau.
    void courseOnTheReference_data()
    {
        QTest::addColumn<int>("triggerWeight");
        QTest::addColumn<int>("plateau");
        QTest::newRow("100 g, 65 %") << 100 << 65;
        QTest::newRow("500 g, 30 %") << 500 << 30;
        QTest::newRow("1000 g, 95 %") << 1000 << 95;
        QTest::newRow("10 g, 5 %") << 10 << 5;
    }
    void courseOnTheReference()
    {
        QFETCH(int, triggerWeight);
        QFETCH(int, plateau);
        Bench b(triggerWeight, plateau, 2, [=](qint64 ms) { return courseGrams(ms, triggerWeight, plateau); });
        b.run();
        QCOMPARE(b.pt.attempts().size(), 2);
        for (const plateau::Attempt &a : b.pt.attempts()) {
            for (double phase : a.phase)
                QVERIFY2(phase < 2.0,
                         qPrintable(QStringLiteral("%1 %2 %3").arg(a.phase[0]).arg(a.phase[1]).arg(a.phase[2])));
            QCOMPARE(a.plateauPercent, plateau);
            QCOMPARE(a.triggerWeight, triggerWeight);
        }
        // Column by column the course stays within two pixels of the reference line.
        const QVector<int> &curve = b.pt.course().curve();
        for (int c = 0; c < 430; ++c)
            QVERIFY2(std::abs(curve[c] - b.pt.referenceCurve()[c]) <= 2, qPrintable(QString::number(c)));
    }

    // No force at all misses the plateau by its whole height.
    void flatCourseAtZero_data()
    {
        QTest::addColumn<int>("plateau");
        QTest::newRow("65 %") << 65;
        QTest::newRow("30 %") << 30;
        QTest::newRow("95 %") << 95;
    }
    void flatCourseAtZero()
    {
        QFETCH(int, plateau);
        Bench b(100, plateau, 1, [](qint64) { return 0.0; });
        b.run();
        QCOMPARE(b.pt.attempts().size(), 1);
        QVERIFY2(std::abs(b.pt.attempts()[0].phase[1] - plateau) < 1.0,
                 qPrintable(QString::number(b.pt.attempts()[0].phase[1])));
    }

    // The whole road of a 5-attempt test: list, means, band, stored rows under the shooter.
    void fiveAttemptsStored()
    {
        ZfFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 2);
        fx.activate(anna);
        pressTheCourse(fx);
        Station st(fx, 100, 65, 5);
        TPT_Form &pt = st.form;
        QCOMPARE(pt.windowTitle(), QStringLiteral("Plateautest"));
        QCOMPARE(globalv::ExerciseSetup.kind, 3);
        QCOMPARE((QVector<int>{globalv::ExerciseSetup.p1, globalv::ExerciseSetup.p2, globalv::ExerciseSetup.p3}),
                 (QVector<int>{100, 65, 5}));
        QCOMPARE(pt.litLamp(), int(exercises::Red));
        QCOMPARE(pt.Cancel_Button->text(), QStringLiteral("&Abbruch"));
        const auto seen = velmtest::WatchCourses(pt.engine()); // the grams of each attempt

        pt.OK_ButtonClick();
        QCOMPARE(fx.goOnlineCalls, 1);
        QCOMPARE(pt.engine().phase(), Phase::StartDelay);
        st.ticks(401);
        QCOMPARE(pt.engine().phase(), Phase::Attempt);
        QCOMPARE(pt.litLamp(), int(exercises::Green));
        QCOMPARE(pt.StatusInfo_Label->text(), QStringLiteral("Versuch (1/5) läuft..."));
        QVERIFY(!pt.MW_PaintBox->resultsShown());
        st.runOut();
        QCOMPARE(pt.engine().phase(), Phase::Done);
        QCOMPARE(pt.Cancel_Button->text(), QStringLiteral("&Fertig"));
        QVERIFY(pt.MW_PaintBox->resultsShown());

        QCOMPARE(pt.Erg_ListView->topLevelItemCount(), 5);
        QStringList phaseTexts;
        for (int r = 0; r < 5; ++r) {
            const QStringList row = rowTexts(*pt.Erg_ListView, r);
            QCOMPARE(row[0], QString::number(r + 1));
            QCOMPARE(row.mid(5), (QStringList{"65", "100"}));
            for (int p = 1; p <= 3; ++p)
                QVERIFY2(QLocale().toDouble(row[p]) < 2.0, qPrintable(row.join(' ')));
            phaseTexts << row.mid(1, 3);
        }
        for (QLabel *label : {pt.Abw_Label1, pt.Abw_Label2, pt.Abw_Label3})
            QVERIFY(QLocale().toDouble(label->text()) < 2.0);
        QVERIFY(fx.storedPtRows().isEmpty());

        pt.Cancel_Button->click();
        QVERIFY(!pt.isVisible());
        const auto rows = fx.storedPtRows();
        QCOMPARE(rows.size(), 5);
        for (int r = 0; r < 5; ++r) {
            QCOMPARE(rows[r].name, QStringLiteral("Meier"));
            QCOMPARE(rows[r].vorname, QStringLiteral("Anna"));
            QCOMPARE(rows[r].hoehe, 65);
            QCOMPARE(rows[r].azg, 100);
            QCOMPARE(rows[r].datum, QDate::currentDate().toString(Qt::ISODate));
            // Stored as shown.
            for (int p = 0; p < 3; ++p)
                QCOMPARE(QLocale().toString(rows[r].phases[p], 'f', 1), phaseTexts[3 * r + p]);
        }
        QCOMPARE(fx.storedRounds(anna.nummer), 3);

        // Each row keeps its course: 2000 values, the grams the attempt saw.
        QCOMPARE(seen->size(), 5);
        QCOMPARE(seen->first().size(), 2000);
        QCOMPARE(fx.storedCourses(velm_d::ResultKind::PT), *seen);
        QCOMPARE(seen->at(0)[1000], quint16(65)); // on the plateau at 5 s
    }

    // Before and during the series the results page stays shut; once it has ended it opens.
    void resultsPageLockedUntilSeriesEnd()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        Station st(fx, 100, 65, 1);
        QCOMPARE(st.tryResultsPage(), 0);
        QVERIFY(!st.form.pt_PageControlChanging());
        st.form.OK_ButtonClick();
        QCOMPARE(st.tryResultsPage(), 0);
        st.ticks(401 + 1000);
        QCOMPARE(st.form.engine().phase(), Phase::Attempt);
        QCOMPARE(st.tryResultsPage(), 0);
        st.runOut();
        QVERIFY(st.form.pt_PageControlChanging());
        QCOMPARE(st.tryResultsPage(), 1);

        // Shown again, the page is "Messung" and locked once more.
        st.form.Cancel_Button->click();
        st.form.show();
        QCOMPARE(st.form.pt_PageControl->currentIndex(), 0);
        QCOMPARE(st.tryResultsPage(), 0);
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 0);
    }

    // "&Abbruch" stores nothing and counts no round; with judged attempts it asks first.
    void abort_data()
    {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("discard");
        QTest::newRow("before Start") << 0 << false << true;
        QTest::newRow("in the countdown") << 100 << false << true;
        QTest::newRow("after one attempt") << 401 + 2001 + 50 << true << true;
        QTest::newRow("after one attempt, not confirmed") << 401 + 2001 + 50 << true << false;
    }
    void abort()
    {
        QFETCH(int, ticks);
        QFETCH(bool, asked);
        QFETCH(bool, discard);
        ZfFixture fx;
        const auto anna = fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"), 4);
        fx.activate(anna);
        Station st(fx, 100, 65, 2);
        if (ticks > 0) {
            st.form.OK_ButtonClick();
            st.ticks(ticks);
        }
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Abbruch"));
        if (!discard)
            fx.env.scriptedAnswers = {globalf::MessageAnswer::No};
        st.form.Cancel_Button->click();
        QCOMPARE(fx.env.messageTexts(), asked ? QStringList{kDiscardQuestion} : QStringList());
        if (!discard) {
            QVERIFY(st.form.isVisible());
            st.runOut();
            st.form.Cancel_Button->click();
            QCOMPARE(fx.storedPtRows().size(), 2);
            QCOMPARE(fx.storedRounds(anna.nummer), 5);
            return;
        }
        QVERIFY(!st.form.isVisible());
        QVERIFY(!fx.sim->streaming());
        QVERIFY(fx.storedPtRows().isEmpty());
        QCOMPARE(fx.storedRounds(anna.nummer), 4);
        QCOMPARE(globalv::ActiveShooterRounds, 4);
    }

    // Ended from outside while the series runs: nothing asks, the judged attempt is not stored
    // but kept in the rescue file with the shooter and the time, as the table would hold it.
    void unattendedCloseKeepsRunInRescueFile()
    {
        ZfFixture fx;
        velm::settings().general().setLogEnabled(true);
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        pressTheCourse(fx);
        Station st(fx, 100, 65, 5);
        st.form.OK_ButtonClick();
        st.ticks(401 + 2001 + 50); // countdown, first attempt, into its pause
        QCOMPARE(QString::fromLocal8Bit(velmtest::logText()).count(QStringLiteral("Ausführen : [Run] PT Messung\r\n")), 1);
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 1);
        const QStringList shown = rowTexts(*st.form.Erg_ListView, 0);
        fx.closeUnattended(st.form);
        QVERIFY(fx.storedPtRows().isEmpty());
        const QStringList rescue = fx.rescueFileLines(QStringLiteral("PT"));
        QCOMPARE(rescue.size(), 2);
        QCOMPARE(rescue[0], QStringLiteral("Name;Vorname;Abw. Phase 1 in %;Abw. Phase 2 in %;Abw. Phase 3 in %;Höhe in %;"
                                           "AZG in g;Datum;Zeit"));
        const QStringList fields = rescue[1].split(QLatin1Char(';'));
        QCOMPARE(fields.size(), 9);
        QCOMPARE(fields.mid(0, 2), (QStringList{QStringLiteral("Meier"), QStringLiteral("Anna")}));
        QCOMPARE(fields.mid(2, 3), shown.mid(1, 3)); // the three phases as listed
        QCOMPARE(fields.mid(5, 2), shown.mid(5, 2)); // height and trigger weight as listed
        QCOMPARE(fields[7], QDate::currentDate().toString(Qt::ISODate));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d$")).match(fields[8]).hasMatch(),
                 qPrintable(fields[8]));
    }

    // A controller that falls silent mid-attempt: that attempt is neither judged nor part of
    // the band; the one judged before can be looked at and stored.
    void deviceFallsSilent()
    {
        ZfFixture fx;
        fx.env.expectError(QStringLiteral("Das Gerät liefert keine Meßwerte."));
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        pressTheCourse(fx);
        Station st(fx, 100, 65, 5);
        st.form.OK_ButtonClick();
        st.ticks(401 + 2001 + 10); // countdown, first attempt, into its pause
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 1);
        const plateau::Envelope firstBand = st.form.exercise().course().span();
        st.ticks(390 + 1500);
        QCOMPARE(st.form.engine().phase(), Phase::Attempt);
        fx.sim->setSilent(true);
        st.runOut();
        QCOMPARE(st.form.engine().phase(), Phase::DeviceLost);
        QCOMPARE(fx.env.messageTexts(),
                 QStringList{
                     QStringLiteral("\r\nDas Gerät liefert keine Meßwerte. Bitte prüfen Sie die Verbindung zum Gerät.")});
        QCOMPARE(st.form.Erg_ListView->topLevelItemCount(), 1);
        QCOMPARE(st.form.exercise().envelope().upper(), firstBand.upper());
        QCOMPARE(st.form.exercise().envelope().lower(), firstBand.lower());
        QCOMPARE(st.form.Cancel_Button->text(), QStringLiteral("&Fertig"));
        QCOMPARE(st.tryResultsPage(), 1);
        st.form.Cancel_Button->click();
        QCOMPARE(fx.storedPtRows().size(), 1);
    }

    // "&wiederholen" takes the parameters of the last plateau test from the hand-over.
    void repeatUsesStoredSetup()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        globalv::ExerciseSetup = {3, 200, 40, 20};
        globalv::RepeatMode = true;
        ptparams::PTTriggerWeight = 100;
        TPT_Form form(&fx.link);
        form.show();
        QCOMPARE(form.exercise().triggerWeight(), 200);
        QCOMPARE(form.exercise().plateauPercent(), 40);
        QCOMPARE(form.exercise().seriesLength(), 20);
        QCOMPARE(ptparams::PTTriggerWeight, 200);
    }

    // The chart draws the reference and the live course while an attempt runs, and the band
    // (not a course) once the series has ended; a repaint loses neither.
    void chartDrawsCourseThenBand()
    {
        ZfFixture fx;
        fx.activate(fx.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna")));
        pressTheCourse(fx);
        Station st(fx, 100, 65, 1);
        // The course's red, made readable on the chart's white.
        const QRgb red = velm::ReadableOn(Qt::red, Qt::white).rgb(), blue = qRgb(0, 0, 255), green = qRgb(0, 128, 0);
        QImage before = st.form.MW_PaintBox->grab().toImage();
        QVERIFY(pixelsOf(before, blue) > 400);
        QCOMPARE(pixelsOf(before, green), 0);

        st.form.OK_ButtonClick();
        st.ticks(401 + 1800); // 9 s into the attempt
        const QImage running = st.form.MW_PaintBox->grab().toImage();
        QVERIFY(pixelsOf(running, red) > pixelsOf(before, red) + 400);
        QCOMPARE(running.pixel(25 + 200, 83 + 1), red); // on the plateau at 5 s

        st.runOut();
        const QImage done = st.form.MW_PaintBox->grab().toImage();
        QVERIFY(pixelsOf(done, green) > 400);
        QCOMPARE(done.pixel(25 + 200, 83), green);
        QCOMPARE(pixelsOf(done, red), pixelsOf(before, red)); // only the phase lines
    }
};

QTEST_MAIN(PtFormTest)
#include "tst_pt_form.moc"
