/*
 * Builds the widgets the exercise windows and setup dialogs share: the live force bar, the
 * traffic-light lamp pictures and the bottom panel, the summary labels under a results list, the
 * results list, and the setup dialog's note, radio groups and buttons. Each Make function creates
 * its widgets under the given parent and returns plain structs of pointers, so the caller places
 * the layouts and wires any further signals. Lamp pictures come from LampPixmaps in a fixed order
 * that LightLamp relies on, and the summary labels are filled through ShowSummary, which
 * MakeSummaryLabels also calls once to show the empty state.
 */
#include "exercises/exercise_widgets.h"

#include "exercises/zf_exercise.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QGridLayout>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

// ---- Bar ------------------------------------------------------------------------------------

TZFBar::TZFBar(QWidget *parent) : QWidget(parent)
{
    setFixedSize(100, 250);
    setAccessibleName(QStringLiteral("Kraftanzeige"));
}

void TZFBar::setScale(double barScale)
{
    m_scale = barScale;
    update();
}

int TZFBar::redTop() const
{
    // zf::BarTop may give a row above the bar or below it for large or negative levels; clipping
    // to 0 .. height() keeps both fill rectangles in paintEvent inside the widget.
    return qBound(0, zf::BarTop(height(), m_scale, m_level), height());
}

void TZFBar::setLevel(int level)
{
    // The same level again costs nothing; the top is computed with the old level before m_level
    // changes, so the two tops bound the changed band.
    if (level == m_level)
        return;
    // Only the band between the old and the new top changes.
    const int oldTop = redTop();
    m_level = level;
    const int newTop = redTop();
    // Example: a top moving from row 120 to 100 repaints rows 100 .. 120, 21 rows; the +1 covers
    // the row of the larger top, whose colour also changes.
    if (oldTop != newTop)
        update(0, qMin(oldTop, newTop), width(), qAbs(oldTop - newTop) + 1);
}

void TZFBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int top = redTop();
    // At top 0 the white rectangle is empty and the whole bar is red; at top == height() the red
    // rectangle is empty.
    p.fillRect(0, 0, width(), top, Qt::white);
    p.fillRect(0, top, width(), height() - top, Qt::red);
}

namespace exercises {

namespace {

QPixmap lampPixmap(const QColor &colour, bool lit)
{
    QPixmap pixmap(28, 28);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    // An unlit lamp is the same colour darkened, so the lamp keeps its hue when off.
    p.setBrush(lit ? colour : colour.darker(350));
    p.drawEllipse(QRectF(2, 2, 24, 24));
    return pixmap;
}

} // namespace

QVector<QPixmap> LampPixmaps()
{
    QVector<QPixmap> pictures;
    // Unlit pictures first, lit ones second: the lit picture of lamp i is at index 3 + i, which
    // LightLamp uses.
    for (bool lit : {false, true})
        for (const QColor &c : {QColor(Qt::red), QColor(Qt::yellow), QColor(Qt::green)})
            pictures << lampPixmap(c, lit);
    return pictures;
}

void LightLamp(std::initializer_list<QLabel *> lamps, const QVector<QPixmap> &pictures, int lamp)
{
    int i = 0;
    for (QLabel *l : lamps) {
        // A lamp outside 0 .. 2 (for example -1) lights none of the labels; value() yields an
        // empty pixmap when the vector has fewer than six pictures.
        l->setPixmap(pictures.value(i == lamp ? 3 + i : i));
        l->setAccessibleDescription(i == lamp ? QStringLiteral("an") : QStringLiteral("aus"));
        ++i;
    }
}

QFont LargeFont(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(19);
    return f;
}

LampPanel MakeLampPanel(QWidget *window)
{
    LampPanel panel;
    LampPanel *p = &panel;
    auto *frame = new QFrame(window);
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    // The panel takes the inactive highlight colour of the current palette, the same colour the
    // status text is drawn on in white.
    pal.setColor(QPalette::Window, pal.color(QPalette::Inactive, QPalette::Highlight));
    frame->setPalette(pal);
    p->panel = frame;
    p->red = new QLabel(frame);
    p->yellow = new QLabel(frame);
    p->green = new QLabel(frame);
    p->red->setAccessibleName(QStringLiteral("rote Lampe"));
    p->yellow->setAccessibleName(QStringLiteral("gelbe Lampe"));
    p->green->setAccessibleName(QStringLiteral("grüne Lampe"));
    p->status = new QLabel(frame);
    p->status->setFont(LargeFont(window->font()));
    p->status->setStyleSheet(QStringLiteral("color: white"));
    p->status->setAccessibleName(QStringLiteral("Status"));
    // A longer status text must not widen the window in the middle of a run.
    p->status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(frame);
    layout->addWidget(p->red);
    layout->addWidget(p->yellow);
    layout->addWidget(p->green);
    layout->addWidget(p->status, 1);
    // The button layout is last in the row, so the window's buttons sit right of the status text,
    // which takes the spare width through its stretch factor 1.
    p->buttons = new QHBoxLayout;
    layout->addLayout(p->buttons);
    return panel;
}

namespace {

const QString kCountCaption = QStringLiteral("Messungen");
const QString kDeviationCaption = QStringLiteral("Abweichung in %");
const QString kValidCaption = QStringLiteral("gültig / ungültig");

void showValue(QLabel *label, const QString &caption, const QString &value)
{
    label->setText(value);
    label->setAccessibleName(caption + QLatin1Char(' ') + value);
}

} // namespace

SummaryLabels MakeSummaryLabels(QWidget *parent)
{
    SummaryLabels s;
    auto *countCaption = new QLabel(kCountCaption, parent);
    s.count = new QLabel(parent);
    // The buddy lets a screen reader and a mnemonic reach the value label through its caption.
    countCaption->setBuddy(s.count);
    auto *deviationCaption = new QLabel(kDeviationCaption, parent);
    s.deviation = new QLabel(parent);
    deviationCaption->setBuddy(s.deviation);
    auto *validCaption = new QLabel(kValidCaption, parent);
    s.validInvalid = new QLabel(parent);
    // The valid/invalid pair exists in the grid but stays hidden; a caller that wants it must show
    // both labels.
    validCaption->hide();
    s.validInvalid->hide();
    s.layout = new QGridLayout;
    s.layout->addWidget(countCaption, 0, 0);
    s.layout->addWidget(s.count, 0, 1);
    s.layout->addWidget(deviationCaption, 1, 0);
    s.layout->addWidget(s.deviation, 1, 1);
    s.layout->addWidget(validCaption, 2, 0);
    s.layout->addWidget(s.validInvalid, 2, 1);
    // The empty third column takes the spare width, so captions and values stay packed at the
    // left.
    s.layout->setColumnStretch(2, 1);
    ShowSummary(s.count, s.deviation, s.validInvalid, {});
    return s;
}

void ShowSummary(QLabel *count, QLabel *deviation, QLabel *validInvalid, const QVector<zf::Attempt> &rows)
{
    // With no rows Summarise is not called at all and each label shows zero, "0 / 0" for the
    // hidden pair.
    if (rows.isEmpty()) {
        showValue(count, kCountCaption, QStringLiteral("0"));
        showValue(deviation, kDeviationCaption, QStringLiteral("0"));
        showValue(validInvalid, kValidCaption, QStringLiteral("0 / 0"));
        return;
    }
    const zf::Summary s = zf::Summarise(rows);
    showValue(count, kCountCaption, QString::number(s.rows));
    // One decimal in the default locale's number form, for example a mean deviation of 12.34 shows
    // as 12.3 with that locale's decimal separator.
    showValue(deviation, kDeviationCaption, QLocale().toString(s.meanDeviation, 'f', 1));
    showValue(validInvalid, kValidCaption, QStringLiteral("%1 / %2").arg(s.valid).arg(s.invalid));
}

QTreeWidget *MakeResultList(QWidget *parent, const QStringList &captions, const QVector<int> &widths,
                            const QVector<int> &leftAligned, int *listWidth)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSortingEnabled(false);
    list->setAccessibleName(QStringLiteral("Auswertung"));
    list->setHeaderLabels(captions);
    int total = 0;
    for (int i = 0; i < captions.size(); ++i) {
        list->headerItem()->setTextAlignment(i, leftAligned.contains(i) ? Qt::AlignLeft : Qt::AlignHCenter);
        // widths.value(i) is 0 for a column without a designed width, so that column takes the
        // header's size hint; a caption longer than the designed width widens its column.
        list->setColumnWidth(i, qMax(widths.value(i), list->header()->sectionSizeHint(i)));
        total += list->columnWidth(i);
    }
    // The total is taken from the widths actually set, so it includes any widening for long
    // captions.
    if (listWidth)
        *listWidth = total;
    return list;
}

