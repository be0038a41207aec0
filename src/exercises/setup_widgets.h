#pragma once

#include <QString>
#include <QStringList>

class QButtonGroup;
class QDialog;
class QGroupBox;
class QPushButton;
class QWidget;

// The parts the exercise setup dialogs ("Vorgaben") have in common.
namespace setupui {

// The text above the choices.
QString ChooseMeasurementText();

// A titled group of radio buttons with ids 0, 1, ...; the hint goes to status bar and tooltip.
QGroupBox *RadioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                      QButtonGroup *&buttons, int checked);

// "A&nzahl": Einzelschuß, 5er, 10er, 20er Serie, with "10er Serie" chosen.
QGroupBox *SeriesLengthGroup(QWidget *parent, QButtonGroup *&buttons);
// Attempts for the chosen entry: 1, 5, 10 or 20 (10 when none is chosen).
int SeriesLengthOf(int checkedId);

struct DialogButtons {
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *info = nullptr;
};
// "&OK" (default, closes with OK only through the dialog's own handler), "&Abbruch" (closes
// with Cancel) and "&Information".
DialogButtons MakeDialogButtons(QDialog *dialog);

} // namespace setupui
