/*
 * Builds the modal about dialog: a logo painted at run time, the device title and purpose, three
 * caption and value rows for the version texts, the text from maker::Notice and an OK button that
 * accepts. The value labels start as "-" and are filled by FormActivate at each show the program
 * itself causes, right after the dialog is centred on the primary screen. The three about
 * functions supply the texts from the build and from the Qt and SQLite libraries loaded at run
 * time. F1 and the title bar's help button both open help topic 1000.
 */
#include "app/about_form.h"

#include "app/version.h"
#include "shared/globalf.h"
#include "shared/maker_links.h"
#include "shared/ui/accessible_value.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWhatsThis>
#include <QtGlobal>

#include <sqlite3.h>

namespace velm {

namespace about {

QString ProgramVersion()
{
    return velm::ProgramVersionText();
}

QString QtVersion()
{
    // qVersion reports the Qt library actually loaded, which can differ from the one the program
    // was built against.
    return QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
}

QString SqliteVersion()
{
    // Qt's SQLite driver and the data module share the one libsqlite3 of the process, so
    // the library's own answer is the version the tables are written with.
    return QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion());
}

} // namespace about

namespace {

// A 120 × 40 pixmap, filled transparent so the corners outside the 6 px rounding show the dialog's
// background, with the maker's name in upper case, bold italic 24 px white, centred on the dark
// blue field.
QPixmap drawLogo()
{
    QPixmap pixmap(120, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 0, 128));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0, 0, 120, 40), 6, 6);
    QFont font = p.font();
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, maker::Name().toUpper());
    return pixmap;
}

} // namespace

// The context help button puts the "?" in the title bar; pressing it sends EnterWhatsThisMode,
// which event() turns into the help page.
TAbout_Form::TAbout_Form(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::WindowContextHelpButtonHint)
{
    setObjectName(QStringLiteral("TAbout_Form"));
    setWindowTitle(QStringLiteral("Über..."));
    setModal(true);
    // The size is fixed, so the layout cannot grow and all rows and the wrapped notice must fit
    // into 343 × 288.
    setFixedSize(343, 288);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo_Image"));
    logo->setPixmap(drawLogo());
    logo->setAlignment(Qt::AlignCenter);
    logo->setAccessibleName(maker::Name());

    auto *device = new QLabel(QStringLiteral("VELM"), this);
    QFont big = device->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 2.2);
    device->setFont(big);
    device->setAlignment(Qt::AlignCenter);
    auto *purpose = new QLabel(QStringLiteral("Druckverlauf am Waffenabzugshahn"), this);
    purpose->setAlignment(Qt::AlignCenter);

    auto *versions = new QGridLayout;
    // Each row ties a caption to the address of a member pointer; the loop stores each new value
    // label through that address, so all three label members are set once the constructor ends, as
    // FormActivate needs.
    const struct {
        QString caption;
        QLabel **value;
        const char *name;
    } rows[] = {
        {QStringLiteral("Basisversion"), &PVersion_Label, "PVersion_Label"},
        {QStringLiteral("Info DLL"), &D1Version_Label, "D1Version_Label"},
        {QStringLiteral("DB DLL"), &D2Version_Label, "D2Version_Label"},
    };
    int row = 0;
    for (const auto &r : rows) {
        auto *caption = new QLabel(r.caption, this);
        auto *value = new QLabel(QStringLiteral("-"), this);
        value->setObjectName(QString::fromLatin1(r.name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        velm::SetValueCaption(value, r.caption);
        caption->setBuddy(value);
        *r.value = value;
        versions->addWidget(caption, row, 0);
        versions->addWidget(value, row, 1);
        ++row;
    }
    // Captions get at least 110 px, and the value column takes whatever width is left.
    versions->setColumnMinimumWidth(0, 110);
    versions->setColumnStretch(1, 1);
    versions->setContentsMargins(40, 0, 20, 0);

    auto *notice = new QLabel(maker::Notice(), this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);

    OK_Button = new QPushButton(QStringLiteral("&OK"), this);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    // As the default button, OK is pressed by Enter.
    OK_Button->setDefault(true);
    OK_Button->setStatusTip(QStringLiteral("Infodialog schliessen"));
    OK_Button->setToolTip(OK_Button->statusTip());
    connect(OK_Button, &QPushButton::clicked, this, &QDialog::accept);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(logo);
    layout->addWidget(device);
    layout->addWidget(purpose);
    layout->addSpacing(8);
    layout->addLayout(versions);
    layout->addStretch();
    layout->addWidget(notice);
    layout->addWidget(OK_Button, 0, Qt::AlignHCenter);
}

void TAbout_Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on un-minimising; only
    // shows caused by show() or exec() re-centre the dialog and refill it.
    if (event->spontaneous())
        return;
    // Centred on the screen at every showing, as the dialog keeps no position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormActivate();
}

bool TAbout_Form::event(QEvent *event)
{
    const bool f1 = event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1;
    if (f1 || event->type() == QEvent::EnterWhatsThisMode) {
        // Leaves the question-mark cursor mode at once, since the help page replaces what's-this
        // texts for single widgets.
        if (event->type() == QEvent::EnterWhatsThisMode)
            QWhatsThis::leaveWhatsThisMode();
        globalf::ShowHelpTopic(1000);
        // Returning true marks the event as handled, so QDialog does not process it as well.
        return true;
    }
    return QDialog::event(event);
}

void TAbout_Form::FormActivate()
{
    globalf::WriteLog(QStringLiteral("Initialisierung : [Start] Laden AF"));
    PVersion_Label->setText(about::ProgramVersion());
    D1Version_Label->setText(about::QtVersion());
    D2Version_Label->setText(about::SqliteVersion());
    globalf::WriteLog(QStringLiteral("Initialisierung : [Erfolg] Laden AF"));
}

} // namespace velm
