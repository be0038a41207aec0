/*
 * Tests the shooter dialogs: the add and edit record dialogs, the selection dialog and the
 * overview with its menu actions. Most tests first build a Station, which sets up a
 * TestEnvironment sandbox and opens the tables, and only then create the dialogs. The dialogs read
 * and write the shooter table, the club list from clubNames and the globalv active-shooter values.
 * The environment captures every message a dialog shows and can supply scripted answers to
 * questions. Tests check the stored rows, the captured message texts, dialog visibility and result
 * codes, and the globalv values.
 */
#include "data/ui/pers_form.h"
#include "data/ui/pers_record_form.h"
#include "data/ui/perssel_form.h"
#include "data/velm_d.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/ui/user_doors.h"
#include "support/test_environment.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSqlQuery>
#include <QtTest>

using namespace velm;

namespace {

// Open tables in a sandbox of their own.
struct Station {
    // The environment member is declared before data, so the sandbox is built before TData and
    // outlives it on destruction; PrepareAlias runs before OpenTables.
    Station()
    {
        data = std::make_unique<velm_d::TData>();
        data->PrepareAlias();
        data->OpenTables();
    }
    velmtest::TestEnvironment env;
    std::unique_ptr<velm_d::TData> data;

    // Shortcut to the shooter table that every check in this file reads through.
    velm_d::ShooterTable &table() { return data->PersTable(); }
    // Appends a shooter with a fixed birth date of 1980-05-17 and limits of 90 and 10, so edit
    // tests can compare the dialog's fields against known values; rounds default to 0 and club to
    // "SV Nord".
    velm_d::Shooter add(const QString &name, const QString &vorname, int rounds = 0,
                        const QString &club = QStringLiteral("SV Nord"))
    {
        velm_d::Shooter s;
        s.name = name;
        s.vorname = vorname;
        s.sportverein = club;
        s.geburtsdatum = QDate(1980, 5, 17);
        s.anzeigewert = 120;
        s.obereSchranke = 90;
        s.untereSchranke = 10;
        s.trainingsrunden = rounds;
        // append returns the new row's key; storing it in the returned copy lets callers find the
        // row again with stored() or itemFor().
        s.nummer = table().append(s);
        return s;
    }
    // Linear search by key over all rows; for an unknown key it returns a default-constructed
    // Shooter, so its name is empty rather than the call failing.
    velm_d::Shooter stored(qint64 nummer)
    {
        for (const auto &s : table().rows())
            if (s.nummer == nummer)
                return s;
        return {};
    }
};

// Types the three required fields as a user would; the club goes in as edit text, so a club not
// yet in the list can also be given.
void fill(PersRecordForm &d, const QString &name, const QString &vorname, const QString &club)
{
    d.Name_Edit->setText(name);
    d.Vorname_Edit->setText(vorname);
    d.SV_ComboBox->setEditText(club);
}

// Finds a list entry by the shooter key kept under Qt::UserRole, because two entries can show the
// same name; returns nullptr when no entry carries the key.
QListWidgetItem *itemFor(QListWidget &list, qint64 nummer)
{
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->data(Qt::UserRole).toLongLong() == nummer)
            return list.item(i);
    return nullptr;
}

} // namespace

class ShooterFormsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the first row has all three fields filled; every other row has a field that is empty or
    // only spaces, so no shooter may be stored.
    void requiredFields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("club");
        QTest::addColumn<bool>("saved");
        QTest::newRow("all given") << "Meier"
                                   << "Anna"
                                   << "SV Nord" << true;
        QTest::newRow("no name") << ""
                                 << "Anna"
                                 << "SV Nord" << false;
        QTest::newRow("no first name") << "Meier"
                                       << ""
                                       << "SV Nord" << false;
        QTest::newRow("no club") << "Meier"
                                 << "Anna"
                                 << "" << false;
        QTest::newRow("blank name") << "   "
                                    << "Anna"
                                    << "SV Nord" << false;
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "" << false;
    }
    void requiredFields()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        QFETCH(QString, club);
        QFETCH(bool, saved);
        Station st;
        // The refusal text is declared as an expected error before the click that may produce it.
        st.env.expectError(QStringLiteral("Bitte alle Felder ausfüllen."));
        TPersNeu_Form neu;
        neu.show();
        QCOMPARE(neu.windowTitle(), QStringLiteral("Daten hinzufügen"));
        fill(neu, name, vorname, club);
        neu.OK_Button->click();
        // The table starts empty, so a saved shooter gives exactly one row and a refusal gives
        // none.
        QCOMPARE(st.table().rows().size(), saved ? 1 : 0);
        // The dialog closes only when it has stored the shooter; on a refusal it stays open for
        // correction.
        QCOMPARE(neu.isVisible(), !saved);
        // The captured message carries a leading "\r\n", and there is none at all when the shooter
        // was saved.
        QCOMPARE(st.env.messageTexts(),
                 saved ? QStringList() : QStringList{QStringLiteral("\r\nBitte alle Felder ausfüllen.")});
        // The club goes into the list even when the rest is refused.
        QCOMPARE(clubNames::load().contains(club), !club.isEmpty());
        // None of these values were typed: rounds 0, limits 80 and 20 and today's birth date are
        // the dialog's own values, and the new row becomes the table's current one.
        if (saved) {
            const velm_d::Shooter s = st.table().rows().first();
            QCOMPARE(s.trainingsrunden, 0);
            QCOMPARE(s.obereSchranke, 80.0);
            QCOMPARE(s.untereSchranke, 20.0);
            QCOMPARE(s.geburtsdatum, QDate::currentDate());
            QCOMPARE(st.table().current()->nummer, s.nummer);
        } else {
            // What was typed is still there to be completed.
            QCOMPARE(neu.Name_Edit->text(), name);
        }
    }

    // Control characters and writing-direction marks garble lists, log lines and files (or
    // show a name other than the stored one): the dialog refuses them, in a new shooter and
    // in an edit, keeps what was typed, and leaves the club list alone.
    void unfitCharactersRefused_data()
    {
        // "field" holds the field label expected inside the refusal message.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("club");
        QTest::addColumn<QString>("field");
        // Each row puts one unfit character into exactly one field; "field" names the field the
        // message must point to.
        QTest::newRow("tab in the name") << "Mei\ter"
                                         << "Anna"
                                         << "SV Nord"
                                         << "Name";
        QTest::newRow("line break in the first name") << "Meier"
                                                      << "An\nna"
                                                      << "SV Nord"
                                                      << "Vorname";
        QTest::newRow("escape") << "Meier\x1b[2J"
                                << "Anna"
                                << "SV Nord"
                                << "Name";
        QTest::newRow("right-to-left override") << QString::fromUtf8("Meier\u202Etxt.exe") << "Anna"
                                                << "SV Nord"
                                                << "Name";
        QTest::newRow("direction isolate") << "Meier" << QString::fromUtf8("\u2066Anna\u2069") << "SV Nord"
                                           << "Vorname";
        QTest::newRow("right-to-left mark") << QString::fromUtf8("Mei\u200Fer") << "Anna"
                                            << "SV Nord"
                                            << "Name";
        // The code point 0x85 is inserted as a QChar so the string really contains this C1 control
        // character.
        QTest::newRow("C1 control") << QString(QStringLiteral("Mei")) + QChar(0x85) + QStringLiteral("er") << "Anna"
                                    << "SV Nord"
                                    << "Name";
        // The only row with an unfit club: the final check shows that such a club is kept out of
        // the club list.
        QTest::newRow("club") << "Meier"
                              << "Anna"
                              << "SV\u202ENord"
                              << "Sportverein";
    }
    void unfitCharactersRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        QFETCH(QString, club);
        QFETCH(QString, field);
        Station st;
        // Bert is the only row and is loaded by the edit dialog; after the refused edit his stored
        // name must still be "Adler".
        const auto bert = st.add(QStringLiteral("Adler"), QStringLiteral("Bert"));
        // Only the start of the message is fixed here, so each captured text is checked with
        // startsWith rather than for equality.
        const QString message = QStringLiteral("\r\nDas Feld \"%1\" enthält ein unzulässiges Zeichen").arg(field);
        st.env.expectError(message);
        TPersNeu_Form neu;
        neu.show();
        fill(neu, name, vorname, club);
        neu.OK_Button->click();
        QVERIFY(neu.isVisible());
        QCOMPARE(neu.Name_Edit->text(), name);
        // fill overwrites whatever the edit dialog loaded from Bert's row, so the refusal is
        // tested on the same input as for a new shooter.
        TPersEdit_Form edit;
        edit.show();
        fill(edit, name, vorname, club);
        edit.OK_Button->click();
        QVERIFY(edit.isVisible());
        // Exactly one message per dialog: each refused click shows the message once.
        QCOMPARE(st.env.messages.size(), 2);
        for (const QString &text : st.env.messageTexts())
            QVERIFY2(text.startsWith(message), qPrintable(text));
        // Neither dialog stored anything: there is still one row, and it is unchanged.
        QCOMPARE(st.table().rows().size(), 1);
        QCOMPARE(st.stored(bert.nummer).name, QStringLiteral("Adler"));
        QVERIFY(!clubNames::load().contains(club));
    }

    void fieldLengthsAreLimited()
    {
        Station st;
        TPersNeu_Form neu;
        neu.show();
        // Twenty letters are typed key by key; the field keeps only the first 15, which shows its
        // maxLength.
        QTest::keyClicks(neu.Name_Edit, QStringLiteral("Abcdefghijklmnopqrst"));
        QCOMPARE(neu.Name_Edit->text(), QStringLiteral("Abcdefghijklmno"));
        // 15 and 35 match the limits the storage itself enforces for first name and club.
        QCOMPARE(neu.Vorname_Edit->maxLength(), 15);
        QCOMPARE(neu.SV_ComboBox->lineEdit()->maxLength(), 35);
    }

    // The same name pair is refused even with a different club; changing only the first name in
    // the still-open dialog is then accepted.
    void duplicateNamePairRefused()
    {
        Station st;
        st.env.expectError(QStringLiteral("Ein Schütze mit diesem Namen und Vornamen ist bereits vorhanden."));
        st.add(QStringLiteral("Meier"), QStringLiteral("Anna"));
        TPersNeu_Form neu;
        neu.show();
        fill(neu, QStringLiteral("Meier"), QStringLiteral("Anna"), QStringLiteral("SV Süd"));
        neu.OK_Button->click();
        QCOMPARE(st.table().rows().size(), 1);
        QVERIFY(neu.isVisible());
        // The duplicate gave one message, and the dialog stayed open for the second try.
        QCOMPARE(st.env.messages.size(), 1);
        fill(neu, QStringLiteral("Meier"), QStringLiteral("Bernd"), QStringLiteral("SV Süd"));
        neu.OK_Button->click();
        QCOMPARE(st.table().rows().size(), 2);
    }

    // Club names containing characters that have a meaning in paths, escapes, percent-encoding or
    // separated lists; each one must come back unchanged.
    void clubNamesRoundTrip_data()
    {
        QTest::addColumn<QString>("club");
        QTest::newRow("plain") << QStringLiteral("SV Tell e.V.");
        QTest::newRow("slash") << QStringLiteral("SG Nord/Süd");
        QTest::newRow("backslash") << QStringLiteral("Gilde\\Hubertus");
        QTest::newRow("percent") << QStringLiteral("100% Treffer");
        QTest::newRow("escape look-alike") << QStringLiteral("a%2Fb%5c");
        QTest::newRow("quotes and separators") << QStringLiteral("\"Eiche\" 1878; a=b, c");
        QTest::newRow("35 characters") << QStringLiteral("Schützengesellschaft Oberdorf 1887");
    }
    // Uses only a TestEnvironment, with no tables, because the club list is read and written
    // through clubNames alone.
    void clubNamesRoundTrip()
    {
        QFETCH(QString, club);
        velmtest::TestEnvironment env;
        clubNames::add(QStringLiteral("SV Erster"));
        clubNames::add(club);
        clubNames::add(club); // twice is one club
        // Both lists are sorted before the comparison, so the order in which load returns the
        // names does not matter.
        QStringList loaded = clubNames::load();
        loaded.sort();
        QStringList expected{QStringLiteral("SV Erster"), club};
        expected.sort();
        QCOMPARE(loaded, expected);
    }

    // A club typed when adding is offered by both dialogs from then on.
    void typedClubOfferedNextTime()
    {
        // The edit dialog exists before the club is stored and still offers it once shown, so its
        // offer cannot come from construction alone.
        Station st;
        TPersNeu_Form neu;
        TPersEdit_Form edit;
        neu.show();
        fill(neu, QStringLiteral("Meier"), QStringLiteral("Anna"), QStringLiteral("SG Nord/Süd"));
        neu.OK_Button->click();
        neu.show();
        QVERIFY(neu.SV_ComboBox->findText(QStringLiteral("SG Nord/Süd")) >= 0);
        // Shown again after saving, the add dialog starts with an empty club field even though the
        // club is now in the list.
        QCOMPARE(neu.SV_ComboBox->currentText(), QString());
        edit.show();
        QVERIFY(edit.SV_ComboBox->findText(QStringLiteral("SG Nord/Süd")) >= 0);
        // The edit dialog preselects the club of the row just added, which became the current row.
        QCOMPARE(edit.SV_ComboBox->currentText(), QStringLiteral("SG Nord/Süd"));
    }

    // Editing loads the stored row and keeps its training count.
    void editKeepsTrainingCount()
    {
        Station st;
        // Eva is added first and Anna last; the last appended row is the current one, so the edit
        // dialog loads Anna.
        st.add(QStringLiteral("Adler"), QStringLiteral("Eva"));
        const auto anna = st.add(QStringLiteral("Meier"), QStringLiteral("Anna"), 7);
        TPersEdit_Form edit;
        edit.show();
        QCOMPARE(edit.windowTitle(), QStringLiteral("Daten bearbeiten"));
        QCOMPARE(edit.Name_Edit->text(), QStringLiteral("Meier"));
        QCOMPARE(edit.Vorname_Edit->text(), QStringLiteral("Anna"));
        QCOMPARE(edit.Kalender->date(), QDate(1980, 5, 17));
        QVERIFY(edit.Kalender->displayFormat().contains(QStringLiteral("yyyy"))); // no two-digit birth years
        // The spin boxes show the limits 90 and 10 that Station::add stored.
        QCOMPARE(edit.os_SpinEdit->value(), 90);
        QCOMPARE(edit.us_SpinEdit->value(), 10);
        edit.SV_ComboBox->setEditText(QStringLiteral("SV Süd"));
        edit.OK_Button->click();
        QVERIFY(!edit.isVisible());
        const velm_d::Shooter s = st.stored(anna.nummer);
        QCOMPARE(s.sportverein, QStringLiteral("SV Süd"));
        // The dialog has no field for the training count, yet the update keeps the stored 7.
        QCOMPARE(s.trainingsrunden, 7);
        // The edit updates Anna in place; the table still holds two rows.
        QCOMPARE(st.table().rows().size(), 2);
    }

    // Renaming the active shooter books later measurements under the new name.
    void editRenamesActiveShooter()
    {
        Station st;
        const auto anna = st.add(QStringLiteral("Meier"), QStringLiteral("Anna"), 3);
        // The current row and the active flag are set before ActivateSelectedShooter, so the
        // active shooter is Anna, with her 3 rounds.
        st.table().setCurrent(anna.nummer);
        globalv::ShooterActive = true;
        velm_d::ActivateSelectedShooter();
        TPersEdit_Form edit;
        edit.show();
        edit.Name_Edit->setText(QStringLiteral("Schulz"));
        edit.OK_Button->click();
        // Saving the rename updates the active shooter's globals right away, and the round count
        // stays at 3.
        QCOMPARE(globalv::ActiveShooterName, QStringLiteral("Schulz"));
        QCOMPARE(globalv::ActiveShooterRounds, 3);
    }

    void editCancelChangesNothing()
    {
        Station st;
        const auto anna = st.add(QStringLiteral("Meier"), QStringLiteral("Anna"), 2);
        TPersEdit_Form edit;
        edit.show();
        edit.Name_Edit->setText(QStringLiteral("Xaver"));
        edit.Cancel_Button->click();
        // Cancel gives QDialog::Rejected, and the name typed into the dialog never reaches the
        // table.
        QCOMPARE(edit.result(), int(QDialog::Rejected));
        QCOMPARE(st.stored(anna.nummer).name, QStringLiteral("Meier"));
    }

    // Two shooters with the same surname: the one chosen is the one taken.
    void selectionTakesExactRow()
    {
        Station st;
        // Both are named Meier but have different clubs and round counts, so the values checked
        // below show which row was taken.
        const auto anna = st.add(QStringLiteral("Meier"), QStringLiteral("Anna"), 1, QStringLiteral("SV Nord"));
        const auto bernd = st.add(QStringLiteral("Meier"), QStringLiteral("Bernd"), 9, QStringLiteral("SV Süd"));
        TPersSel_Form sel;
        sel.show();
        QCOMPARE(sel.PersLookupLB->count(), 2);
        QVERIFY(sel.OK_Button->isEnabled());
        // The entry is chosen by key, not by its text, because both entries begin with the same
        // surname.
        sel.PersLookupLB->setCurrentItem(itemFor(*sel.PersLookupLB, bernd.nummer));
        sel.OK_Button->click();
        QCOMPARE(sel.result(), int(QDialog::Accepted));
        QVERIFY(globalv::ShooterActive);
        QCOMPARE(globalv::ActiveShooterName, QStringLiteral("Meier"));
        QCOMPARE(globalv::ActiveShooterFirstName, QStringLiteral("Bernd"));
        QCOMPARE(globalv::ActiveShooterRounds, 9);
        // The active shooter's number is the table key of the chosen row.
        QCOMPARE(globalv::ActiveShooterNumber, bernd.nummer);

        // The overview shows the chosen row's data.
        TPers_Form pers;
        pers.show();
        pers.PersLookupLB->setCurrentItem(itemFor(*pers.PersLookupLB, anna.nummer));
        QCOMPARE(pers.SV_Value->text(), QStringLiteral("SV Nord"));
        pers.PersLookupLB->setCurrentItem(itemFor(*pers.PersLookupLB, bernd.nummer));
        QCOMPARE(pers.SV_Value->text(), QStringLiteral("SV Süd"));
        QCOMPARE(pers.TR_Value->text(), QStringLiteral("9"));
    }

    void selectionDialogEdges()
    {
        Station st;
        TPersSel_Form sel;
        sel.show();
        // With no shooters the OK button is disabled.
        QVERIFY(!sel.OK_Button->isEnabled()); // empty table
        // The slot is called directly, going past the disabled button; with nothing to choose, no
        // shooter becomes active.
        sel.OK_ButtonClick();
        QVERIFY(!globalv::ShooterActive);
        // reject closes the dialog so the same object can be shown again below.
        sel.reject();

        // The shooters are added after the dialog was created; showing it again lists them and
        // enables OK.
        const auto anna = st.add(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const auto bernd = st.add(QStringLiteral("Meier"), QStringLiteral("Bernd"));
        sel.show();
        QVERIFY(sel.OK_Button->isEnabled());
        // Emitting the double-click signal accepts the dialog and closes it with Bernd as the
        // active shooter.
        Q_EMIT sel.PersLookupLB->itemDoubleClicked(itemFor(*sel.PersLookupLB, bernd.nummer));
        QVERIFY(!sel.isVisible());
        QCOMPARE(sel.result(), int(QDialog::Accepted));
        QCOMPARE(globalv::ActiveShooterNumber, bernd.nummer);

        // The active shooter is preselected; Cancel keeps it.
        sel.show();
        // When shown again, the list preselects the active shooter.
        QCOMPARE(sel.PersLookupLB->currentItem()->data(Qt::UserRole).toLongLong(), bernd.nummer);
        sel.PersLookupLB->setCurrentItem(itemFor(*sel.PersLookupLB, anna.nummer));
        // Cancel keeps Bernd active although the selection was moved to Anna.
        sel.Cancel_Button->click();
        QCOMPARE(globalv::ActiveShooterNumber, bernd.nummer);
    }

    void deleteAsksAndKeepsResults()
    {
        Station st;
        const auto anna = st.add(QStringLiteral("Meier"), QStringLiteral("Anna"));
        st.add(QStringLiteral("Meier"), QStringLiteral("Bernd"));
        velm_d::ZfRow row;
        row.ergebnis = true;
        row.mittelwert = 100;
        row.zfAzg = 100;
        row.datum = QDate::currentDate();
        row.zeit = QTime(12, 0, 0);
        // Anna gets one ZF result row; the final query shows that it survives her deletion.
        st.data->AppendZfRows(anna, {row});
        st.table().setCurrent(anna.nummer);
        globalv::ShooterActive = true;
        velm_d::ActivateSelectedShooter();

        TPers_Form pers;
        pers.show();
        // With no entry selected, the delete action only shows the notice.
        pers.PersLookupLB->clearSelection();
        st.env.expectError(QStringLiteral("Bitte erst einen Schützen auswählen !"));
        pers.Lschen1->trigger();
        QCOMPARE(st.env.messageTexts(), QStringList{QStringLiteral("\r\nBitte erst einen Schützen auswählen !")});

        pers.PersLookupLB->setCurrentItem(itemFor(*pers.PersLookupLB, anna.nummer));
        // The first question is answered No by the scripted answer.
        st.env.scriptedAnswers = {globalf::MessageAnswer::No};
        // The Delete key in the list asks the same question as the menu action, naming the first
        // name before the surname.
        QTest::keyClick(pers.PersLookupLB, Qt::Key_Delete);
        QCOMPARE(st.env.messageTexts().last(), QStringLiteral("\r\nSchütze Anna Meier wirklich löschen ?"));
        QCOMPARE(st.env.messages.last().buttons, globalf::MessageButtons::YesNo);
        // Answering No keeps both rows.
        QCOMPARE(st.table().rows().size(), 2);

        pers.Lschen1->trigger(); // answered Yes
        QCOMPARE(st.table().rows().size(), 1);
        QCOMPARE(pers.PersLookupLB->count(), 1);
        QVERIFY(!globalv::ShooterActive); // the deleted shooter is no longer the active one
        // Raw SQL on the same connection counts Anna's result rows; the filter needs only the
        // first name because Bernd has no results.
        QSqlQuery q(st.data->database());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM ZF WHERE Vorname = 'Anna'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
    }

    // F1 in the overview opens its help page in the main window's pane.
    void helpKeyOpensOverviewTopic()
    {
        // Stub main window that records every help page requested; its other port methods do
        // nothing.
        struct Main : globalf::MainWindowPort {
            QStringList pages;
            void goOnline() override {}
            void showHelpPage(const QString &fileName) override { pages << fileName; }
            void showActiveShooter() override {}
        } main;
        Station st;
        // The stub is registered before the form is shown and unregistered at the end, because it
        // lives on this test's stack.
        globalf::RegisterMainWindow(&main);
        TPers_Form pers;
        pers.show();
        QTest::keyClick(pers.PersLookupLB, Qt::Key_F1);
        QCOMPARE(main.pages.size(), 1);
        // Only the end of the requested file name is checked.
        QVERIFY(main.pages[0].endsWith(QStringLiteral("1200.htm")));
        globalf::RegisterMainWindow(nullptr);
    }

    void overviewMenuAndChoosing()
    {
        Station st;
        TPers_Form pers;
        TPersNeu_Form neu;
        TPersEdit_Form edit;
        // The overview is given the two record dialogs it opens from its menu.
        pers.setRecordDialogs(&neu, &edit);
        pers.show();
        // Choosing is disabled while the list is empty.
        QVERIFY(!pers.Auswhlen1->isEnabled());
        QCOMPARE(pers.Daten_Button->text(), QStringLiteral("&Datenverwaltung  "));

        // The modal runner is replaced, so opening a dialog fills it and clicks OK instead of
        // waiting for a user; the dialog's result is returned as a modal run would return it.
        globalf::SetModalRunner([](QDialog &d) {
            d.show();
            // The cast holds here because the only dialogs handed to the overview are the two
            // record forms passed to setRecordDialogs.
            auto &record = static_cast<PersRecordForm &>(d);
            fill(record, QStringLiteral("Meier"), QStringLiteral("Anna"), QStringLiteral("SV Nord"));
            record.OK_Button->click();
            return d.result();
        });
        // After the add, the overview lists the new shooter as "Meier, Anna", makes that entry
        // current, shows its club and enables choosing.
        pers.Neu1->trigger();
        QCOMPARE(pers.PersLookupLB->count(), 1);
        QCOMPARE(pers.PersLookupLB->currentItem()->text(), QStringLiteral("Meier, Anna"));
        QVERIFY(pers.Auswhlen1->isEnabled());
        QCOMPARE(pers.SV_Value->text(), QStringLiteral("SV Nord"));

        // Choosing makes Anna the active shooter and leaves the overview open.
        pers.Auswhlen1->trigger();
        QVERIFY(globalv::ShooterActive);
        QCOMPARE(globalv::ActiveShooterFirstName, QStringLiteral("Anna"));
        QVERIFY(pers.isVisible()); // the overview stays open
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(ShooterFormsTest)
#include "tst_shooter_forms.moc"
