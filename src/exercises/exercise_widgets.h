#pragma once

#include <QFont>
#include <QPixmap>
#include <QVector>
#include <QWidget>
#include <initializer_list>

namespace zf {
struct Attempt;
}

class QGridLayout;
class QHBoxLayout;
class QLabel;

// The live force bar of the exercises: red from the bottom up to the current level, white
// above. It keeps the level, so a repaint redraws the current bar.
class TZFBar : public QWidget {
    Q_OBJECT
public:
    explicit TZFBar(QWidget *parent = nullptr);
    // Scale in pixels per sensor unit, taken from the bar height at series start.
    void setScale(double barScale);
    void setLevel(int level);
    int level() const { return m_level; }
    double scale() const { return m_scale; }
    // The row where the red area begins (h(level)), clipped to the bar.
    int redTop() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_level = 0;
    double m_scale = 0.0;
};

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

// The summary under a results list: "Messungen" with AnzMess_Label, "Abweichung in %" with
// Diff_Label, and the hidden pair "gültig / ungültig" with AnzTF_Label.
struct SummaryLabels {
    QGridLayout *layout = nullptr;
    QLabel *count = nullptr;
    QLabel *deviation = nullptr;
    QLabel *validInvalid = nullptr;
};
SummaryLabels MakeSummaryLabels(QWidget *parent);
// Shows the summary of the rows (all "0" for none); each label also speaks its caption and
// value to a screen reader.
void ShowSummary(QLabel *count, QLabel *deviation, QLabel *validInvalid, const QVector<zf::Attempt> &rows);

} // namespace exercises
