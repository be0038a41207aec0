/*
 * Builds two mostly read-only tabs: "Schußsensor" and "Information". "Schußsensor" shows the
 * sensitivity and registered shots above a Kalibrieren button with a menu. "Information" shows the
 * maker's name, homepage and support mail address. The shot sensor tab starts disabled, and its
 * showSettings fills only the sensitivity from the sensor settings. On the information tab, both
 * links go through slots that first log the action and then open the target with
 * globalf::OpenLink.
 */
#include "calibration/config_tabs.h"

#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/maker_links.h"
#include "shared/settings.h"
#include "shared/slot_guard.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/open_link.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velm {

// ---- "Schußsensor" ----------------------------------------------------------------------------

ConfigShotSensorTab::ConfigShotSensorTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Schusssensor_TabSheet"));
    auto *sensGroup = new QGroupBox(QStringLiteral("Empfindlichkeit"), this);
    SensAnz_Label = new QLabel(QStringLiteral("0"), sensGroup);
    SensAnz_Label->setObjectName(QStringLiteral("SensAnz_Label"));
    velm::SetValueCaption(SensAnz_Label, QStringLiteral("Empfindlichkeit"));
    auto *spin = new QSpinBox(sensGroup);
    spin->setObjectName(QStringLiteral("SS_SpinButton"));
    spin->setButtonSymbols(QSpinBox::UpDownArrows);
    spin->setToolTip(QStringLiteral("Empfindlichkeit erhöhen / absenken"));
    spin->setAccessibleName(QStringLiteral("Empfindlichkeit erhöhen / absenken"));
    auto *sensLayout = new QHBoxLayout(sensGroup);
    sensLayout->addWidget(SensAnz_Label);
    sensLayout->addWidget(spin);
    auto *shotGroup = new QGroupBox(QStringLiteral("Registrierte Schüsse"), this);
    RSAnz_Label = new QLabel(QStringLiteral("0"), shotGroup);
    RSAnz_Label->setObjectName(QStringLiteral("RSAnz_Label"));
    velm::SetValueCaption(RSAnz_Label, QStringLiteral("Registrierte Schüsse"));
    auto *shotLayout = new QHBoxLayout(shotGroup);
    shotLayout->addWidget(RSAnz_Label);
    auto *calibrate = new QPushButton(QStringLiteral("Kali&brieren"), this);
    calibrate->setObjectName(QStringLiteral("KAL_SS_Button"));
    // The menu is parented to the button, so it is deleted with it. setMenu makes a press on the
    // button open the menu.
    auto *menu = new QMenu(calibrate);
    QMenu *sensitivity = menu->addMenu(QStringLiteral("&Empfindlichkeit"));
    sensitivity->addAction(QStringLiteral("&Speichern"));
    sensitivity->addAction(QStringLiteral("&Reset"));
    QMenu *test = menu->addMenu(QStringLiteral("&Test"));
    test->addAction(QStringLiteral("&Starten"));
    test->addAction(QStringLiteral("&Beenden"));
    menu->addAction(QStringLiteral("&Information"));
    calibrate->setMenu(menu);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sensGroup);
    layout->addWidget(shotGroup);
    layout->addWidget(calibrate, 0, Qt::AlignRight);
    layout->addStretch();
    // Disabling the tab also disables every child, so neither the spin box nor the Kalibrieren
    // menu responds while it stays disabled.
    setEnabled(false);
}

void ConfigShotSensorTab::showSettings()
{
    // The stored sensitivity is shown as a plain decimal number, replacing the "0" the label
    // starts with.
    SensAnz_Label->setText(QString::number(velm::settings().sensor().sensitivity()));
}

// ---- "Information" ----------------------------------------------------------------------------

ConfigInformationTab::ConfigInformationTab(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Information_TabSheet"));
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Logo_Image"));
    QFont logoFont = logo->font();
    logoFont.setBold(true);
    logoFont.setItalic(true);
    // The logo font is scaled from the label's default size; for example, a 9 point default
    // becomes 22.5 points.
    logoFont.setPointSizeF(logoFont.pointSizeF() * 2.5);
    logo->setFont(logoFont);
    logo->setText(maker::Name().toUpper());
    // The visible text is in capitals, while the accessible name keeps the maker's name in its
    // normal case.
    logo->setAccessibleName(maker::Name());
    auto *visit = new QLabel(QStringLiteral("Besuchen Sie uns im Internet"), this);
    const QString web = maker::Homepage().toString();
    // The label treats this text as rich text, so the address is HTML-escaped both in the href and
    // in the visible text. Otherwise a "&" in it would begin an entity.
    Info_WWWLabel = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(web.toHtmlEscaped(), web.toHtmlEscaped()), this);
    Info_WWWLabel->setObjectName(QStringLiteral("Info_WWWLabel"));
    // These flags let mouse and keyboard activate the link. Because external links are not opened
    // by the label itself, activation only emits linkActivated, which the connect below handles.
    Info_WWWLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Info_WWWLabel->setToolTip(QStringLiteral("Verbindung zu unserer Internetseite"));
    Info_WWWLabel->setAccessibleName(web);
    connect(Info_WWWLabel, &QLabel::linkActivated, this, globalf::guarded(this, &ConfigInformationTab::Info_WWWLabelClick));
    auto *problems = new QLabel(QStringLiteral("Bei Problemen oder Fragen zum Programm wenden Sie sich an"), this);
    const QString mail = maker::SupportMailAddress();
    // QString::arg replaces every %1, so the single argument fills both the mailto target and the
    // shown address.
    Info_ProblemMailLabel = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail.toHtmlEscaped()), this);
    Info_ProblemMailLabel->setObjectName(QStringLiteral("Info_ProblemMailLabel"));
    Info_ProblemMailLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Info_ProblemMailLabel->setToolTip(QStringLiteral("Bei Fragen oder Problemen klicken Sie hier !"));
    Info_ProblemMailLabel->setAccessibleName(mail);
    connect(Info_ProblemMailLabel, &QLabel::linkActivated, this,
            globalf::guarded(this, &ConfigInformationTab::Info_ProblemMailLabelClick));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(logo, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(visit, 0, Qt::AlignHCenter);
    layout->addWidget(Info_WWWLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(problems, 0, Qt::AlignHCenter);
    layout->addWidget(Info_ProblemMailLabel, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void ConfigInformationTab::Info_WWWLabelClick()
{
    // The link text that linkActivated passes in is ignored. The homepage is taken from
    // maker::Homepage again, and the action is logged before the link is opened.
    globalf::WriteLog(QStringLiteral("Ausführen : Verbinden mit Webseite"));
    globalf::OpenLink(maker::Homepage());
}

void ConfigInformationTab::Info_ProblemMailLabelClick()
{
    globalf::WriteLog(QStringLiteral("Ausführen : Senden E-Mail"));
    // The mailto link is rebuilt from the support address through maker::MailTo rather than taken
    // from the label.
    globalf::OpenLink(maker::MailTo(maker::SupportMailAddress()));
}

} // namespace velm
