/*
 * Builds the "Allgemein" tab. It has a program group with the user name, the pause between
 * attempts and five option boxes, then the club database group, then a hint box whose texts are
 * registered per control with a HintTracker. showSettings copies the general settings from
 * velm::settings() into the controls, and takeSettings writes the same seven values back. A mouse
 * press on the program group, caught by the tab's event filter, puts a general instruction into
 * the hint box.
 */
#include "calibration/config_tabs.h"

#include "shared/globalv.h"
#include "shared/settings.h"
#include "shared/ui/accessible_value.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velm {

// ---- "Allgemein" --------------------------------------------------------------------------------

ConfigGeneralTab::ConfigGeneralTab(ConfigDialogContext &dialog, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Allgemein_TabSheet"));
    Allg_GroupBox = new QGroupBox(QStringLiteral("Programm"), this);
    Allg_GroupBox->setObjectName(QStringLiteral("Allg_GroupBox"));
    // A plain QGroupBox emits no click signal, so the tab watches the group's events and
    // eventFilter below turns a mouse press into Allg_GroupBoxClick.
    Allg_GroupBox->installEventFilter(this);
    Ben_Edit = new QLineEdit(Allg_GroupBox);
    Ben_Edit->setObjectName(QStringLiteral("Ben_Edit"));
    configwidgets::applyHint(Ben_Edit, QStringLiteral("Benutzername eingeben"));
    auto *benLabel = new QLabel(QStringLiteral("&Benutzer"), Allg_GroupBox);
    // The buddy link lets the "&Benutzer" mnemonic (Alt+B) move focus to the line edit. The pause
    // label below works the same way.
    benLabel->setBuddy(Ben_Edit);
    Pause_SpinEdit1 = new QSpinBox(Allg_GroupBox);
    Pause_SpinEdit1->setObjectName(QStringLiteral("Pause_SpinEdit1"));
    // The range of 1 to 10 seconds holds for every value takeSettings stores. The 2 only shows
    // until showSettings loads the stored value.
    Pause_SpinEdit1->setRange(1, 10);
    Pause_SpinEdit1->setValue(2);
    auto *pauseLabel = new QLabel(QStringLiteral("&Versuchspause"), Allg_GroupBox);
    pauseLabel->setBuddy(Pause_SpinEdit1);
    // Creates an option box inside the program group and gives it the member's object name. The
    // box is returned so the loop below can add it to the form.
    auto check = [this](const char *name, const QString &caption) {
        auto *box = new QCheckBox(caption, Allg_GroupBox);
        box->setObjectName(QString::fromLatin1(name));
        return box;
    };
    CB_Offline = check("CB_Offline", QStringLiteral("im O&ffline Modus starten"));
    CB_Backup = check("CB_Backup", QStringLiteral("Datenbank-Ba&ckup anlegen"));
    CB_Reorg = check("CB_Reorg", QStringLiteral("Datenbanken &Reorganisieren"));
    CB_LogFile = check("CB_LogFile", QStringLiteral("Aktionen &protokollieren"));
    CB_Sound = check("CB_Sound", QStringLiteral("a&kustische Trefferanzeige"));

    auto *form = new QFormLayout(Allg_GroupBox);
    form->addRow(benLabel, Ben_Edit);
    form->addRow(pauseLabel, Pause_SpinEdit1);
    // Each option box takes a full form row with no label. The rows follow the order of the list:
    // offline, backup, reorg, log, sound.
    for (QCheckBox *box : {CB_Offline, CB_Backup, CB_Reorg, CB_LogFile, CB_Sound})
        form->addRow(box);

    Club_GroupBox = new ConfigClubDatabaseGroup(dialog, this);

    auto *hintGroup = new QGroupBox(QStringLiteral("Hinweis"), this);
    Hinweis_Label = new QLabel(hintGroup);
    Hinweis_Label->setObjectName(QStringLiteral("Hinweis_Label"));
    Hinweis_Label->setWordWrap(true);
    Hinweis_Label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Word wrap with top alignment and at least 60 pixels of height leaves room for the multi-line
    // hint texts below.
    Hinweis_Label->setMinimumHeight(60);
    velm::SetValueCaption(Hinweis_Label, QStringLiteral("Hinweis"));
    auto *hintLayout = new QVBoxLayout(hintGroup);
    hintLayout->addWidget(Hinweis_Label);

    // The tracker is parented to the tab, so it lives as long as the tracked controls. Each track
    // call pairs one control with the text meant for Hinweis_Label.
    auto *hints = new HintTracker(Hinweis_Label, this);
    hints->track(CB_Offline,
                 QStringLiteral("Wird das Programm im Offline-Modus gestartet, wird keine Prüfung vorgenommen, ob "
                                "das VELM korrekt installiert und angeschlossen ist."));
    hints->track(CB_Backup, QStringLiteral("Beim Beenden des Programms wird eine automatische Sicherung der Datenbanken "
                                           "vorgenommen. Diese Daten können dann im Fehlerfall wieder restauriert werden."));
    hints->track(CB_Reorg, QStringLiteral("Beim Starten des Programms wird eine Reorganisation der Daten vorgenommen. Dies "
                                          "erhöht die Performance und beugt Datenfehlern vor."));
    hints->track(CB_LogFile, QStringLiteral("Jede ausgeführte Aktion wird in der Datei LOGFILE.TXT protokolliert. Tritt ein "
                                            "Fehler auf, kann dieser anhand des Logfiles nachvollzogen werden."));
    hints->track(CB_Sound, QStringLiteral("Ist diese Option aktiviert, erhält der Schütze ein akustisches Signal über das "
                                          "Ergebnis seines Versuches."));
    hints->track(Ben_Edit, QStringLiteral("Der Benutzername erscheint auf den Ausdrucken des Messprotokolls. Ist die Option "
                                          "AKTIONEN PROTOKOLLIEREN aktiviert, wird der Benutzername bei allen Aktionen "
                                          "mitprotokolliert."));
    // These three controls belong to ConfigClubDatabaseGroup, so that group must already exist
    // before they can be tracked.
    hints->track(Club_GroupBox->ClubLocal_RadioButton,
                 QStringLiteral("Die Ergebnisse und Schützen liegen in den Tabellen dieser Station."));
    hints->track(Club_GroupBox->ClubServer_RadioButton,
                 QStringLiteral("Mehrere Stationen des Vereins arbeiten auf einer gemeinsamen PostgreSQL-Datenbank. "
                                "Die Änderung wird beim nächsten Programmstart wirksam."));
    hints->track(Club_GroupBox->ClubTest_Button,
                 QStringLiteral("Prüft mit den eingegebenen Werten, ob der Server die Verbindung annimmt. Das Kennwort "
                                "kommt aus der Datei ~/.pgpass oder einer Servicedatei."));
    hints->track(Pause_SpinEdit1,
                 QStringLiteral("Diese Einstellung gibt die Anzahl der Sekunden an, die der Schütze zwischen "
                                "den einzelnen Versuchen zur Verfügung hat."));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Allg_GroupBox);
    layout->addWidget(Club_GroupBox);
    layout->addWidget(hintGroup);
    // The stretch keeps the three groups at the top when the tab is taller than they need.
    layout->addStretch();
}

