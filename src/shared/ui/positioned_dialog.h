#pragma once

#include <QDialog>
#include <QPoint>

namespace velm {

// A dialog that keeps its place between runs in two "FormData" values named by its code
// ("PF" gives "PFX" and "PFY"): restored by its creation handler, stored whenever it closes.
// Its per-showing set-up, FormActivate, runs once each time it is shown, and not again when
// a box opened from it closes; its close handler, FormClose, each time it is hidden, after
// the position has been stored.
class PositionedDialog : public QDialog {
    Q_OBJECT
public:
    const QString &positionCode() const { return m_positionCode; }
    virtual void FormActivate() {}
    virtual void FormClose() {}

protected:
    PositionedDialog(const QString &positionCode, QPoint designedPosition, QWidget *parent);

    // For the end of the creation handler, once the layout has given the window its size.
    void restorePosition();
    void savePosition() const;

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_positionCode;
    QPoint m_designedPosition;
};

} // namespace velm
