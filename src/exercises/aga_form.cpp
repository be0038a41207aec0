/*
 * The evaluation dialog of the trigger weight exercise keeps each judged attempt in m_rows with a
 * parallel "Minimum" flag in m_minimum. It shows the attempts in the tree list and the summary
 * labels, marks the minimum rows on each showing, and on "&OK" leaves the storing to the callback
 * the exercise window sets. Both vectors always have the same length: addRow appends to both and
 * clearRows empties both. An index from MinimumRows therefore addresses a flag and a tree row
 * alike.
 */
#include "exercises/aga_form.h"

#include "exercises/ag_exercise.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velm {

namespace {

const QString kMinimum = QStringLiteral("Minimum");
// Index of "Bemerkung", the sixth of the six column headers below.
constexpr int kRemarkColumn = 5;

} // namespace

TAGA_Form::TAGA_Form(QWidget *parent) : PositionedDialog(QStringLiteral("AGAF"), {200, 150}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AGAF"));
    setObjectName(QStringLiteral("AGA_Form"));
    setWindowTitle(QStringLiteral("Auswertung Messung Abzugsgewicht"));
    setModal(true);

    const zf::ResultBox results = zf::MakeResultBox(this,
                                                    {QStringLiteral("Nr."), QStringLiteral("Ergebnis"),
                                                     QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
                                                     QStringLiteral("Abweichung in %"), QStringLiteral("Bemerkung")},
                                                    {30, 80, 100, 80, 100, 130}, {0, kRemarkColumn});
    Erg_ListView = results.list;
    m_summary = results.summary;
    AnzMess_Label = m_summary.count;
    Diff_Label = m_summary.deviation;
    AnzTF_Label = m_summary.validInvalid;

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Auswertung schließen"));
    Cancel_Button = new QPushButton(QStringLiteral("&Abbruch"), this);
    Cancel_Button->setStatusTip(QStringLiteral("Auswertung abbrechen"));
    Cancel_Button->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *main = new QVBoxLayout(this);
    main->addWidget(results.box, 1);
    main->addLayout(buttons);
    resize(550, 400);

    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TAGA_Form::OK_ButtonClick));
    connect(Cancel_Button, &QPushButton::clicked, this, globalf::guarded(this, &TAGA_Form::reject));

    // Run at construction as well, so the summary labels show the empty run before any row
    // arrives.
    clearRows();
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AGAF"));
}

void TAGA_Form::clearRows()
{
    m_rows.clear();
    m_minimum.clear();
    Erg_ListView->clear();
    ShowSeriesSummary();
}

void TAGA_Form::addRow(const zf::Attempt &a)
{
    m_rows << a;
    // A new row starts unmarked; only the next markMinimum can set its flag.
    m_minimum << false;
    zf::AddAttemptRow(Erg_ListView, a, ag::TargetText(a.target));
}

void TAGA_Form::ShowSeriesSummary()
{
    m_summary.show(zf::Summarise(m_rows));
}

// value(row) yields false for an index outside m_minimum, so such a row gets the empty remark.
QString TAGA_Form::remark(int row) const
{
    // An empty remark is an empty text in the table, not a missing one.
    return m_minimum.value(row) ? kMinimum : QStringLiteral("");
}

void TAGA_Form::FormShow()
{
    OK_Button->setFocus();
    markMinimum();
}

void TAGA_Form::markMinimum()
{
    // Sets the flag and the tree text for every index MinimumRows returns and never clears a flag;
    // the tree item is checked because the list may hold fewer items than m_rows.
    for (int row : ag::MinimumRows(m_rows)) {
        m_minimum[row] = true;
        if (QTreeWidgetItem *item = Erg_ListView->topLevelItem(row))
            item->setText(kRemarkColumn, kMinimum);
    }
}

// With no rows the dialog simply closes. With rows it closes only when a store callback is set and
// returns true, and otherwise stays open.
void TAGA_Form::OK_ButtonClick()
{
    // All rows or none; when they cannot be written and the coach does not try again, the
    // dialog stays open with them: they can be stored later or discarded knowingly.
    if (m_rows.isEmpty() || (m_store && m_store()))
        accept();
}

void TAGA_Form::reject()
{
    if (globalf::UnattendedClose()) {
        // Nobody chose to drop the run: it is kept as "&OK" keeps it.
        OK_ButtonClick();
        // Still visible means the store failed; the dialog closes anyway, but m_rows is not
        // cleared here.
        if (isVisible())
            QDialog::reject();
        return;
    }
    // Only a run with rows asks before it is dropped.
    if (!m_rows.isEmpty()
        && !globalf::AskYesNo(QStringLiteral("\r\nDie Messungen werden nicht gespeichert. Wirklich verwerfen ?")))
        return;
    QDialog::reject();
}

} // namespace velm
