// Text colours that read on light and dark themes alike.

#include "shared/readable_colour.h"
#include "shared/ui/text_colours.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace velm;

class ReadableColourTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void contrastRatioAsTheGuidelinesDefineIt()
    {
        QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white) * 10), 210);
        QCOMPARE(ContrastRatio(Qt::white, Qt::black), ContrastRatio(Qt::black, Qt::white));
        QCOMPARE(ContrastRatio(QColor(0, 0, 128), QColor(0, 0, 128)), 1.0);
        // Red on white, a known case: 4.0:1, below what text needs.
        QCOMPARE(qRound(ContrastRatio(Qt::red, Qt::white) * 10), 40);
    }

    void readableOn_data()
    {
        QTest::addColumn<QColor>("wished");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("kept");
        QTest::newRow("navy on a light window") << QColor(0, 0, 128) << QColor(239, 239, 239) << true;
        QTest::newRow("navy on a dark window") << QColor(0, 0, 128) << QColor(49, 54, 59) << false;
        QTest::newRow("green reading on a dark window") << QColor(0, 128, 0) << QColor(42, 42, 42) << false;
        QTest::newRow("white on a light blue strip") << QColor(Qt::white) << QColor(48, 140, 198) << false;
        QTest::newRow("white on a dark strip") << QColor(Qt::white) << QColor(30, 50, 80) << true;
        QTest::newRow("red on white") << QColor(Qt::red) << QColor(Qt::white) << false;
        QTest::newRow("grey on mid grey: no hue to keep") << QColor(128, 128, 128) << QColor(120, 120, 120) << false;
    }

    // Kept where it reads; otherwise moved just far enough, keeping its hue where it has one.
    void readableOn()
    {
        QFETCH(QColor, wished);
        QFETCH(QColor, background);
        QFETCH(bool, kept);
        const QColor readable = ReadableOn(wished, background);
        QVERIFY2(ContrastRatio(readable, background) >= kTextContrast, qPrintable(readable.name()));
        QCOMPARE(readable == wished, kept);
        if (!kept && wished.hsvHue() >= 0 && readable.hsvSaturation() > 0)
            QVERIFY(qAbs(readable.hsvHue() - wished.hsvHue()) <= 20);
    }

    // A label's wished colour follows its background: a theme switched while the program
    // runs, and a strip whose colour its parent sets after the label was made.
    void labelStaysReadableWhenTheBackgroundChanges()
    {
        const QPalette before = QApplication::palette();
        QWidget strip;
        auto *value = new QLabel(QStringLiteral("118"), &strip);
        SetReadableTextColour(value, QColor(0, 0, 128));
        const auto contrast = [value] {
            return ContrastRatio(value->palette().color(QPalette::WindowText), value->palette().color(QPalette::Window));
        };
        QCOMPARE(value->palette().color(QPalette::WindowText), QColor(0, 0, 128));

        QPalette dark = before;
        dark.setColor(QPalette::Window, QColor(49, 54, 59));
        dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
        QApplication::setPalette(dark);
        QVERIFY(contrast() >= kTextContrast);

        QPalette stripColours = strip.palette();
        stripColours.setColor(QPalette::Window, QColor(10, 10, 60));
        strip.setPalette(stripColours);
        QVERIFY(contrast() >= kTextContrast);

        QApplication::setPalette(before);
    }
};

QTEST_MAIN(ReadableColourTest)
#include "tst_readable_colour.moc"
