/*
 * Helpers shared by the settings tabs build two-column grids of bold, coloured value labels with
 * captions, and split hints written as "tooltip|status tip". HintTracker stores each widget's hint
 * as a dynamic property on that widget and, as its event filter, copies the hint into its one
 * label when the mouse enters or moves over it. Nothing clears the label when the mouse leaves, so
 * the last hint stays until another widget replaces it.
 */
#include "calibration/config_tabs.h"
#include "shared/ui/accessible_value.h"
#include "shared/ui/text_colours.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>

namespace velm {

// ---- Helpers every tab uses ---------------------------------------------------------------------

namespace configwidgets {

namespace {

// The object name comes from the Latin-1 row name, so tabs can find the label by it; the font is a
// bold copy of the label's own font.
QLabel *valueLabel(QWidget *parent, const char *name, const QString &text, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    SetReadableTextColour(label, color);
    return label;
}

void addRow(QGridLayout *grid, int row, const QString &caption, QLabel *value)
{
    // The caption is created in the value's parent widget; as buddy, its mnemonic moves focus to
    // the value.
    auto *label = new QLabel(caption, value->parentWidget());
    label->setBuddy(value);
    velm::SetValueCaption(value, caption);
    grid->addWidget(label, row, 0);
    grid->addWidget(value, row, 1);
}

} // namespace

QVector<QLabel *> addValueRows(QWidget *parent, QGridLayout *grid, const QColor &color, const QString &initial,
                               std::initializer_list<std::pair<const char *, QString>> rows)
{
    QVector<QLabel *> labels;
    // Rows go to grid rows 0, 1, 2 … in list order, because the row index is the number of labels
    // already added.
    for (const auto &[name, caption] : rows) {
        QLabel *value = valueLabel(parent, name, initial, color);
        addRow(grid, static_cast<int>(labels.size()), caption, value);
        labels << value;
    }
    // Column 1 takes all spare width, so the captions keep their natural width.
    grid->setColumnStretch(1, 1);
    return labels;
}

void applyHint(QWidget *widget, const QString &hint)
{
    // bar > 0: a hint that starts with '|' sets no tooltip. "Abc|Def" gives tooltip "Abc" and
    // status "Def"; a hint without a bar becomes the whole status tip and leaves the tooltip as it
    // was.
    const int bar = hint.indexOf(QLatin1Char('|'));
    if (bar > 0)
        widget->setToolTip(hint.left(bar));
    widget->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

} // namespace configwidgets

namespace {
constexpr char kHint[] = "velmHint";
}

HintTracker::HintTracker(QLabel *label, QObject *parent) : QObject(parent), m_label(label) {}

void HintTracker::track(QWidget *widget, const QString &hint)
{
    widget->setProperty(kHint, hint);
    // Without mouse tracking, MouseMove only arrives while a button is held.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

bool HintTracker::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter) {
        const QString text = watched->property(kHint).toString();
        // Comparing first skips a setText on every pixel of movement; the event still goes on to
        // the widget.
        if (m_label->text() != text)
            m_label->setText(text);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velm
