/*
 * Manages shooters in a modal dialog. The list on the left mirrors the shooter table of the open
 * data module. Selecting an entry moves the table's current row, and the labels on the right show
 * that row. The data menu runs the record dialogs set by setRecordDialogs, deletes the selected
 * shooter, or makes the current one the active shooter. Every action ends in refreshList, which
 * rebuilds the list from the table, so the table and the list stay in step. One event filter
 * handles Delete in the list and F1 help for the whole window.
 */
#include "data/ui/pers_form.h"

#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/text_colours.h"
#include "shared/ui/user_doors.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace velm {

namespace shooterlist {

QString DisplayText(const velm_d::Shooter &shooter)
{
    return shooter.name + QStringLiteral(", ") + shooter.vorname;
}

void Fill(QListWidget &list, const QVector<velm_d::Shooter> &rows, std::optional<qint64> select)
{
    // Blocking signals keeps clearing and refilling from firing selection changes for each row.
    const QSignalBlocker blocker(&list);
    list.clear();
    for (const velm_d::Shooter &s : rows) {
        auto *item = new QListWidgetItem(DisplayText(s), &list);
        // Rows are identified by their number, not their text, so shooters with the same name stay
        // distinct.
        item->setData(Qt::UserRole, s.nummer);
        if (select && *select == s.nummer)
            list.setCurrentItem(item);
    }
}

std::optional<qint64> SelectedNumber(const QListWidget &list)
{
    const QListWidgetItem *item = list.currentItem();
    // A current item that has been deselected counts as no selection.
    if (!item || !item->isSelected())
        return std::nullopt;
    return item->data(Qt::UserRole).toLongLong();
}

} // namespace shooterlist

