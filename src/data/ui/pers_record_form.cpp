/*
 * Builds the add and edit dialogs for a shooter record and keeps the list of club names that their
 * club box offers. The clubNames functions store each club as a value name in section "Vereine" of
 * the program key, escaping "%", "/" and "\" on the way in and out. The constructor lays out the
 * fields once, and FormActivate refills them on each showing: blank fields in Add mode, the
 * table's current row in Edit mode, whose Nummer it keeps in m_editNumber. OK_ButtonClick checks
 * the texts, records the club, parses the display value and refuses a duplicate name pair. It then
 * appends or updates the row and closes the dialog only when the save succeeds.
 */
#include "data/ui/pers_record_form.h"

#include "data/velm_d.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/registry.h"
#include "shared/seams.h"
#include "shared/slot_guard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace velm {

namespace clubNames {

namespace {
// Every club is a value name in this section; the value itself stays empty.
const QString kSection = QStringLiteral("Vereine");
}

// "%" is escaped too, so decoding is unambiguous: a club named "A%2FB" is stored as "A%252FB" and
// comes back as "A%2FB", not "A/B", while "A/B" is stored as "A%2FB".
QString encode(const QString &club)
{
    QString out;
    out.reserve(club.size());
    for (const QChar c : club) {
        if (c == QLatin1Char('%'))
            out += QStringLiteral("%25");
        else if (c == QLatin1Char('/'))
            out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\'))
            out += QStringLiteral("%5C");
        else
            out += c;
    }
    return out;
}

// Reads left to right and turns back only the three sequences encode writes, in upper or lower
// case; any other "%" and the characters after it are copied unchanged.
QString decode(const QString &valueName)
{
    QString out;
    out.reserve(valueName.size());
    for (int i = 0; i < valueName.size(); ++i) {
        if (valueName[i] == QLatin1Char('%') && i + 2 < valueName.size()) {
            const QString code = valueName.mid(i + 1, 2).toUpper();
            if (code == QLatin1String("25") || code == QLatin1String("2F") || code == QLatin1String("5C")) {
                // The two hex digits give the character's code; i += 2 skips them, so the decoded
                // character is never read again as the start of a sequence.
                out += QChar(code.toInt(nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += valueName[i];
    }
    return out;
}

// Only the value names are read; each is decoded back to the club text.
QStringList load()
{
    QStringList result;
    for (const QString &name : registry::valueNames(registry::Key::Program, kSection))
        result << decode(name);
    return result;
}

void add(const QString &club)
{
    // An empty value name cannot be kept apart from the section itself; it is no club anyway.
    if (club.trimmed().isEmpty())
        return;
    // The encoded club is the value name and an empty string is the value.
    registry::writeString(registry::Key::Program, kSection, encode(club), QString());
}

} // namespace clubNames

namespace {

// The picture on the left of the record dialogs: a simple shooter silhouette.
class ShooterPicture : public QWidget {
public:
    // A fixed 110 x 200 picture, so the layout never stretches it; paintEvent fills it navy and
    // draws a light head and rounded body on top.
    explicit ShooterPicture(QWidget *parent) : QWidget(parent) { setFixedSize(110, 200); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0, 0, 128));
        p.setBrush(QColor(230, 230, 240));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(55, 60), 22, 22);
        p.drawRoundedRect(QRectF(25, 90, 60, 90), 18, 18);
    }
};

// Text longer than maxLength cannot be typed, which keeps both name fields within the table's name
// length.
QLineEdit *nameEdit(QWidget *parent, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(maxLength);
    return e;
}

// QSpinBox's default range stops at 0 and 99; half of int's limits in each direction lets negative
// and larger percentages be entered.
QSpinBox *unboundedSpin(QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2);
    return s;
}

// Linear search by Nummer; returns a copy of the first match, or nullopt when no row has that
// number any more.
std::optional<velm_d::Shooter> shooterByNumber(velm_d::ShooterTable &table, qint64 nummer)
{
    for (const velm_d::Shooter &s : table.rows())
        if (s.nummer == nummer)
            return s;
    return std::nullopt;
}

} // namespace

