#pragma once

#include <QFont>
#include <QPixmap>
#include <QVector>
#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QWidget;

// The pieces the exercise windows share on screen: the lamps, the large value font and the
// bottom bar that carries lamps, status text and buttons.
namespace exercises {

// Six 28 x 28 pictures: unlit red, yellow, green, then lit red, yellow, green.
QVector<QPixmap> LampPixmaps();
// Every lamp unlit, then lamp (0 red, 1 yellow, 2 green) lit.
void LightLamp(std::initializer_list<QLabel *> lamps, const QVector<QPixmap> &pictures, int lamp);
// The 19-pixel font of values and status text.
QFont LargeFont(const QFont &base);

struct LampPanel {
    QWidget *panel = nullptr; // inactive-caption colour
    QLabel *red = nullptr;
    QLabel *yellow = nullptr;
    QLabel *green = nullptr;
    QLabel *status = nullptr; // white, large
    QHBoxLayout *buttons = nullptr; // the window adds its buttons here
};
LampPanel MakeLampPanel(QWidget *window);

} // namespace exercises
