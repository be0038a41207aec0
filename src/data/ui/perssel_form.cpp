/*
 * Shows the dialog that lists all shooters and makes the chosen one the active shooter.
 * FormActivate fills the list with m_filling set, so the selection changes caused by filling do
 * not move the table's current row. After that, each change of the selected entry makes that
 * shooter's row current, found by Nummer. OK_ButtonClick, also reached by a double-click, sets
 * globalv::ShooterActive, calls velm_d::ActivateSelectedShooter and closes.
 */
#include "data/ui/perssel_form.h"

#include "data/ui/pers_form.h"
#include "data/velm_d.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/slot_guard.h"
#include "shared/ui/text_colours.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

namespace {

// A fixed 64 x 64 navy figure on the widget's own background; nothing else is drawn.
class UserPicture : public QWidget {
public:
    explicit UserPicture(QWidget *parent) : QWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 128));
        p.drawEllipse(QPointF(32, 20), 14, 14);
        p.drawRoundedRect(QRectF(12, 38, 40, 24), 10, 10);
    }
};

// A word-wrapped label whose colour is set through SetReadableTextColour with navy as the wanted
// colour.
QLabel *navyText(QWidget *parent, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    SetReadableTextColour(label, QColor(0, 0, 128));
    return label;
}

} // namespace

TPersSel_Form::TPersSel_Form(QWidget *parent) : PositionedDialog(QStringLiteral("PSF"), {200, 180}, parent)
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden PSF"));
    setObjectName(QStringLiteral("PersSel_Form"));
    setWindowTitle(QStringLiteral("Schütze auswählen"));
    setModal(true);
    resize(521, 256);

    auto *caption = new QLabel(QStringLiteral("&Schützen"), this);
    PersLookupLB = new QListWidget(this);
    PersLookupLB->setObjectName(QStringLiteral("PersLookupLB"));
    PersLookupLB->setToolTip(QStringLiteral("Namensliste"));
    PersLookupLB->setStatusTip(QStringLiteral("Namensliste"));
    caption->setBuddy(PersLookupLB);

    OK_Button = new QPushButton(QStringLiteral("Üb&ernehmen"), this);
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Schütze auswählen"));
    OK_Button->setToolTip(OK_Button->statusTip());
    Cancel_Button = new QPushButton(QStringLiteral("&Abbruch"), this);
    Cancel_Button->setStatusTip(QStringLiteral("Auswahl abbrechen"));
    Cancel_Button->setToolTip(Cancel_Button->statusTip());
    Cancel_Button->setAutoDefault(false);

    auto *listColumn = new QVBoxLayout;
    listColumn->addWidget(caption);
    listColumn->addWidget(PersLookupLB);
    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(navyText(
        this, QStringLiteral(
                  "Wählen Sie den gewünschten Schützen aus der Liste der vorhandenen Schützen aus. Dieser bleibt solange "
                  "aktiv, bis Sie einen anderen auswählen oder das Programm beenden.")));
    textColumn->addWidget(navyText(
        this, QStringLiteral(
                  "Jede durchgeführte Messung wird auf das Konto des gewählten Schützen gebucht. Alternativ dazu können Sie "
                  "den Schützen auch aus der Schützenübersicht wählen.")));
    textColumn->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    textColumn->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addWidget(new UserPicture(this), 0, Qt::AlignTop);
    main->addLayout(listColumn, 1);
    main->addLayout(textColumn, 1);

    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &TPersSel_Form::OK_ButtonClick));
    // Cancel only closes; the table's current row may already have followed the last selection
    // made in the list.
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    // The clicked entry is made current before OK_ButtonClick, which then reads it as the selected
    // entry.
    connect(PersLookupLB, &QListWidget::itemDoubleClicked, this, globalf::guarded([this](QListWidgetItem *item) {
                if (!item)
                    return; // a double-click beside the entries chooses nobody
                PersLookupLB->setCurrentItem(item);
                OK_ButtonClick();
            }));
    // Ignored while FormActivate fills the list; otherwise the selected entry's Nummer becomes the
    // table's current row.
    connect(PersLookupLB, &QListWidget::currentItemChanged, this, globalf::guarded([this] {
                if (m_filling)
                    return;
                velm_d::TData *data = velm_d::TData::instance();
                const std::optional<qint64> nummer = shooterlist::SelectedNumber(*PersLookupLB);
                if (data && data->isOpen() && nummer)
                    data->PersTable().setCurrent(*nummer); // the exact row, not the first with that surname
            }));

    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden PSF"));
}

void TPersSel_Form::FormActivate()
{
    velm_d::TData *data = velm_d::TData::instance();
    const bool open = data && data->isOpen();
    m_filling = true;
    if (open) {
        velm_d::ShooterTable &table = data->PersTable();
        // The active shooter is preselected; otherwise the table's current row.
        if (globalv::ShooterActive && globalv::ActiveShooterNumber > 0)
            table.setCurrent(globalv::ActiveShooterNumber);
        // With no current row, the first row is taken, so a non-empty table always starts with a
        // selected entry.
        if (!table.current() && !table.isEmpty())
            table.first();
        const std::optional<velm_d::Shooter> current = table.current();
        shooterlist::Fill(*PersLookupLB, table.rows(), current ? std::optional<qint64>(current->nummer) : std::nullopt);
    } else {
        PersLookupLB->clear();
    }
    m_filling = false;
    // The button works only with an open database holding at least one shooter; the && stops
    // before the table is read when the database is closed.
    OK_Button->setEnabled(open && !data->PersTable().isEmpty());
    PersLookupLB->setFocus();
}

void TPersSel_Form::OK_ButtonClick()
{
    velm_d::TData *data = velm_d::TData::instance();
    // Checked again here because a double-click calls this method whether or not the button is
    // enabled.
    if (!data || !data->isOpen() || data->PersTable().isEmpty())
        return;
    // Without a selected entry the table's current row is kept as it is.
    if (const std::optional<qint64> nummer = shooterlist::SelectedNumber(*PersLookupLB))
        data->PersTable().setCurrent(*nummer);
    // No current row means no shooter to activate; the dialog stays open.
    if (!data->PersTable().current())
        return;
    globalv::ShooterActive = true;
    velm_d::ActivateSelectedShooter();
    accept();
}

} // namespace velm
