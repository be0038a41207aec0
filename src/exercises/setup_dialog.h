#pragma once

#include "shared/ui/positioned_dialog.h"

#include <QString>
#include <QStringList>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;

namespace velm {

namespace exercises {

// What the exercise setup dialogs ("Vorgaben") share: the text above the choices, the number
// of attempts ("A&nzahl"), the buttons "&OK", "&Abbruch" and "&Information", the information
// box, and the window position kept under the dialog's own names.
class SetupDialog : public PositionedDialog {
    Q_OBJECT
public:
    QLabel *Info_Label1 = nullptr;
    QGroupBox *Anz_RadioGroup = nullptr;  // Einzelschuß, 5er, 10er, 20er Serie
    QButtonGroup *Anz_Buttons = nullptr;  // ids 0 to 3
    QPushButton *OK_Button = nullptr;     // the derived dialog connects its own handler
    QPushButton *Cancel_Button = nullptr; // closes with Cancel
    QPushButton *Info_Button = nullptr;

    // A titled group of radio buttons with ids 0, 1, ...; the hint goes to status bar and tooltip.
    static QGroupBox *RadioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                                 QButtonGroup *&buttons, int checked);

public Q_SLOTS:
    void Info_ButtonClick();

protected:
    // code: "ZFSF" for the creation log lines and the positions "ZFSFX" / "ZFSFY".
    SetupDialog(const QString &code, const QString &infoText, QWidget *parent = nullptr);
    // The end of the derived constructor: the choices between the text and the buttons, the
    // position restored, the creation logged.
    void finishCreation(QLayout *choices);
    // Attempts for the chosen "A&nzahl" entry: 1, 5, 10 or 20.
    int chosenSeriesLength() const;

private:
    QString m_infoText;
};

} // namespace exercises

} // namespace velm
