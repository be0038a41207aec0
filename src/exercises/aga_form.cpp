#include "exercises/aga_form.h"

#include "data/velm_d.h"
#include "exercises/ag_exercise.h"
#include "exercises/exercise_widgets.h"
#include "exercises/series_store.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kMinimum = QStringLiteral("Minimum");
constexpr int kRemarkColumn = 5;

QString oneDecimal(double value)
{
    return QLocale().toString(value, 'f', 1);
}

} // namespace

TAGA_Form::TAGA_Form(QWidget *parent) : QDialog(parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AGAF"));
    setObjectName(QStringLiteral("AGA_Form"));
    setWindowTitle(QStringLiteral("Auswertung Messung Abzugsgewicht"));
    setModal(true);

    auto *box = new QGroupBox(QStringLiteral("Auswertung"), this);
    int listWidth = 0;
    Erg_ListView = exercises::MakeResultList(
        box,
        {QStringLiteral("Nr."), QStringLiteral("Ergebnis"), QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
         QStringLiteral("Abweichung in %"), QStringLiteral("Bemerkung")},
        {30, 80, 100, 80, 100, 130}, {0, kRemarkColumn}, &listWidth);

    const exercises::SummaryLabels summary = exercises::MakeSummaryLabels(box);
    AnzMess_Label = summary.count;
    Diff_Label = summary.deviation;
    AnzTF_Label = summary.validInvalid;
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->addWidget(Erg_ListView);
    boxLayout->addLayout(summary.layout);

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
    main->addWidget(box, 1);
    main->addLayout(buttons);
    resize(qMax(550, listWidth + 60), 400);

    connect(OK_Button, &QPushButton::clicked, this, &TAGA_Form::OK_ButtonClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &TAGA_Form::reject);

    clearRows();
    globalf::RestoreFormPosition(*this, QStringLiteral("AGAFX"), QStringLiteral("AGAFY"), 200, 150);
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
    m_minimum << false;
    auto *item = new QTreeWidgetItem(Erg_ListView);
    item->setText(0, QString::number(a.rowNumber));
    item->setText(1, a.valid ? QStringLiteral("gültig") : QStringLiteral("ungültig"));
    item->setText(2, oneDecimal(a.mean));
    item->setText(3, ag::TargetText(a.target));
    item->setText(4, oneDecimal(a.deviation));
    for (int i = 1; i < kRemarkColumn; ++i)
        item->setTextAlignment(i, Qt::AlignHCenter);
    Erg_ListView->scrollToItem(item);
}

void TAGA_Form::ShowSeriesSummary()
{
    exercises::ShowSummary(AnzMess_Label, Diff_Label, AnzTF_Label, m_rows);
}

QString TAGA_Form::remark(int row) const
{
    // An empty remark is an empty text in the table, not a missing one.
    return m_minimum.value(row) ? kMinimum : QStringLiteral("");
}

void TAGA_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TAGA_Form::FormShow()
{
    OK_Button->setFocus();
    for (int row : ag::MinimumRows(m_rows)) {
        m_minimum[row] = true;
        if (QTreeWidgetItem *item = Erg_ListView->topLevelItem(row))
            item->setText(kRemarkColumn, kMinimum);
    }
}

QVector<velm_d::AzgRow> TAGA_Form::tableRows(const QDateTime &when) const
{
    QVector<velm_d::AzgRow> rows;
    for (int i = 0; i < m_rows.size(); ++i) {
        velm_d::AzgRow r;
        r.ergebnis = m_rows[i].valid;
        r.azg = m_rows[i].target;
        r.azgMin = m_rows[i].deviation;
        r.datum = when.date();
        r.zeit = when.time();
        r.bemerkung = remark(i);
        rows << r;
    }
    return rows;
}

exercises::RescueRows TAGA_Form::rescueRows() const
{
    const QDateTime now = exercises::StoringTime();
    exercises::RescueRows rescue;
    rescue.exercise = QStringLiteral("AZG");
    rescue.header = QStringList{QStringLiteral("Name"),         QStringLiteral("Vorname"),
                                QStringLiteral("Nr."),          QStringLiteral("Ergebnis"),
                                QStringLiteral("Mittelwert in g"), QStringLiteral("Vorgabe in g"),
                                QStringLiteral("Abweichung in %"), QStringLiteral("Bemerkung"),
                                QStringLiteral("Datum"),        QStringLiteral("Zeit")};
    for (int i = 0; i < m_rows.size(); ++i) {
        const zf::Attempt &a = m_rows[i];
        rescue.cells << QStringList{globalv::ActiveShooterName,
                                    globalv::ActiveShooterFirstName,
                                    QString::number(a.rowNumber),
                                    a.valid ? QStringLiteral("gültig") : QStringLiteral("ungültig"),
                                    oneDecimal(a.mean),
                                    QString::number(a.target),
                                    oneDecimal(a.deviation),
                                    remark(i),
                                    now.date().toString(Qt::ISODate),
                                    now.time().toString(QStringLiteral("hh:mm:ss"))};
    }
    return rescue;
}

bool TAGA_Form::storeRows()
{
    const QVector<velm_d::AzgRow> rows = tableRows(exercises::StoringTime());
    const velm_d::Shooter shooter = exercises::ActiveShooter();
    // All rows or none; when they cannot be written and the coach does not try again, the
    // dialog stays open with them: they can be stored later or discarded knowingly.
    const exercises::StoreOutcome outcome = exercises::StoreSeries(
        QStringLiteral("AZG_Table"), [&](velm_d::TData &data) { data.AppendAzgRows(shooter, rows); },
        [this] { return rescueRows(); }, false);
    if (outcome == exercises::StoreOutcome::Declined)
        return false;
    exercises::CountTrainingRound();
    return true;
}

void TAGA_Form::OK_ButtonClick()
{
    if (storeRows())
        accept();
}

void TAGA_Form::reject()
{
    if (globalf::UnattendedClose()) {
        // Nobody chose to drop the run: it is kept as "&OK" keeps it.
        OK_ButtonClick();
        return;
    }
    if (!m_rows.isEmpty()
        && !globalf::AskYesNo(QStringLiteral("\r\nDie Messungen werden nicht gespeichert. Wirklich verwerfen ?")))
        return;
    QDialog::reject();
}

void TAGA_Form::keepUnattended(bool complete)
{
    if (m_rows.isEmpty())
        return;
    if (!complete) {
        exercises::RescueSeries(rescueRows(), QStringLiteral("Programm von außen beendet, Meßreihe nicht abgeschlossen"));
        return;
    }
    FormShow();
    storeRows();
}

void TAGA_Form::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        globalf::SaveFormPosition(QStringLiteral("AGAFX"), QStringLiteral("AGAFY"), x(), y());
    QDialog::hideEvent(event);
}
