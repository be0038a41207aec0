#include "shared/ui/accessible_value.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QTextDocument>

namespace velm {

namespace {

const char *const kCaptionProperty = "velmValueCaption";

// Read at every request, so the name follows the label's text without being set anew;
// QLabel itself announces each new text to the accessibility tree.
class CaptionedValue : public QAccessibleWidget {
public:
    explicit CaptionedValue(QLabel *label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name)
            return QAccessibleWidget::text(t);
        const auto *label = static_cast<const QLabel *>(widget());
        const QString caption = label->property(kCaptionProperty).toString();
        const QString value = plainText(*label).trimmed();
        return value.isEmpty() ? caption : caption + QStringLiteral(": ") + value;
    }

private:
    static QString plainText(const QLabel &label)
    {
        const QString text = label.text();
        if (label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
            QTextDocument document;
            document.setHtml(text);
            return document.toPlainText();
        }
        return text;
    }
};

QAccessibleInterface *captionedValueFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QLabel") || !object->property(kCaptionProperty).isValid())
        return nullptr;
    return new CaptionedValue(static_cast<QLabel *>(object));
}

} // namespace

void SetValueCaption(QLabel *valueLabel, const QString &caption)
{
    static const bool installed = (QAccessible::installFactory(captionedValueFactory), true);
    Q_UNUSED(installed);
    valueLabel->setProperty(kCaptionProperty, caption);
    // An accessible name of its own would hide the value again.
    valueLabel->setAccessibleName(QString());
    // Setting the label's first text may already have made (and cached) the plain interface.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(valueLabel);
    if (existing && !dynamic_cast<CaptionedValue *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

} // namespace velm