QLabel *MakeSetupNote(QWidget *parent)
{
    auto *note = new QLabel(
        QStringLiteral("Wählen Sie die gewünschte Messung aus und klicken Sie auf \"OK\". Hinweise zur Durchführung der "
                       "Messung erhalten Sie durch Klicken auf \"Information\"."),
        parent);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    return note;
}

QGroupBox *MakeRadioGroup(QWidget *parent, const QString &title, const QString &hint, const QStringList &items,
                          QButtonGroup *&buttons, int checked)
{
    auto *box = new QGroupBox(title, parent);
    box->setStatusTip(hint);
    box->setToolTip(hint);
    auto *layout = new QVBoxLayout(box);
    buttons = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], box);
        buttons->addButton(radio, i);
        layout->addWidget(radio);
        // Only the button whose index equals checked is checked; an out-of-range checked leaves
        // the group with no choice, and the buttons output then gives no checked id.
        radio->setChecked(i == checked);
    }
    return box;
}

QGroupBox *MakeAttemptCountGroup(QWidget *parent, QButtonGroup *&buttons)
{
    return MakeRadioGroup(parent, QStringLiteral("A&nzahl"), QStringLiteral("Anzahl der durchzuführenden Messungen"),
                          {QStringLiteral("Einzelschuß"), QStringLiteral("5er Serie"), QStringLiteral("10er Serie"),
                           QStringLiteral("20er Serie")},
                          buttons, 2);
}

int AttemptsOfChoice(int id)
{
    static const int attempts[] = {1, 5, 10, 20};
    // Any id outside 0 .. 3, such as -1 when no button is checked, gives 0 attempts.
    return id >= 0 && id < 4 ? attempts[id] : 0;
}

SetupButtons MakeSetupButtons(QDialog *dialog)
{
    SetupButtons b;
    b.ok = new QPushButton(QStringLiteral("&OK"), dialog);
    b.ok->setDefault(true);
    b.ok->setStatusTip(QStringLiteral("Datensatz speichern"));
    b.cancel = new QPushButton(QStringLiteral("&Abbruch"), dialog);
    b.cancel->setStatusTip(QStringLiteral("Datensatz verwerfen"));
    b.info = new QPushButton(QStringLiteral("&Information"), dialog);
    b.layout = new QHBoxLayout;
    b.layout->addWidget(b.info);
    b.layout->addStretch();
    b.layout->addWidget(b.ok);
    b.layout->addWidget(b.cancel);
    // Only Cancel is connected here, to reject; OK is merely the default button and Information
    // has no connection in this function.
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return b;
}

} // namespace exercises
