/*
 * Builds the start-up window: fixed in size, frameless and kept on top, centred on the primary
 * screen, with a painted background, a version line, a status line and a small notice line. The
 * constructor places each label at fixed coordinates and then calls FormCreate, which fills in the
 * version text; setStatus replaces the status line during start-up.
 */
#include "app/splash_form.h"

#include "app/version.h"
#include "shared/maker_links.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace velm {

TSplash_Form::TSplash_Form() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TSplash_Form"));
    setFixedSize(358, 263);
    VLabel1 = new QLabel(this);
    VLabel1->setObjectName(QStringLiteral("VLabel1"));
    VLabel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    VLabel1->setGeometry(150, 120, 196, 18);
    VLabel1->setStyleSheet(QStringLiteral("color: white;"));
    InfoLabel = new QLabel(QStringLiteral("Starte Programm..."), this);
    InfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    InfoLabel->setAlignment(Qt::AlignCenter);
    InfoLabel->setGeometry(0, 228, 358, 18);
    InfoLabel->setStyleSheet(QStringLiteral("color: white;"));
    auto *notice = new QLabel(maker::Notice(), this);
    notice->setAlignment(Qt::AlignCenter);
    notice->setGeometry(0, 245, 358, 16);
    notice->setStyleSheet(QStringLiteral("color: #c8d2e6; font-size: 9px;"));
    // Moving by the difference of the two centres puts the window's centre on the centre of the
    // screen's free area; without a primary screen the window keeps its default place.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    FormCreate();
}

void TSplash_Form::FormCreate()
{
    VLabel1->setText(QStringLiteral("Version ") + velm::ProgramVersionText());
}

void TSplash_Form::setStatus(const QString &text)
{
    InfoLabel->setText(text);
    // repaint() paints at once instead of waiting for the event loop, so a new status shows even
    // while start-up keeps the loop busy.
    repaint();
}

// The title and subtitle are painted between y 40 and 119, just above VLabel1 at y 120, over a
// gradient that runs from dark blue at the top to a lighter blue at the bottom.
void TSplash_Form::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(1, QColor(60, 90, 150));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont title = font();
    title.setPointSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(0, 40, width(), 60), Qt::AlignCenter, QStringLiteral("VELM"));
    QFont sub = font();
    sub.setPointSize(11);
    p.setFont(sub);
    p.drawText(QRect(0, 95, width(), 24), Qt::AlignCenter, QStringLiteral("Druckverlauf am Waffenabzugshahn"));
}

} // namespace velm
