// What a screen reader (and an end-to-end test driving the program through AT-SPI) reads from
// the value labels: the caption together with the value, as it is now.

#include "app/battery_gauge.h"
#include "app/main_form.h"
#include "calibration/config_form.h"
#include "data/ui/pers_form.h"
#include "device/controller_link.h"
#include "exercises/zf_form.h"
#include "shared/globalv.h"
#include "shared/readable_colour.h"
#include "shared/ui/accessible_value.h"
#include "support/test_environment.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QtTest>

using namespace velm;

namespace {

// Reads the name a screen reader gets through Qt's accessibility interface, not
// QWidget::accessibleName(), so it sees whatever the label's interface builds from caption and
// text. When no interface exists it returns a marker text, so a QCOMPARE fails showing that marker
// rather than dereferencing null.
QString accessibleName(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

} // namespace

// Each test builds real windows and reads the names of their value labels. Every window-building
// test first creates a velmtest::TestEnvironment, so by C++ destruction order the windows are gone
// before the environment is.
class AccessibleNamesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // SetValueCaption attaches a caption, and the name is worked out again from the label's
    // current text at every query: "0" reads "Messungen: 0", and after setText("12") it reads
    // "Messungen: 12", with no cached value.
    void valueLabelFollowsItsText()
    {
        QWidget window;
        auto *label = new QLabel(QStringLiteral("0"), &window);
        velm::SetValueCaption(label, QStringLiteral("Messungen"));
        QCOMPARE(accessibleName(label), QStringLiteral("Messungen: 0"));
        label->setText(QStringLiteral("12"));
        QCOMPARE(accessibleName(label), QStringLiteral("Messungen: 12"));
        // Without a name of its own, QLabel announces every new text as a name change.
        QVERIFY(label->accessibleName().isEmpty());
        // An empty text leaves only the caption, without the colon and space.
        label->clear();
        QCOMPARE(accessibleName(label), QStringLiteral("Messungen"));
        // Markup is stripped before the text is joined to the caption, so "<b>3</b> / 4" is read
        // as "Messungen: 3 / 4".
        label->setText(QStringLiteral("<b>3</b> / 4"));
        QCOMPARE(accessibleName(label), QStringLiteral("Messungen: 3 / 4"));
    }

    // showActiveShooter reads the globals on each call. The first name and surname are joined
    // behind one caption, and the rounds label follows a second call with 8. The four status
    // panels are read with the link never opened, so they show their initial texts.
    void mainWindowSaysWhoIsActive()
    {
        velmtest::TestEnvironment env;
        device::ControllerLink link;
        TMain_Form main(link);
        globalv::ActiveShooterFirstName = QStringLiteral("Anna");
        globalv::ActiveShooterName = QStringLiteral("Meier");
        globalv::ActiveShooterRounds = 7;
        main.showActiveShooter();
        QCOMPARE(accessibleName(main.PersSel_Label2), QStringLiteral("Aktiver Schütze: Anna Meier"));
        QCOMPARE(accessibleName(main.PersSel_Label4), QStringLiteral("Trainingsrunden: 7"));
        globalv::ActiveShooterRounds = 8;
        main.showActiveShooter();
        QCOMPARE(accessibleName(main.PersSel_Label4), QStringLiteral("Trainingsrunden: 8"));
        QCOMPARE(accessibleName(main.StatusPanel2), QStringLiteral("Port:unbekannt"));
        QCOMPARE(accessibleName(main.StatusPanel3), QStringLiteral("Modus : Offline"));
        QCOMPARE(accessibleName(main.StatusPanel4), QStringLiteral("PIC : unbekannt"));
        QCOMPARE(accessibleName(main.StatusPanel1), QStringLiteral("Akku nicht verfügbar"));
    }

    void zfWindowSaysItsValues()
    {
        velmtest::TestEnvironment env;
        // The texts are set straight on the labels. The captions come from the form itself, so
        // these checks also pin the caption wording of the ZF window.
        TZF_Form zf(nullptr); // no sample source: nothing is measured here
        zf.Messwert_Label->setText(QStringLiteral("98"));
        zf.AnzMess_Label->setText(QStringLiteral("3"));
        zf.Diff_Label->setText(QStringLiteral("1,5"));
        zf.StatusInfo_Label->setText(QStringLiteral("Pause..."));
        QCOMPARE(accessibleName(zf.Messwert_Label), QStringLiteral("Aktueller Meßwert: 98"));
        QCOMPARE(accessibleName(zf.AnzMess_Label), QStringLiteral("Messungen: 3"));
        QCOMPARE(accessibleName(zf.Diff_Label), QStringLiteral("Abweichung in %: 1,5"));
        QCOMPARE(accessibleName(zf.StatusInfo_Label), QStringLiteral("Status: Pause..."));
    }

