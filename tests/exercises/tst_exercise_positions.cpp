/*
 * Checks that every exercise window and setup dialog opens at its designed top-left corner, stores
 * a moved place in the registry under its own code, and reopens there. `open` builds each window
 * kind against the fixture's link, and `storedPosition` reads that code's X and Y values back.
 * Each data row runs open, compare, move, hide, then reopens twice.
 */
#include "zf_fixture.h"

#include "exercises/ag_form.h"
#include "exercises/aga_form.h"
#include "exercises/agsetup_form.h"
#include "exercises/pt_form.h"
#include "exercises/ptsetup_form.h"
#include "exercises/zf_form.h"
#include "exercises/zfsetup_form.h"
#include "shared/registry.h"

#include <QtTest>
#include <memory>

using namespace velm;

using velmtest::ZfFixture;

namespace {

enum class Window { Zf, ZfSetup, Plateau, PlateauSetup, TriggerWeight, TriggerWeightSetup, TriggerWeightEvaluation };

std::unique_ptr<QDialog> open(Window window, ZfFixture &fx)
{
    switch (window) {
    case Window::Zf: return std::make_unique<TZF_Form>(&fx.link);
    case Window::ZfSetup: return std::make_unique<TZFSetup_Form>();
    case Window::Plateau: return std::make_unique<TPT_Form>(&fx.link);
    case Window::PlateauSetup: return std::make_unique<TPTSetup_Form>();
    // The evaluation dialog is created first and passed by reference. Its parent is then the form,
    // so it is destroyed with the form, and passing its own flags keeps it a separate dialog
    // window.
    case Window::TriggerWeight: {
        // The evaluation goes with the window, as a dialog of its own.
        auto *evaluation = new TAGA_Form;
        auto form = std::make_unique<TAG_Form>(&fx.link, *evaluation);
        evaluation->setParent(form.get(), evaluation->windowFlags());
        return form;
    }
    case Window::TriggerWeightSetup: return std::make_unique<TAGSetup_Form>();
    case Window::TriggerWeightEvaluation: return std::make_unique<TAGA_Form>();
    }
    return nullptr;
}

QPoint storedPosition(const QString &code)
{
    // The default of -999 makes a missing key read as (-999, -999), which can never equal the
    // moved place.
    auto read = [&](QChar axis) {
        return registry::readInt(registry::Key::Program, QStringLiteral("FormData"), code + axis, -999);
    };
    return {read(QLatin1Char('X')), read(QLatin1Char('Y'))};
}

} // namespace

// Needed so Window can serve as a QTest data column.
Q_DECLARE_METATYPE(Window)

// The exercise windows and their setup dialogs keep their place under the names the station's
// settings always had, each window under its own.
class ExercisePositionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachWindowKeepsItsPlace_data()
    {
        QTest::addColumn<Window>("window");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QPoint>("designed");
        QTest::newRow("ZF window") << Window::Zf << QStringLiteral("ZFF") << QPoint(150, 100);
        QTest::newRow("ZF setup") << Window::ZfSetup << QStringLiteral("ZFSF") << QPoint(300, 200);
        QTest::newRow("plateau window") << Window::Plateau << QStringLiteral("PTF") << QPoint(150, 100);
        QTest::newRow("plateau setup") << Window::PlateauSetup << QStringLiteral("PTSF") << QPoint(300, 200);
        QTest::newRow("trigger weight window") << Window::TriggerWeight << QStringLiteral("AGF") << QPoint(150, 100);
        QTest::newRow("trigger weight setup") << Window::TriggerWeightSetup << QStringLiteral("AGSF") << QPoint(300, 200);
        QTest::newRow("trigger weight evaluation")
            << Window::TriggerWeightEvaluation << QStringLiteral("AGAF") << QPoint(200, 150);
    }
    void eachWindowKeepsItsPlace()
    {
        QFETCH(Window, window);
        QFETCH(QString, code);
        QFETCH(QPoint, designed);
        ZfFixture fx;
        // Differs from every designed place, so a stored value cannot be mistaken for a default.
        const QPoint moved(210, 170);
        {
            auto dialog = open(window, fx);
            // Checked before show, so the place comes from construction alone.
            QCOMPARE(dialog->geometry().topLeft(), designed);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            dialog->setGeometry(QRect(moved, dialog->size()));
            dialog->hide();
        }
        QCOMPARE(storedPosition(code), moved);
        // Two further cycles without moving must keep both the opened place and the stored value
        // unchanged, showing that reopening does not drift.
        for (int start = 0; start < 2; ++start) {
            auto dialog = open(window, fx);
            QCOMPARE(dialog->geometry().topLeft(), moved);
            dialog->show();
            QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
            dialog->hide();
            QCOMPARE(storedPosition(code), moved);
        }
    }
};

QTEST_MAIN(ExercisePositionsTest)
#include "tst_exercise_positions.moc"
