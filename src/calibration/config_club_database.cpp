/*
 * Builds the group box that chooses between the station's local tables and a club database server,
 * and moves that choice between the stored club database settings and the edit fields.
 * showSettings fills the fields from the settings; checkInput passes the fields to
 * CheckClubDatabaseInput, which returns a problem text, fills the values and names a faulty field,
 * and maps that field back to its edit. The test button runs the same check and then tries a
 * connection with the checked values. The server fields and their labels are enabled only while
 * the server button is checked.
 */
#include "calibration/config_tabs.h"

#include "data/club_connection.h"
#include "data/club_settings.h"
#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace velm {

// ---- "Vereinsdatenbank" -------------------------------------------------------------------------

ConfigClubDatabaseGroup::ConfigClubDatabaseGroup(ConfigDialogContext &dialog, QWidget *parent)
    : QGroupBox(QStringLiteral("Vereinsdatenbank"), parent), m_dialog(dialog)
{
    setObjectName(QStringLiteral("Club_GroupBox"));
    ClubLocal_RadioButton = new QRadioButton(QStringLiteral("Lokale Tabellen (diese Station)"), this);
    ClubLocal_RadioButton->setObjectName(QStringLiteral("ClubLocal_RadioButton"));
    ClubServer_RadioButton = new QRadioButton(QStringLiteral("Vereinsdatenbank (PostgreSQL-Server)"), this);
    ClubServer_RadioButton->setObjectName(QStringLiteral("ClubServer_RadioButton"));
    ClubLocal_RadioButton->setChecked(true);

    // Each server field gets the shared text length limit and a label whose buddy is the field;
    // that buddy link is also how the toggle handler finds the labels to enable or disable.
    auto edit = [this](const char *name, const QString &caption, QLabel *&label) {
        auto *field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setMaxLength(velm::limits::ClubTextMaxLength);
        label = new QLabel(caption, this);
        label->setBuddy(field);
        return field;
    };
    QLabel *hostLabel = nullptr;
    QLabel *portLabel = nullptr;
    QLabel *databaseLabel = nullptr;
    QLabel *userLabel = nullptr;
    ClubHost_Edit = edit("ClubHost_Edit", QStringLiteral("Server"), hostLabel);
    ClubHost_Edit->setPlaceholderText(QStringLiteral("z. B. vereinsserver"));
    ClubPort_Edit = edit("ClubPort_Edit", QStringLiteral("Port"), portLabel);
    // Room for five digits; a wrong entry is named on "&OK", not swallowed while typing.
    ClubPort_Edit->setMaxLength(5);
    // Wide enough for six zero digits plus 16 pixels of frame, one digit more than the field
    // accepts.
    ClubPort_Edit->setMaximumWidth(ClubPort_Edit->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    ClubDatabase_Edit = edit("ClubDatabase_Edit", QStringLiteral("Datenbank"), databaseLabel);
    ClubUser_Edit = edit("ClubUser_Edit", QStringLiteral("Benutzer"), userLabel);

    ClubTest_Button = new QPushButton(QStringLiteral("Verbindung testen"), this);
    ClubTest_Button->setObjectName(QStringLiteral("ClubTest_Button"));
    configwidgets::applyHint(ClubTest_Button, QStringLiteral("|Verbindung mit den eingegebenen Werten prüfen"));

    ClubPassword_Label = new QLabel(QStringLiteral("Das Kennwort steht in der PostgreSQL-Kennwortdatei (~/.pgpass) oder "
                                                   "einer Servicedatei, nie im Programm."),
                                    this);
    ClubPassword_Label->setObjectName(QStringLiteral("ClubPassword_Label"));
    ClubPassword_Label->setWordWrap(true);

    auto *grid = new QGridLayout(this);
    grid->addWidget(ClubLocal_RadioButton, 0, 0, 1, 4);
    grid->addWidget(ClubServer_RadioButton, 1, 0, 1, 4);
    grid->addWidget(hostLabel, 2, 0);
    grid->addWidget(ClubHost_Edit, 2, 1);
    grid->addWidget(portLabel, 2, 2);
    grid->addWidget(ClubPort_Edit, 2, 3);
    grid->addWidget(databaseLabel, 3, 0);
    grid->addWidget(ClubDatabase_Edit, 3, 1);
    grid->addWidget(userLabel, 3, 2);
    grid->addWidget(ClubUser_Edit, 3, 3);
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(ClubPassword_Label, 1);
    testRow->addWidget(ClubTest_Button, 0, Qt::AlignTop);
    grid->addLayout(testRow, 4, 0, 1, 4);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(3, 2);

    // toggled fires on checking and on unchecking, so the setChecked calls in showSettings also
    // reach the handler when the state changes.
    connect(ClubServer_RadioButton, &QRadioButton::toggled, this,
            globalf::guarded(this, &ConfigClubDatabaseGroup::ClubServer_RadioButtonToggled));
    connect(ClubTest_Button, &QPushButton::clicked, this,
            globalf::guarded(this, &ConfigClubDatabaseGroup::ClubTest_ButtonClick));
    // Local is checked above and the server button never toggles during construction, so this
    // explicit call is what disables the server fields at first.
    ClubServer_RadioButtonToggled(false);
}

void ConfigClubDatabaseGroup::showSettings()
{
    const velm::ClubDatabaseSettings &club = velm::settings().clubDatabase();
    (club.enabled() ? ClubServer_RadioButton : ClubLocal_RadioButton)->setChecked(true);
    ClubHost_Edit->setText(club.host());
    ClubPort_Edit->setText(QString::number(club.port()));
    ClubDatabase_Edit->setText(club.database());
    ClubUser_Edit->setText(club.user());
    // Called again explicitly because setChecked emits nothing when the button already has the
    // requested state.
    ClubServer_RadioButtonToggled(club.enabled());
}

QString ConfigClubDatabaseGroup::checkInput(velm::ClubDatabaseValues &values, QLineEdit **faultyField)
{
    velm::ClubDatabaseField field = velm::ClubDatabaseField::None;
    // An empty problem text means the input passed; the values and the field are filled by the
    // check.
    const QString problem = velm::CheckClubDatabaseInput({ClubServer_RadioButton->isChecked(), ClubHost_Edit->text(),
                                                          ClubPort_Edit->text(), ClubDatabase_Edit->text(),
                                                          ClubUser_Edit->text()},
                                                         values, &field);
    QLineEdit *faulty = nullptr;
    switch (field) {
    case velm::ClubDatabaseField::Host: faulty = ClubHost_Edit; break;
    case velm::ClubDatabaseField::Port: faulty = ClubPort_Edit; break;
    case velm::ClubDatabaseField::Database: faulty = ClubDatabase_Edit; break;
    case velm::ClubDatabaseField::User: faulty = ClubUser_Edit; break;
    case velm::ClubDatabaseField::None: break;
    }
    // faultyField may be null when the caller needs only the text and the values.
    if (faultyField)
        *faultyField = faulty;
    return problem;
}

void ConfigClubDatabaseGroup::ClubServer_RadioButtonToggled(bool on)
{
    // Only the four server fields and the test button follow the choice; the password note has no
    // buddy, so the label loop below leaves it enabled in both modes.
    for (QWidget *w : {static_cast<QWidget *>(ClubHost_Edit), static_cast<QWidget *>(ClubPort_Edit),
                       static_cast<QWidget *>(ClubDatabase_Edit), static_cast<QWidget *>(ClubUser_Edit),
                       static_cast<QWidget *>(ClubTest_Button)})
        w->setEnabled(on);
    // The labels follow their fields, so that a disabled field does not look editable.
    for (QLabel *label : findChildren<QLabel *>())
        if (label->buddy())
            label->setEnabled(on);
}

void ConfigClubDatabaseGroup::ClubTest_ButtonClick()
{
    velm::ClubDatabaseValues values;
    QLineEdit *faulty = nullptr;
    // The same check that OK runs, so a test never uses values OK would refuse.
    const QString problem = checkInput(values, &faulty);
    if (!problem.isEmpty()) {
        if (faulty)
            faulty->setFocus();
        globalf::ShowError(problem);
        return;
    }
    const velm_d::club::ServerAddress address = velm_d::club::serverAddress(values);
    m_dialog.setStatusText(QStringLiteral("Verbindung wird geprüft..."));
    // The attempt blocks for up to the connection time-out; the cursor says so.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty failure text means the connection was made; otherwise it is the message shown to
    // the user.
    const QString failure = velm_d::club::testConnection(address);
    QApplication::restoreOverrideCursor();
    // Cleared in both outcomes once the attempt has returned.
    m_dialog.setStatusText(QString());
    if (failure.isEmpty()) {
        // The log names the address that was tried, on success and on failure alike.
        globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Verbindung Vereinsdatenbank ") + address.shown());
        globalf::ShowInformation(QStringLiteral("Verbindung zur Vereinsdatenbank hergestellt."));
    } else {
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Verbindung Vereinsdatenbank ") + address.shown());
        globalf::ShowError(failure);
    }
}

} // namespace velm
