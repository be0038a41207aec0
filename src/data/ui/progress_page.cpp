/*
 * Builds the progress tab from three choices (exercise, target weight and period), a summary line
 * and a ProgressChart. Changing the exercise or the period reads the target-day sums again through
 * refresh(), which also rebuilds the target list. Changing the target only regroups the sums
 * already in m_sums, through showDays(). A new shooter marks the page stale: it is read at once
 * while the page is visible, otherwise on the next showEvent. m_sums is the state the steps share:
 * refresh() fills it, and showDays() derives m_days from it for the label and the chart.
 */
#include "data/ui/progress_page.h"

#include "data/ui/progress_chart.h"
#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velm {

using velm_d::ResultKind;

ProgressPage::ProgressPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Verlauf_Page"));
    Uebung_ComboBox = new QComboBox(this);
    Uebung_ComboBox->setObjectName(QStringLiteral("Uebung_ComboBox"));
    // Each exercise entry carries its ResultKind as an int in the item data; kind() casts that
    // back, so entry order does not matter.
    Uebung_ComboBox->addItem(QStringLiteral("ZF mit Anzeige"), int(ResultKind::ZF));
    Uebung_ComboBox->addItem(QStringLiteral("ZF ohne Anzeige"), int(ResultKind::ZFB));
    Uebung_ComboBox->addItem(QStringLiteral("Plateautest"), int(ResultKind::PT));
    Uebung_ComboBox->addItem(QStringLiteral("AZG Bestimmung"), int(ResultKind::AZG));
    Vorgabe_ComboBox = new QComboBox(this);
    Vorgabe_ComboBox->setObjectName(QStringLiteral("Vorgabe_ComboBox"));
    // As wide as its longest entry: "alle Vorgaben" must not be cut, nor the window widened.
    Vorgabe_ComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    Vorgabe_ComboBox->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *uebungLabel = new QLabel(QStringLiteral("&Übung:"), this);
    uebungLabel->setBuddy(Uebung_ComboBox);
    auto *vorgabeLabel = new QLabel(QStringLiteral("&Vorgabe:"), this);
    vorgabeLabel->setBuddy(Vorgabe_ComboBox);
    Zeitraum_ComboBox = new QComboBox(this);
    Zeitraum_ComboBox->setObjectName(QStringLiteral("Zeitraum_ComboBox"));
    // Months before the last training day; 0: every day.
    Zeitraum_ComboBox->addItem(QStringLiteral("letzter Monat"), 1);
    Zeitraum_ComboBox->addItem(QStringLiteral("letzte 3 Monate"), 3);
    Zeitraum_ComboBox->addItem(QStringLiteral("letzte 12 Monate"), 12);
    Zeitraum_ComboBox->addItem(QStringLiteral("alle Trainingstage"), 0);
    // Index 2 is the "letzte 12 Monate" entry, the default period described in the class comment.
    Zeitraum_ComboBox->setCurrentIndex(2);
    auto *zeitraumLabel = new QLabel(QStringLiteral("&Zeitraum:"), this);
    zeitraumLabel->setBuddy(Zeitraum_ComboBox);
    Summe_Label = new QLabel(this);
    Summe_Label->setObjectName(QStringLiteral("Summe_Label"));
    Chart = new ProgressChart(this);

    auto *choices = new QHBoxLayout;
    choices->addWidget(uebungLabel);
    choices->addWidget(Uebung_ComboBox);
    choices->addSpacing(12);
    choices->addWidget(vorgabeLabel);
    choices->addWidget(Vorgabe_ComboBox);
    choices->addSpacing(12);
    choices->addWidget(zeitraumLabel);
    choices->addWidget(Zeitraum_ComboBox);
    choices->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    // A line of its own, so that the choices keep their width in the window's width.
    layout->addWidget(Summe_Label);
    layout->addWidget(Chart, 1);

    // An exercise change re-reads everything, because the targets differ between exercises. A
    // target change only regroups what is already read. A period change goes straight to
    // refresh().
    connect(Uebung_ComboBox, &QComboBox::currentIndexChanged, this, globalf::guarded(this, &ProgressPage::exerciseChanged));
    connect(Vorgabe_ComboBox, &QComboBox::currentIndexChanged, this, globalf::guarded(this, &ProgressPage::targetChanged));
    connect(Zeitraum_ComboBox, &QComboBox::currentIndexChanged, this, globalf::guarded(this, &ProgressPage::refresh));
}