namespace {

const char *const kHelpContext = "helpContext";

QLabel *valueLabel(QWidget *parent, const QString &caption)
{
    auto *label = new QLabel(parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    // The dark blue is adjusted by SetReadableTextColour, and the caption names the value for
    // accessibility tools.
    SetReadableTextColour(label, QColor(0, 0, 128));
    velm::SetValueCaption(label, caption);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString number(double value)
{
    return QLocale().toString(value);
}

} // namespace

TPers_Form::TPers_Form(QWidget *parent) : PositionedDialog(QStringLiteral("PF"), {180, 160}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden PF"));
    setObjectName(QStringLiteral("Pers_Form"));
    setWindowTitle(QStringLiteral("Schützenverwaltung"));
    setModal(true);
    resize(628, 256);

    auto *listCaption = new QLabel(QStringLiteral("&Schützen"), this);
    PersLookupLB = new QListWidget(this);
    PersLookupLB->setObjectName(QStringLiteral("PersLookupLB"));
    PersLookupLB->setProperty(kHelpContext, 1200);
    listCaption->setBuddy(PersLookupLB);
    PersLookupLB->installEventFilter(this);
    // The dialog filters its own keys for F1, and the list's for Delete.
    installEventFilter(this); // F1 anywhere in the window

    auto *dataCaption = new QLabel(QStringLiteral("Daten"), this);
    const QStringList captions = {QStringLiteral("Sportverein"),          QStringLiteral("Geburtsdatum"),
                                  QStringLiteral("Anzeigewert"),          QStringLiteral("obere Schranke in %"),
                                  QStringLiteral("untere Schranke in %"), QStringLiteral("Trainingsrunden")};
    // The order must match captions above, because the loop pairs them by index.
    QLabel **values[] = {&SV_Value, &Geb_Value, &Anz_Value, &OS_Value, &US_Value, &TR_Value};
    auto *grid = new QGridLayout;
    grid->addWidget(dataCaption, 0, 0, 1, 2);
    for (int i = 0; i < captions.size(); ++i) {
        *values[i] = valueLabel(this, captions[i]);
        grid->addWidget(new QLabel(captions[i], this), i + 1, 0);
        grid->addWidget(*values[i], i + 1, 1);
    }
    grid->setRowStretch(captions.size() + 1, 1);

    Daten_Button = new QPushButton(QStringLiteral("&Datenverwaltung  "), this);
    Daten_Button->setStatusTip(QStringLiteral("Daten hinzufügen, bearbeiten und löschen"));
    Daten_Button->setToolTip(Daten_Button->statusTip());
    Daten_Button->setProperty(kHelpContext, 1200);
    Daten_Menu = new QMenu(Daten_Button);
    Daten_Menu->installEventFilter(this);
    const auto addAction = [this](const char *name, const QString &caption, const QString &hint, int help) {
        QAction *a = Daten_Menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setStatusTip(hint);
        // The data holds the help context that F1 opens while this entry is highlighted.
        a->setData(help);
        return a;
    };
    Neu1 = addAction("Neu1", QStringLiteral("&Neu..."), QStringLiteral("legt einen neuen Schützen an"), 1220);
    Bearbeiten1 = addAction("Bearbeiten1", QStringLiteral("&Bearbeiten"),
                            QStringLiteral("bearbeitet den aktuellen Schützen"), 1230);
    Lschen1 = addAction("Lschen1", QStringLiteral("&Löschen"),
                        QStringLiteral("löscht den markierten Schützen aus der namensliste"), 1240);
    Daten_Menu->addSeparator();
    Auswhlen1 = addAction("Auswhlen1", QStringLiteral("&Auswählen"), QString(), 1250);
    Daten_Menu->addSeparator();
    Drucken1 = addAction("Drucken1", QStringLiteral("&Drucken"),
                         QStringLiteral("druckt eine Liste aller registrierten Schützen"), 1200);
    Drucken1->setEnabled(false); // no print-out of the shooter list exists
    Daten_Button->setMenu(Daten_Menu);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setStatusTip(QStringLiteral("Schützenverwaltung beenden"));
    OK_Button->setToolTip(OK_Button->statusTip());
    OK_Button->setDefault(true);

    auto *left = new QVBoxLayout;
    left->addWidget(listCaption);
    left->addWidget(PersLookupLB);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(grid, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Daten_Button);
    bottom->addStretch();
    bottom->addWidget(OK_Button);
    auto *main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(bottom);

    // The guarded wrappers route exceptions thrown by these handlers through globalf::guarded
    // instead of letting them reach the event loop.
    connect(Neu1, &QAction::triggered, this, globalf::guarded(this, &TPers_Form::Neu1Click));
    connect(Bearbeiten1, &QAction::triggered, this, globalf::guarded(this, &TPers_Form::Bearbeiten1Click));
    connect(Lschen1, &QAction::triggered, this, globalf::guarded(this, &TPers_Form::Lschen1Click));
    connect(Auswhlen1, &QAction::triggered, this, globalf::guarded(this, &TPers_Form::Auswhlen1Click));
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);
    // Both signals go to the same handler, so keyboard moves and deselections both update the
    // table's current row.
    connect(PersLookupLB, &QListWidget::currentItemChanged, this, globalf::guarded(this, &TPers_Form::listSelectionChanged));
    connect(PersLookupLB, &QListWidget::itemSelectionChanged, this,
            globalf::guarded(this, &TPers_Form::listSelectionChanged));

    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden PF"));
}

void TPers_Form::setRecordDialogs(QDialog *persNeu, QDialog *persEdit)
{
    m_persNeu = persNeu;
    m_persEdit = persEdit;
}

velm_d::ShooterTable *TPers_Form::table() const
{
    velm_d::TData *data = velm_d::TData::instance();
    // Null while no data module exists or its tables are closed; each caller checks for that.
    return data && data->isOpen() ? &data->PersTable() : nullptr;
}

void TPers_Form::FormActivate()
{
    refreshList();
    PersLookupLB->setFocus();
}

void TPers_Form::refreshList()
{
    velm_d::ShooterTable *t = table();
    const bool hasRows = t && !t->isEmpty();
    // The else branch clears the list without the signal blocker in Fill, so this flag keeps
    // listSelectionChanged out while the list is rebuilt.
    m_filling = true;
    if (t) {
        // Without a current row, the first row becomes current, so an opened list always shows
        // someone while rows exist.
        if (!t->current() && !t->isEmpty())
            t->first();
        const std::optional<velm_d::Shooter> current = t->current();
        shooterlist::Fill(*PersLookupLB, t->rows(), current ? std::optional<qint64>(current->nummer) : std::nullopt);
    } else {
        PersLookupLB->clear();
    }
    m_filling = false;
    // Editing, deleting and choosing are only offered while the table has rows.
    Auswhlen1->setEnabled(hasRows);
    Bearbeiten1->setEnabled(hasRows);
    Lschen1->setEnabled(hasRows);
    showCurrentData();
}

void TPers_Form::listSelectionChanged()
{
    if (m_filling)
        return;
    velm_d::ShooterTable *t = table();
    const std::optional<qint64> nummer = shooterlist::SelectedNumber(*PersLookupLB);
    if (t && nummer)
        t->setCurrent(*nummer); // the exact row, not the first one with that surname
    showCurrentData();
}

void TPers_Form::showCurrentData()
{
    velm_d::ShooterTable *t = table();
    const std::optional<velm_d::Shooter> s = t ? t->current() : std::nullopt;
    if (!s) {
        for (QLabel *l : {SV_Value, Geb_Value, Anz_Value, OS_Value, US_Value, TR_Value})
            l->clear();
        return;
    }
    SV_Value->setText(s->sportverein);
    QString dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    // Two-digit years become four-digit years, so a short format of dd.MM.yy shows dd.MM.yyyy. A
    // format that already has yyyy is left alone, so it is not doubled.
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    Geb_Value->setText(s->geburtsdatum.isValid() ? QLocale().toString(s->geburtsdatum, dateFormat) : QString());
    Anz_Value->setText(number(s->anzeigewert));
    OS_Value->setText(number(s->obereSchranke));
    US_Value->setText(number(s->untereSchranke));
    TR_Value->setText(QString::number(s->trainingsrunden));
}

void TPers_Form::Neu1Click()
{
    if (m_persNeu)
        globalf::ExecModal(*m_persNeu);
    // The list is reloaded even when no dialog is set or the dialog was cancelled.
    refreshList();
}

void TPers_Form::Bearbeiten1Click()
{
    velm_d::ShooterTable *t = table();
    // Editing works on the table's current row, so a row must be current first.
    if (!t || !t->current()) {
        globalf::ShowError(QStringLiteral("\r\nBitte erst einen Schützen auswählen !"));
        return;
    }
    if (m_persEdit)
        globalf::ExecModal(*m_persEdit);
    refreshList();
}

void TPers_Form::Lschen1Click()
{
    // Deleting goes by the list's selection, not the table's current row, and that row is made
    // current first so the question names the right person.
    const std::optional<qint64> nummer = shooterlist::SelectedNumber(*PersLookupLB);
    if (!nummer) {
        globalf::ShowError(QStringLiteral("\r\nBitte erst einen Schützen auswählen !"));
        return;
    }
    velm_d::ShooterTable *t = table();
    if (!t || t->isEmpty())
        return;
    t->setCurrent(*nummer);
    const std::optional<velm_d::Shooter> s = t->current();
    if (!s)
        return;
    if (!globalf::AskYesNo(QStringLiteral("\r\nSchütze ") + s->vorname + QLatin1Char(' ') + s->name
                           + QStringLiteral(" wirklich löschen ?")))
        return;
    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz löschen"));
    try {
        // The shooter is removed by number, so only that row goes.
        t->remove(s->nummer);
        // Measurements must not go on being booked to a shooter who is gone.
        if (globalv::ShooterActive && globalv::ActiveShooterNumber == s->nummer) {
            globalv::ShooterActive = false;
            globalv::ActiveShooterNumber = 0;
        }
    } catch (const std::exception &) {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz löschen"));
    }
    refreshList();
}

void TPers_Form::Auswhlen1Click()
{
    velm_d::ShooterTable *t = table();
    if (!t || !t->current())
        return;
    globalf::WriteLog(QStringLiteral("Ausführen : Aktiven Schützen festlegen"));
    // The flag is set before ActivateSelectedShooter, so that call sees a shooter marked as
    // active.
    globalv::ShooterActive = true;
    velm_d::ActivateSelectedShooter();
}

void TPers_Form::PersLookupLBKeyDown(int key)
{
    if (key == Qt::Key_Delete)
        Lschen1Click();
}

void TPers_Form::FormHelp(int helpContext)
{
    globalf::ShowHelpTopic(helpContext);
}

bool TPers_Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == PersLookupLB && key == Qt::Key_Delete) {
            PersLookupLBKeyDown(key);
            // The key is consumed so the list does not also process Delete.
            return true;
        }
        if (key == Qt::Key_F1) {
            int context = 1200;
            // While the data menu is open, F1 shows help for the highlighted entry; anywhere else
            // it shows the general context 1200.
            if (watched == Daten_Menu && Daten_Menu->activeAction())
                context = Daten_Menu->activeAction()->data().toInt();
            FormHelp(context);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace velm