// The mode picks the position code "PNF" or "PEF" for PositionedDialog, and below it the object
// name, title, hint texts and height.
PersRecordForm::PersRecordForm(Mode mode, QWidget *parent)
    : PositionedDialog(mode == Mode::Add ? QStringLiteral("PNF") : QStringLiteral("PEF"), {200, 150}, parent), m_mode(mode)
{
    const bool add = mode == Mode::Add;
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden ") + positionCode());
    setObjectName(add ? QStringLiteral("PersNeu_Form") : QStringLiteral("PersEdit_Form"));
    setWindowTitle(add ? QStringLiteral("Daten hinzufügen") : QStringLiteral("Daten bearbeiten"));
    setModal(true);

    auto *group = new QGroupBox(QStringLiteral("&Daten"), this);
    Name_Edit = nameEdit(group, velm_d::kMaxNameLength);
    Vorname_Edit = nameEdit(group, velm_d::kMaxNameLength);
    Kalender = new QDateEdit(group);
    Kalender->setCalendarPopup(true);
    // The regional short date with a four-digit year: birth years span two centuries.
    QString dateFormat = QLocale().dateFormat(QLocale::ShortFormat);
    if (!dateFormat.contains(QLatin1String("yyyy")))
        dateFormat.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    Kalender->setDisplayFormat(dateFormat);
    Kalender->setMinimumDate(QDate(1900, 1, 1));
    SV_ComboBox = new QComboBox(group);
    // With NoInsert a typed club never enters the box's own list; it joins the stored list through
    // clubNames::add when OK is pressed.
    SV_ComboBox->setEditable(true);
    SV_ComboBox->setInsertPolicy(QComboBox::NoInsert);
    SV_ComboBox->lineEdit()->setMaxLength(velm_d::kMaxClubLength);
    Anzeige_Edit = new QLineEdit(group);
    // The validator limits typing to numbers in the user's locale without exponent notation;
    // OK_ButtonClick still parses the text itself.
    auto *validator = new QDoubleValidator(Anzeige_Edit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    Anzeige_Edit->setValidator(validator);
    os_SpinEdit = unboundedSpin(group);
    us_SpinEdit = unboundedSpin(group);
    // Starting values for the first showing only; later showings in Add mode do not reset them.
    os_SpinEdit->setValue(80);
    us_SpinEdit->setValue(20);

    // One form row: its caption, its field and the hint for each mode; the loop below picks the
    // hint for the dialog's mode.
    struct Row {
        QString caption;
        QWidget *field;
        QString addHint;
        QString editHint;
    };
    const Row rows[] = {
        {QStringLiteral("&Name"), Name_Edit, QStringLiteral("Nachname des Schützen"),
         QStringLiteral("Geben Sie hier den Nachnamen des Schützen an")},
        {QStringLiteral("&Vorname"), Vorname_Edit, QStringLiteral("Vorname des Schützen"),
         QStringLiteral("Geben Sie hier den Vornamen des Schützen an")},
        {QStringLiteral("&Geburtsdatum"), Kalender, QStringLiteral("Kalender"),
         QStringLiteral("Geben Sie hier das Geburtsdatum des Schützen an")},
        {QStringLiteral("&Sportverein"), SV_ComboBox, QStringLiteral("Sportverein eintragen oder auswählen"),
         QStringLiteral("Wählen Sie den Sportverein aus oder geben Sie einen neuen an")},
        {QStringLiteral("&Anzeige (Maximalwert)"), Anzeige_Edit, QStringLiteral("Abzuggewicht eingeben"),
         QStringLiteral("Geben Sie hier den Wert für die Anzeige im Programm an")},
        {QStringLiteral("&obere Schranke in %"), os_SpinEdit,
         QStringLiteral("Geben Sie hier den Wert für die obere Schranke an"),
         QStringLiteral("Geben Sie hier die obere Schranke an")},
        {QStringLiteral("&untere Schranke in %"), us_SpinEdit,
         QStringLiteral("Geben Sie hier den Wert für die untere Schranke an"),
         QStringLiteral("Geben Sie hier die untere Schranke an")},
    };
    auto *form = new QFormLayout(group);
    for (const Row &r : rows) {
        auto *label = new QLabel(r.caption, group);
        // The "&" letter in the caption moves focus to this field.
        label->setBuddy(r.field);
        const QString hint = add ? r.addHint : r.editHint;
        r.field->setStatusTip(hint);
        r.field->setToolTip(hint);
        form->addRow(label, r.field);
    }

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    // Enter saves; Cancel is not an auto-default, so Enter never discards the input.
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Datensatz speichern"));
    Cancel_Button = new QPushButton(QStringLiteral("&Abbruch"), this);
    Cancel_Button->setStatusTip(QStringLiteral("Datensatz verwerfen"));
    Cancel_Button->setAutoDefault(false);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    buttons->addStretch();
    auto *main = new QHBoxLayout(this);
    main->addWidget(new ShooterPicture(this));
    main->addWidget(group, 1);
    main->addLayout(buttons);
    resize(510, add ? 304 : 301);

    connect(OK_Button, &QPushButton::clicked, this, globalf::guarded(this, &PersRecordForm::OK_ButtonClick));
    connect(Cancel_Button, &QPushButton::clicked, this, globalf::guarded(this, &PersRecordForm::Cancel_ButtonClick));

    // Runs after the layout and size are set, so a saved position is applied to the finished
    // dialog.
    restorePosition();
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden ") + positionCode());
}

void PersRecordForm::FormActivate()
{
    // The club box is refilled from the store on each showing, so a club saved from either dialog
    // is offered next time; index -1 plus an empty edit text leaves no club chosen.
    SV_ComboBox->clear();
    SV_ComboBox->addItems(clubNames::load());
    SV_ComboBox->setCurrentIndex(-1);
    SV_ComboBox->setEditText(QString());
    // Reset on every showing, so a number from an earlier showing is never saved over.
    m_editNumber = 0;

    if (m_mode == Mode::Add) {
        Kalender->setDate(QDate::currentDate());
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz hinzufügen"));
        Name_Edit->clear();
        Vorname_Edit->clear();
        Anzeige_Edit->clear();
        // The limits keep what was entered last time.
        globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Datensatz hinzufügen"));
    } else {
        globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz editieren"));
        velm_d::TData *data = velm_d::TData::instance();
        // A closed or missing database gives no row, which takes the same path as a table without
        // a current row.
        const std::optional<velm_d::Shooter> s = data && data->isOpen() ? data->PersTable().current()
                                                                        : std::optional<velm_d::Shooter>();
        if (!s) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz editieren"));
            Name_Edit->clear();
            Vorname_Edit->clear();
            Anzeige_Edit->clear();
        } else {
            m_editNumber = s->nummer;
            Name_Edit->setText(s->name);
            Vorname_Edit->setText(s->vorname);
            // Written with the user's locale, the first format that OK_ButtonClick parses.
            Anzeige_Edit->setText(QLocale().toString(s->anzeigewert));
            SV_ComboBox->setEditText(s->sportverein);
            // A row without a valid birth date shows today's date instead.
            Kalender->setDate(s->geburtsdatum.isValid() ? s->geburtsdatum : QDate::currentDate());
            // The limits are stored as fractions but the boxes hold whole numbers; for example
            // 79.6 is shown as 80.
            os_SpinEdit->setValue(int(std::lround(s->obereSchranke)));
            us_SpinEdit->setValue(int(std::lround(s->untereSchranke)));
        }
        globalf::WriteLog(QStringLiteral("Ausführen : [Erfolg] Datensatz editieren"));
    }
    Name_Edit->setFocus();
}

