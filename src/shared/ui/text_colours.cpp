#include "shared/ui/text_colours.h"

#include "shared/readable_colour.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace velm {

namespace {

const char *const kWishedProperty = "velmWishedTextColour";

void apply(QWidget &widget)
{
    const QColor wished = widget.property(kWishedProperty).value<QColor>();
    QPalette palette = widget.palette();
    bool changed = false;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QColor readable = ReadableOn(wished, palette.color(group, widget.backgroundRole()));
        for (QPalette::ColorRole role : {widget.foregroundRole(), QPalette::WindowText, QPalette::Text}) {
            if (palette.color(group, role) != readable) {
                palette.setColor(group, role, readable);
                changed = true;
            }
        }
    }
    // Setting the same colours again would only send the change round once more.
    if (changed)
        widget.setPalette(palette);
}

// A background that changes (the theme, or a strip's colour set after the text's) sends a
// palette change to the widget; the colour is worked out again from the new background.
class Keeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange && !m_applying) {
            m_applying = true;
            apply(*static_cast<QWidget *>(watched));
            m_applying = false;
        }
        return false;
    }

private:
    bool m_applying = false;
};

} // namespace

void SetReadableTextColour(QWidget *widget, const QColor &wished)
{
    const bool known = widget->property(kWishedProperty).isValid();
    widget->setProperty(kWishedProperty, wished);
    if (!known)
        widget->installEventFilter(new Keeper(widget));
    apply(*widget);
}

} // namespace velm
