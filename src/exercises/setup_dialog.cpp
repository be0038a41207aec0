/*
 * Common base of the exercise setup dialogs. The constructor builds the hint text, the "A&nzahl"
 * group with four series lengths, and the Information, OK and Abbruch buttons. The derived dialog
 * adds its own choices, connects OK to its own handler, then calls finishCreation, which lays
 * everything out. chosenSeriesLength turns the checked button into 1, 5, 10 or 20 attempts.
 */
#include "exercises/setup_dialog.h"

#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm {

namespace exercises {

SetupDialog::SetupDialog(const QString &code, const QString &infoText, QWidget *parent)
    : PositionedDialog(code, {300, 200}, parent), m_infoText(infoText)
{
    // Paired with the success line in finishCreation; a derived dialog that never calls it leaves
    // only this start line.
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden ") + code);
    setWindowTitle(QStringLiteral("Vorgaben"));
    setModal(true);

    Info_Label1 = new QLabel(QStringLiteral("Wählen Sie die gewünschte Messung aus und klicken Sie auf \"OK\". Hinweise "
                                            "zur Durchführung der Messung erhalten Sie durch Klicken auf \"Information\"."),
                             this);
    Info_Label1->setWordWrap(true);
    // Index 2, the "10er Serie", is checked at first.
    Anz_RadioGroup = RadioGroup(this, QStringLiteral("A&nzahl"), QStringLiteral("Anzahl der durchzuführenden Messungen"),
                                {QStringLiteral("Einzelschuß"), QStringLiteral("5er Serie"), QStringLiteral("10er Serie"),
                                 QStringLiteral("20er Serie")},
                                Anz_Buttons, 2);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Datensatz speichern"));
    Cancel_Button = new QPushButton(QStringLiteral("&Abbruch"), this);
    Cancel_Button->setStatusTip(QStringLiteral("Datensatz verwerfen"));
    Info_Button = new QPushButton(QStringLiteral("&Information"), this);
    // Only Cancel and Information are connected here; OK is left to the derived dialog.
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
    connect(Info_Button, &QPushButton::clicked, this, globalf::guarded(this, &SetupDialog::Info_ButtonClick));
}

QGroupBox *SetupDialog::RadioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                                   QButtonGroup *&buttons, int checked)
{
    auto *box = new QGroupBox(title, parent);
    box->setStatusTip(hint);
    box->setToolTip(hint);
    auto *layout = new QVBoxLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], box);
        // Button ids are the item indices, which chosenSeriesLength relies on to map an id to a
        // length.
        buttons->addButton(radio, i);
        layout->addWidget(radio);
        radio->setChecked(i == checked);
    }
    return box;
}

void SetupDialog::finishCreation(QLayout *choices)
{
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Info_Button);
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto *main = new QVBoxLayout(this);
    main->addWidget(Info_Label1);
    main->addLayout(choices);
    main->addLayout(buttons);
    // Fixed size: the dialog takes exactly what its contents need and cannot be resized.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    // The position is restored once the contents are in place.
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ") + positionCode());
}

int SetupDialog::chosenSeriesLength() const
{
    static const int lengths[] = {1, 5, 10, 20};
    const int id = Anz_Buttons->checkedId();
    // An id outside 0 to 3, such as -1 when no button is checked, falls back to index 2, which is
    // 10 attempts; id 3 gives 20.
    return lengths[id >= 0 && id < 4 ? id : 2];
}

void SetupDialog::Info_ButtonClick()
{
    globalf::ShowInformation(m_infoText);
}

} // namespace exercises

} // namespace velm