ResultKind ProgressPage::kind() const
{
    return ResultKind(Uebung_ComboBox->currentData().toInt());
}

std::optional<int> ProgressPage::target() const
{
    const QVariant v = Vorgabe_ComboBox->currentData();
    // The first entry ("alle Vorgaben" or "alle AZG") is added without item data, so its data is
    // invalid and maps to nullopt, meaning all target weights.
    if (!v.isValid())
        return std::nullopt;
    return v.toInt();
}

void ProgressPage::setShooter(const QString &name, const QString &vorname)
{
    m_name = name;
    m_vorname = vorname;
    // The flag is set even when the page is visible, so a refresh that fails to run now still
    // leaves the page marked for the next showEvent.
    m_stale = true;
    if (isVisible())
        refresh();
}

void ProgressPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_stale)
        refresh();
}

void ProgressPage::refresh()
{
    // Everything is cleared first: with no open database, or when reading throws, the page goes on
    // with empty sums and shows the no-results message.
    m_stale = false;
    m_sums.clear();
    m_from = QDate();
    velm_d::TData *data = velm_d::TData::instance();
    if (data && data->isOpen()) {
        try {
            // The period ends on the last training day, so that a shooter who has not trained
            // for a while still sees their last months.
            const int months = Zeitraum_ComboBox->currentData().toInt();
            if (months > 0) {
                const QDate last = velm_d::LastTrainingDay(data->database(), kind(), m_name, m_vorname);
                if (last.isValid())
                    m_from = last.addMonths(-months).addDays(1);
            }
            m_sums = velm_d::ReadTargetDays(data->database(), kind(), m_name, m_vorname, m_from);
        } catch (const velm::Error &e) {
            globalf::ShowError(e.text());
        }
    }
    // The targets of this exercise; the chosen one stays chosen while it still occurs.
    const std::optional<int> chosen = target();
    // Without the blocker, clear(), addItem() and setCurrentIndex() would each fire targetChanged
    // and redraw; showDays() runs once at the end instead.
    const QSignalBlocker block(Vorgabe_ComboBox);
    Vorgabe_ComboBox->clear();
    Vorgabe_ComboBox->addItem(kind() == ResultKind::PT ? QStringLiteral("alle AZG") : QStringLiteral("alle Vorgaben"));
    for (int t : velm_d::TargetsOf(m_sums)) {
        Vorgabe_ComboBox->addItem(
            kind() == ResultKind::PT ? QStringLiteral("AZG %1 g").arg(t) : QStringLiteral("%1 g").arg(t), t);
        // Comparing a nullopt with t is never true, so "all" stays chosen at index 0. A target
        // that no longer occurs also falls back to index 0.
        if (chosen == t)
            Vorgabe_ComboBox->setCurrentIndex(Vorgabe_ComboBox->count() - 1);
    }
    showDays();
}

void ProgressPage::exerciseChanged()
{
    refresh();
}

void ProgressPage::targetChanged()
{
    showDays();
}

void ProgressPage::showDays()
{
    // The days are regrouped from the sums already read, for the chosen target or, on nullopt, for
    // all of them.
    m_days = velm_d::DaysOf(m_sums, target());
    int attempts = 0;
    for (const velm_d::DayProgress &d : m_days)
        attempts += d.attempts;
    // With no days the summary is blanked and the chart shows a message instead of an empty plot.
    if (m_days.isEmpty()) {
        Summe_Label->setText(QString());
        Chart->showMessage(QStringLiteral("Keine Meßergebnisse vorhanden."));
        return;
    }
    // For example, three days with one attempt in all read "3 Trainingstage, 1 Versuch"; the
    // singular form is chosen only for exactly 1.
    Summe_Label->setText(QStringLiteral("%1 %2, %3 %4")
                             .arg(m_days.size())
                             .arg(m_days.size() == 1 ? QStringLiteral("Trainingstag") : QStringLiteral("Trainingstage"))
                             .arg(attempts)
                             .arg(attempts == 1 ? QStringLiteral("Versuch") : QStringLiteral("Versuche")));
    // HasValidity(kind) decides whether the valid-share line is drawn, and the deviation title
    // also depends on the exercise.
    Chart->setDays(m_days, velm_d::HasValidity(kind()), velm_d::DeviationTitle(kind()));
}

} // namespace velm
