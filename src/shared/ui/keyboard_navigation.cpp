#include "shared/ui/keyboard_navigation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QTabWidget>

namespace velm {

namespace {

// The tab control a tab switch from this widget means: the nearest one around it, or the
// only one of its window (the buttons below a window's tabs, say).
QTabWidget *tabsFor(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            return tabs;
        if (w->isWindow())
            break;
    }
    QList<QTabWidget *> visible;
    for (QTabWidget *tabs : widget->window()->findChildren<QTabWidget *>())
        if (tabs->isVisibleTo(widget->window()))
            visible << tabs;
    return visible.size() == 1 ? visible.first() : nullptr;
}

// -1 backwards, +1 forwards, 0 no tab switch.
int tabStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return 0;
    switch (key.key()) {
    case Qt::Key_Tab: return (modifiers & Qt::ShiftModifier) ? -1 : 1;
    case Qt::Key_Backtab: return -1;
    case Qt::Key_PageDown: return modifiers == Qt::ControlModifier ? 1 : 0;
    case Qt::Key_PageUp: return modifiers == Qt::ControlModifier ? -1 : 0;
    default: return 0;
    }
}

bool switchTab(QTabWidget &tabs, int step)
{
    const int count = tabs.count();
    for (int i = 1; i < count; ++i) {
        const int index = ((tabs.currentIndex() + step * i) % count + count) % count;
        if (tabs.isTabEnabled(index) && tabs.isTabVisible(index)) {
            const bool focusInside = tabs.isAncestorOf(QApplication::focusWidget());
            tabs.setCurrentIndex(index);
            // Focus on the hidden page would leave the keys with nobody.
            if (focusInside && !tabs.currentWidget()->isAncestorOf(QApplication::focusWidget()))
                tabs.currentWidget()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return false;
}

class Navigation : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *view = qobject_cast<QAbstractItemView *>(watched))
                view->setTabKeyNavigation(false);
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return false;
        // Key events reach the window object first and then the focus widget; only the
        // widgets count, and the first of them decides.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        const int step = tabStep(*static_cast<QKeyEvent *>(event));
        if (step == 0)
            return false;
        QTabWidget *tabs = tabsFor(widget);
        if (!tabs || tabs->count() < 2)
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claims the keys, so that no shortcut of the window takes them first.
            event->accept();
            return true;
        }
        switchTab(*tabs, step);
        return true;
    }
};

} // namespace

void InstallKeyboardNavigation()
{
    // Tools and tests without widgets run on a QCoreApplication: nothing to navigate there.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const QString name = QStringLiteral("velmKeyboardNavigation");
    if (!app || app->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *navigation = new Navigation(app);
    navigation->setObjectName(name);
    app->installEventFilter(navigation);
}

} // namespace velm