// Checks run in a fixed order and each failure shows a message and returns with the dialog still
// open: refused texts, empty fields, closed database, missing edited row, unreadable display
// value, duplicate name pair.
void PersRecordForm::OK_ButtonClick()
{
    // Trimmed, so " Meier " is checked and saved as "Meier", and a blank field counts as empty.
    const QString club = SV_ComboBox->currentText().trimmed();
    const QString name = Name_Edit->text().trimmed();
    const QString vorname = Vorname_Edit->text().trimmed();
    // Before the club joins the list of clubs: a refused text must not stay there.
    for (const auto &[title, text] :
         {std::pair{QStringLiteral("Name"), &name}, std::pair{QStringLiteral("Vorname"), &vorname},
          std::pair{QStringLiteral("Sportverein"), &club}}) {
        // A non-empty text from ShooterTextProblem refuses that field; only the first refused
        // field is reported.
        if (const QString problem = velm_d::ShooterTextProblem(title, *text); !problem.isEmpty()) {
            globalf::ShowError(problem);
            return;
        }
    }
    // Runs before the empty-field check, so a valid club is remembered even when the name fields
    // are still empty; a blank club adds nothing.
    clubNames::add(club);

    if (name.isEmpty() || vorname.isEmpty() || club.isEmpty()) {
        globalf::ShowError(QStringLiteral("\r\nBitte alle Felder ausfüllen."));
        return;
    }

    velm_d::TData *data = velm_d::TData::instance();
    if (!data || !data->isOpen()) {
        globalf::ShowError(QStringLiteral("\r\nFehler beim Schreiben der Daten !"));
        return;
    }
    velm_d::ShooterTable &table = data->PersTable();

    velm_d::Shooter s;
    if (m_mode == Mode::Edit) {
        // The row is found by the number kept at showing, not by whatever row is current now; a
        // row deleted meanwhile gives the error below.
        const std::optional<velm_d::Shooter> stored = shooterByNumber(table, m_editNumber);
        if (!stored) {
            globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern"));
            globalf::ShowError(QStringLiteral("\r\nFehler beim Schreiben der Daten !"));
            return;
        }
        s = *stored; // keeps the training count and the number
    }

    // An empty display text keeps ok true and saves 0.0.
    bool ok = true;
    const QString shown = Anzeige_Edit->text().trimmed();
    double anzeige = 0.0;
    if (!shown.isEmpty()) {
        // A text the user's locale refuses gets a second try with the C locale, whose decimal
        // point is ".".
        anzeige = QLocale().toDouble(shown, &ok);
        if (!ok)
            anzeige = QLocale::c().toDouble(shown, &ok);
    }
    // The C locale accepts "inf" and "nan"; isfinite refuses them so no such value reaches the
    // table.
    if (!ok || !std::isfinite(anzeige)) {
        globalf::ShowError(QStringLiteral("\r\nFehler beim Zuweisen der Daten !"));
        return;
    }

    // Results are kept under the name pair: a second shooter with the same pair would share them.
    for (const velm_d::Shooter &other : table.rows()) {
        // The comparison is exact and case-sensitive, so "Meier, Hans" and "meier, Hans" count as
        // different shooters; the edited row itself is skipped by its number.
        if (other.nummer != s.nummer && other.name == name && other.vorname == vorname) {
            globalf::ShowError(QStringLiteral("\r\nEin Schütze mit diesem Namen und Vornamen ist bereits vorhanden."));
            return;
        }
    }

    s.name = name;
    s.vorname = vorname;
    s.geburtsdatum = Kalender->date();
    s.sportverein = club;
    s.anzeigewert = anzeige;
    // The whole-number spin values are stored in the floating-point limit fields.
    s.obereSchranke = os_SpinEdit->value();
    s.untereSchranke = us_SpinEdit->value();

    globalf::WriteLog(QStringLiteral("Ausführen : [Start] Datensatz speichern"));
    try {
        if (m_mode == Mode::Add) {
            // A new shooter starts with no training rounds; append returns the number the table
            // gives the row, which is kept in s.
            s.trainingsrunden = 0;
            s.nummer = table.append(s);
        } else {
            // The edited row is made current afterwards, so windows that follow the current row
            // show the saved shooter.
            table.update(s);
            table.setCurrent(s.nummer);
            // The active shooter's measurements are booked under the name pair shown here.
            if (globalv::ShooterActive && globalv::ActiveShooterNumber == s.nummer) {
                globalv::ActiveShooterName = s.name;
                globalv::ActiveShooterFirstName = s.vorname;
                if (globalf::MainWindowPort *main = globalf::MainWindow())
                    main->showActiveShooter();
            }
        }
    } catch (const velm::Error &e) {
        // The input stays in the dialog, so nothing typed is lost.
        globalf::WriteLog(QStringLiteral("Ausführen : [Fehler] Datensatz speichern"));
        globalf::ShowError(e.text());
        return;
    }
    // Reached only after a successful save, so the caller sees the dialog accepted only when the
    // table changed.
    accept();
}

void PersRecordForm::Cancel_ButtonClick()
{
    // Closes without touching the table or the club list.
    reject();
}

// Both dialog classes only fix the mode; all their behaviour is in PersRecordForm.
TPersNeu_Form::TPersNeu_Form(QWidget *parent) : PersRecordForm(Mode::Add, parent) {}

TPersEdit_Form::TPersEdit_Form(QWidget *parent) : PersRecordForm(Mode::Edit, parent) {}

} // namespace velm
