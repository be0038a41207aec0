/*
 * Checks how PositionedDialog keeps a window's place in the settings store. The position is read
 * from FormData as ZFFX and ZFFY when the dialog is built, written back when it is hidden, and
 * moved onto a screen when it would not be visible there. SampleDialog stands for the program's
 * dialogs, and the two helpers read and write the stored values directly. VisiblePosition is tried
 * on a fixed pair of screens, so its results do not depend on the machine running the test.
 */
#include "shared/globalf.h"
#include "shared/registry.h"
#include "shared/ui/positioned_dialog.h"
#include "support/test_environment.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

using namespace velm;

namespace {

// A dialog laid out like the program's: its size comes from its layout when first shown.
class SampleDialog : public PositionedDialog {
public:
    // ZFF names the stored keys ZFFX and ZFFY. The 150 given here is the x used when the stored x
    // cannot be read (see unreadableValuesGiveTheDesignedPosition).
    explicit SampleDialog(QSize fixed = QSize()) : PositionedDialog(QStringLiteral("ZFF"), {150, 100}, nullptr)
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Sollmarke 100 g"), this));
        // The fixed size is set before restorePosition so the visibility check works with it: the
        // off-screen test expects the window flush with the right edge at right + 1 − 300.
        if (fixed.isValid())
            resize(fixed);
        restorePosition();
    }
    // Counted so that formActivateRunsOncePerShowing can check it runs once for each show.
    void FormActivate() override { ++activations; }
    int activations = 0;
};

// Read as integers with −999 as the fallback, so a missing key shows as (−999, −999) instead of a
// plausible place.
QPoint storedPosition()
{
    return {registry::readInt(registry::Key::Program, QStringLiteral("FormData"), QStringLiteral("ZFFX"), -999),
            registry::readInt(registry::Key::Program, QStringLiteral("FormData"), QStringLiteral("ZFFY"), -999)};
}

// Written as text, not integers, so a test can store a value that does not read as a number.
void storePosition(const QString &left, const QString &top)
{
    registry::writeString(registry::Key::Program, QStringLiteral("FormData"), QStringLiteral("ZFFX"), left);
    registry::writeString(registry::Key::Program, QStringLiteral("FormData"), QStringLiteral("ZFFY"), top);
}

} // namespace

class FormPositionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What is stored is read back as the same place: opening and closing a window at every
    // start leaves it where it was (it used to climb by its title bar each time).
    void saveRestoreSaveGivesTheSameNumbers()
    {
        velmtest::TestEnvironment env;
        // Stored before the first dialog is built, because the constructor reads it.
        storePosition(QStringLiteral("120"), QStringLiteral("80"));
        for (int start = 0; start < 3; ++start) {
            SampleDialog dialog;
            QCOMPARE(dialog.geometry().topLeft(), QPoint(120, 80));
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // Checked again after the window is exposed: showing it must not shift the place that
            // was restored.
            QCOMPARE(dialog.geometry().topLeft(), QPoint(120, 80));
            dialog.hide();
            // Hiding writes the position back, and each of the three rounds finds the same
            // numbers.
            QCOMPARE(storedPosition(), QPoint(120, 80));
        }
    }

    void theClientAreaIsStoredNotTheFrame()
    {
        velmtest::TestEnvironment env;
        SampleDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.setGeometry(QRect(QPoint(200, 150), dialog.size()));
        // Guards the test: without a frame both corners coincide and the comparison below would
        // prove nothing.
        QVERIFY2(dialog.frameGeometry().topLeft() != dialog.geometry().topLeft(), "the platform draws a frame");
        dialog.hide();
        QCOMPARE(storedPosition(), dialog.geometry().topLeft());
        QCOMPARE(storedPosition(), QPoint(200, 150));
    }

    void aWindowNotSizedByItsCodeKeepsItsLayoutSize()
    {
        velmtest::TestEnvironment env;
        storePosition(QStringLiteral("10"), QStringLiteral("20"));
        SampleDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // No stored size is applied: the dialog takes what its layout asks for, at least its
        // minimum.
        QCOMPARE(dialog.size(), dialog.sizeHint().expandedTo(dialog.minimumSizeHint()));
        QCOMPARE(dialog.geometry().topLeft(), QPoint(10, 20));
    }

    void unreadableValuesGiveTheDesignedPosition()
    {
        velmtest::TestEnvironment env;
        storePosition(QStringLiteral("links"), QStringLiteral("80"));
        SampleDialog dialog;
        // Only the unreadable x falls back to the designed 150; the readable y of 80 is still
        // used.
        QCOMPARE(dialog.geometry().topLeft(), QPoint(150, 80));
    }

    // A position from a screen that is gone (or a damaged value) brings the window back.
    void aPositionOffEveryScreenIsBroughtBack()
    {
        velmtest::TestEnvironment env;
        // Logging is switched on through the stored setting and LoadSettings, so the correction
        // below is written to the log file.
        registry::writeString(registry::Key::Program, QStringLiteral("Config"), QStringLiteral("Logfile"),
                              QStringLiteral("1"));
        globalf::LoadSettings();
        storePosition(QStringLiteral("5000"), QStringLiteral("-3000"));
        // 5000, −3000 lies to the right of and above the screen; the fixed 300×200 size decides
        // where it lands.
        SampleDialog dialog(QSize(300, 200));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(screen.contains(dialog.geometry()), qPrintable(QStringLiteral("%1,%2").arg(dialog.x()).arg(dialog.y())));
        // Moved just far enough: the right edge lies on the screen's right edge (right + 1 − 300,
        // since QRect::right is the last pixel) and the top lies on its top.
        QCOMPARE(dialog.geometry().topLeft(), QPoint(screen.right() + 1 - 300, screen.top()));
        QVERIFY(QString::fromUtf8(velmtest::logText())
                    .contains(
                        QStringLiteral("Ausführen : Fensterposition ZFFX/ZFFY = 5000,-3000 nicht sichtbar, verwendet: %1,%2")
                            .arg(screen.right() + 1 - 300)
                            .arg(screen.top())));
    }

    void visiblePosition_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("placed");
        // Two screens side by side; the right one is smaller and lower.
        QTest::newRow("on the left screen") << QPoint(100, 50) << QSize(400, 300) << QPoint(100, 50);
        QTest::newRow("on the right screen") << QPoint(2000, 100) << QSize(400, 300) << QPoint(2000, 100);
        QTest::newRow("partly off the right edge, still grabbed")
            << QPoint(3000, 100) << QSize(400, 300) << QPoint(3000, 100);
        // 3150 + 400 leaves only 50 pixels on the right screen, so it moves to 3200 − 400 = 2800.
        // At 3000, in the row above, 200 pixels stay on and it is kept.
        QTest::newRow("all but a corner off the right edge") << QPoint(3150, 100) << QSize(400, 300) << QPoint(2800, 100);
        QTest::newRow("partly below the bottom, top on the screen")
            << QPoint(100, 900) << QSize(400, 300) << QPoint(100, 900);
        // A top at 1070 is moved up to 1080 − 300 = 780, which puts the bottom on the left
        // screen's bottom.
        QTest::newRow("top too low to grab") << QPoint(100, 1070) << QSize(400, 300) << QPoint(100, 780);
        QTest::newRow("above every screen") << QPoint(100, -500) << QSize(400, 300) << QPoint(100, 0);
        QTest::newRow("far away to the right") << QPoint(9000, 500) << QSize(400, 300) << QPoint(2800, 500);
        // The right screen ends at 1024, so the window goes to 1024 − 300 = 724.
        QTest::newRow("below the smaller screen") << QPoint(2000, 1050) << QSize(400, 300) << QPoint(2000, 724);
        // A window larger than any screen is kept where part of it is already visible.
        QTest::newRow("larger than the screen, on it") << QPoint(500, 500) << QSize(2500, 1500) << QPoint(500, 500);
        // Too large to fit and off every screen: placed at the left screen's top-left corner.
        QTest::newRow("larger than the screen, lost") << QPoint(-3000, 500) << QSize(2500, 1500) << QPoint(0, 0);
    }
    void visiblePosition()
    {
        QFETCH(QPoint, wanted);
        QFETCH(QSize, size);
        QFETCH(QPoint, placed);
        // Screens are fixed here instead of taken from the machine: the left one covers x 0–1919
        // and y 0–1079, the right one x 1920–3199 and y 0–1023.
        const QList<QRect> screens{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        QCOMPARE(globalf::VisiblePosition(wanted, size, screens), placed);
    }

    void formActivateRunsOncePerShowing()
    {
        velmtest::TestEnvironment env;
        SampleDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Already counted once by the time the window is exposed.
        QCOMPARE(dialog.activations, 1);
        dialog.hide();
        dialog.show();
        // Checked right after show, without waiting: the second showing adds exactly one.
        QCOMPARE(dialog.activations, 2);
    }
};

// QTEST_MAIN, not the GUI-less variant, because the dialogs are real widgets that are shown.
QTEST_MAIN(FormPositionsTest)
#include "tst_form_positions.moc"
