/*
 * Keeps a dialog's place in two stored values named by its code plus X and Y, with the designed
 * position as the fallback, and wraps each non-spontaneous showing with FormActivate and each
 * non-spontaneous hiding with savePosition and then FormClose.
 */
#include "shared/ui/positioned_dialog.h"

#include "shared/globalf.h"
#include "shared/ui/globalf_ui.h"

#include <QShowEvent>

namespace velm {

PositionedDialog::PositionedDialog(const QString &positionCode, QPoint designedPosition, QWidget *parent)
    : QDialog(parent), m_positionCode(positionCode), m_designedPosition(designedPosition)
{
}

void PositionedDialog::restorePosition()
{
    globalf::RestoreFormPosition(*this, m_positionCode + QLatin1Char('X'), m_positionCode + QLatin1Char('Y'),
                                 m_designedPosition.x(), m_designedPosition.y());
}

void PositionedDialog::savePosition() const
{
    globalf::SaveFormPosition(*this, m_positionCode + QLatin1Char('X'), m_positionCode + QLatin1Char('Y'));
}

void PositionedDialog::showEvent(QShowEvent *event)
{
    // The base class runs first, so FormActivate sees a dialog that is already shown.
    QDialog::showEvent(event);
    // A spontaneous show is the window system's (a box opened from here has closed).
    if (!event->spontaneous())
        FormActivate();
}

void PositionedDialog::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous()) {
        // The place is stored before FormClose runs.
        savePosition();
        FormClose();
    }
    QDialog::hideEvent(event);
}

} // namespace velm
