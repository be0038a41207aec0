/*
 * Builds the shared pieces of the exercise setup dialogs: the instruction text, a radio button
 * group whose button ids follow the item order, the four-entry attempts group with its mapping
 * from checked id to attempt count, and the OK, Cancel and Information buttons. RadioGroup fills
 * the QButtonGroup pointer passed by reference, so the caller keeps it to read checkedId later and
 * hands that id to SeriesLengthOf.
 */
#include "exercises/setup_widgets.h"

#include <QButtonGroup>
#include <QDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace setupui {

QString ChooseMeasurementText()
{
    return QStringLiteral("Wählen Sie die gewünschte Messung aus und klicken Sie auf \"OK\". Hinweise zur Durchführung "
                          "der Messung erhalten Sie durch Klicken auf \"Information\".");
}

QGroupBox *RadioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                      QButtonGroup *&buttons, int checked)
{
    // Every radio button, the layout and the button group are parented to the box, so they are
    // destroyed together with it.
    auto *box = new QGroupBox(title, parent);
    box->setStatusTip(hint);
    box->setToolTip(hint);
    auto *layout = new QVBoxLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], box);
        buttons->addButton(radio, i);
        layout->addWidget(radio);
        // A checked value outside 0 to items.size() - 1 leaves every button unchecked, and
        // checkedId then reports -1.
        radio->setChecked(i == checked);
    }
    return box;
}

QGroupBox *SeriesLengthGroup(QWidget *parent, QButtonGroup *&buttons)
{
    return RadioGroup(parent, QStringLiteral("A&nzahl"), QStringLiteral("Anzahl der durchzuführenden Messungen"),
                      {QStringLiteral("Einzelschuß"), QStringLiteral("5er Serie"), QStringLiteral("10er Serie"),
                       QStringLiteral("20er Serie")},
                      buttons, 2);
}

int SeriesLengthOf(int checkedId)
{
    static const int lengths[] = {1, 5, 10, 20};
    // Ids outside 0 to 3, such as the -1 of a group with nothing checked, fall back to index 2, so
    // they give 10 attempts; id 0 gives 1 and id 3 gives 20.
    return lengths[checkedId >= 0 && checkedId < 4 ? checkedId : 2];
}

DialogButtons MakeDialogButtons(QDialog *dialog)
{
    DialogButtons b;
    b.ok = new QPushButton(QStringLiteral("&OK"), dialog);
    b.ok->setDefault(true);
    b.ok->setStatusTip(QStringLiteral("Datensatz speichern"));
    b.cancel = new QPushButton(QStringLiteral("&Abbruch"), dialog);
    b.cancel->setStatusTip(QStringLiteral("Datensatz verwerfen"));
    b.info = new QPushButton(QStringLiteral("&Information"), dialog);
    // Only Cancel is connected here; OK and Information do nothing until the dialog connects its
    // own handlers.
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

} // namespace setupui
