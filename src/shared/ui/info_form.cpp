/*
 * Shows a single, never-deleted tool window with an icon and a wrapped message, centred on the
 * primary screen. showText paints at once and runs pending events without user input. This lets
 * the notice appear while the caller goes on with blocking work. Each shown text is then emitted
 * for listeners.
 */
#include "shared/ui/info_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QStyle>

namespace velm {

TInfo_Form &TInfo_Form::instance()
{
    static TInfo_Form *form = new TInfo_Form; // lives as long as the application
    return *form;
}

TInfo_Form::TInfo_Form()
    : QWidget(nullptr, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TInfo_Form"));
    setWindowTitle(QStringLiteral("VELM Basisversion"));
    setFixedSize(351, 43);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    auto *picture = new QLabel(this);
    picture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(28, 28));
    layout->addWidget(picture);
    Infotext = new QLabel(QStringLiteral("Infotext"), this);
    Infotext->setObjectName(QStringLiteral("Infotext"));
    Infotext->setAlignment(Qt::AlignCenter);
    Infotext->setFixedWidth(289);
    Infotext->setWordWrap(true);
    layout->addWidget(Infotext);
}

void TInfo_Form::showText(const QString &text)
{
    Infotext->setText(text);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    // repaint draws synchronously; processEvents without user input lets the window map without
    // accepting clicks or keys.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    Q_EMIT textShown(text);
}

QString TInfo_Form::text() const
{
    return Infotext->text();
}

} // namespace velm
