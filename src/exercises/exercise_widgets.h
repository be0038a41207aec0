#pragma once

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <initializer_list>

namespace zf {
struct Attempt;
}

class QButtonGroup;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QTreeWidget;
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

// A results list in report style without sorting: the designed column widths, or wider where
// this font needs it for the whole caption; the columns in leftAligned are left-aligned, the
// others centred. Returns the list; its total column width in listWidth when asked.
QTreeWidget *MakeResultList(QWidget *parent, const QStringList &captions, const QVector<int> &widths,
                            const QVector<int> &leftAligned, int *listWidth = nullptr);

// ---- Setup dialogs ------------------------------------------------------------------------
// The centred note at the top of a setup dialog.
QLabel *MakeSetupNote(QWidget *parent);
// A titled group of radio buttons with the ids 0, 1, ...; checked is preselected.
QGroupBox *MakeRadioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                          QButtonGroup *&buttons, int checked);
// "A&nzahl": "Einzelschuß", "5er Serie", "10er Serie" (preselected), "20er Serie".
QGroupBox *MakeAttemptCountGroup(QWidget *parent, QButtonGroup *&buttons);
// The attempts of a radio id of that group: 1, 5, 10, 20; 0 for no choice.
int AttemptsOfChoice(int id);

struct SetupButtons {
    QPushButton *ok = nullptr;     // "&OK", default
    QPushButton *cancel = nullptr; // "&Abbruch", rejects the dialog
    QPushButton *info = nullptr;   // "&Information"
    QHBoxLayout *layout = nullptr;
};
SetupButtons MakeSetupButtons(QDialog *dialog);

} // namespace exercises