    // Gramm_Label is never set here, so "0" is the dialog's own initial text behind its caption.
    void settingsDialogSaysItsValues()
    {
        velmtest::TestEnvironment env;
        device::ControllerLink link;
        TConfig_Form config(link);
        config.Serial_Label->setText(QStringLiteral("123456"));
        QCOMPARE(accessibleName(config.Serial_Label), QStringLiteral("Seriennummer: 123456"));
        QCOMPARE(accessibleName(config.Gramm_Label), QStringLiteral("Abzugsgewicht in g: 0"));
        config.TestStatus_Label->setText(QStringLiteral("Test läuft..."));
        QCOMPARE(accessibleName(config.TestStatus_Label), QStringLiteral("Status: Test läuft..."));
    }

    void shooterOverviewSaysItsValues()
    {
        velmtest::TestEnvironment env;
        TPers_Form pers;
        pers.TR_Value->setText(QStringLiteral("4"));
        QCOMPARE(accessibleName(pers.TR_Value), QStringLiteral("Trainingsrunden: 4"));
    }

    // Two rows feed the theme column: the style's standard palette, and a dark palette built by
    // hand.
    void everyLabelReadsOnLightAndDarkThemes_data()
    {
        QTest::addColumn<QPalette>("theme");
        QTest::newRow("hell") << QApplication::style()->standardPalette();
        // A dark desktop theme as Debian's desktops ship one.
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(49, 54, 59));
        dark.setColor(QPalette::WindowText, QColor(239, 240, 241));
        dark.setColor(QPalette::Base, QColor(35, 38, 41));
        dark.setColor(QPalette::Text, QColor(239, 240, 241));
        dark.setColor(QPalette::Button, QColor(49, 54, 59));
        dark.setColor(QPalette::ButtonText, QColor(239, 240, 241));
        dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
        dark.setColor(QPalette::HighlightedText, QColor(35, 38, 41));
        // The two-argument setColor calls above set a role for every colour group. This one
        // overrides only the inactive highlight.
        dark.setColor(QPalette::Inactive, QPalette::Highlight, QColor(30, 70, 100));
        QTest::newRow("dunkel") << dark;
    }

    // Values in navy or green, the white status texts on their coloured strips: each as far
    // as it reads on the background it has under the theme of the day.
    void everyLabelReadsOnLightAndDarkThemes()
    {
        // The palette is set application-wide before any window is built, so every window and
        // label inherits it. The old palette is kept for restoring at the end.
        QFETCH(QPalette, theme);
        const QPalette before = QApplication::palette();
        QApplication::setPalette(theme);
        {
            // The windows live in this inner block, so they are destroyed before the palette is
            // put back.
            velmtest::TestEnvironment env;
            device::ControllerLink link;
            TMain_Form main(link);
            TPers_Form pers;
            TConfig_Form config(link);
            TZF_Form zf(nullptr);
            for (QWidget *window : std::initializer_list<QWidget *>{&main, &pers, &config, &zf}) {
                // findChildren searches recursively, so labels nested inside panels and group
                // boxes are checked too.
                for (QLabel *label : window->findChildren<QLabel *>()) {
                    // A label that shows a pixmap has no text colour to judge, so it is skipped.
                    if (!label->pixmap().isNull())
                        continue;
                    // The failure text names the window, the label and the first 30 characters of
                    // its text, so a failing row points to one label.
                    const QString where = window->objectName() + QLatin1Char('/') + label->objectName() + QLatin1Char(' ')
                                          + label->text().left(30);
                    // A style sheet's colour would not follow the theme.
                    QVERIFY2(!label->styleSheet().contains(QLatin1String("color")), qPrintable(where));
                    const QPalette &p = label->palette();
                    // Contrast is measured in the Active group, between the colours of the label's
                    // own foreground and background roles. A label that changes its roles is
                    // therefore judged on the colours it really paints with.
                    const double contrast = ContrastRatio(p.color(QPalette::Active, label->foregroundRole()),
                                                          p.color(QPalette::Active, label->backgroundRole()));
                    // kTextContrast is the threshold from readable_colour.h. On failure the
                    // measured ratio is added to the message.
                    QVERIFY2(contrast >= kTextContrast, qPrintable(where + QStringLiteral(": %1").arg(contrast)));
                }
            }
        }
        // The palette is restored so the later rows and tests start from the theme they had
        // before.
        QApplication::setPalette(before);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and the palette calls need.
QTEST_MAIN(AccessibleNamesTest)
#include "tst_accessible_names.moc"