// QSpinBox clamps values to its range, so a stored pause outside 1 to 10 appears clamped. For
// example, 0 shows as 1 and 15 as 10, and the clamped value is what takeSettings later writes
// back.
void ConfigGeneralTab::showSettings()
{
    const velm::GeneralSettings &general = velm::settings().general();
    Ben_Edit->setText(general.userName());
    CB_Offline->setChecked(general.startOffline());
    CB_Backup->setChecked(general.backupEnabled());
    CB_Reorg->setChecked(general.reorgEnabled());
    CB_LogFile->setChecked(general.logEnabled());
    CB_Sound->setChecked(general.soundEnabled());
    Pause_SpinEdit1->setValue(general.pauseSeconds());
}

void ConfigGeneralTab::takeSettings()
{
    // Writes into the settings object only. Nothing is checked beyond the spin box range, so an
    // empty user name is stored as it is.
    velm::GeneralSettings &general = velm::settings().general();
    general.setUserName(Ben_Edit->text());
    general.setStartOffline(CB_Offline->isChecked());
    general.setBackupEnabled(CB_Backup->isChecked());
    general.setReorgEnabled(CB_Reorg->isChecked());
    general.setLogEnabled(CB_LogFile->isChecked());
    general.setSoundEnabled(CB_Sound->isChecked());
    general.setPauseSeconds(Pause_SpinEdit1->value()); // the spin edit holds 1 to 10
}

void ConfigGeneralTab::Allg_GroupBoxClick()
{
    Hinweis_Label->setText(QStringLiteral("Für nähere Informationen den Mousezeiger über das gewünschte Thema bewegen."));
}

bool ConfigGeneralTab::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses on the program group are acted on. The event is then passed to
    // QWidget::eventFilter, which does not consume it, so the group still sees the press.
    if (watched == Allg_GroupBox && event->type() == QEvent::MouseButtonPress)
        Allg_GroupBoxClick();
    return QWidget::eventFilter(watched, event);
}

} // namespace velm
