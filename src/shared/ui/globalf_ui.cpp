#include "shared/ui/globalf_ui.h"

#include "shared/globalf.h"
#include "shared/registry.h"
#include "shared/settings.h"

#include <QAudioDevice>
#include <QGuiApplication>
#include <QHash>
#include <QMediaDevices>
#include <QScreen>
#include <QSoundEffect>
#include <QUrl>
#include <QWidget>
#include <memory>

// Resources of a static library must be registered by hand, outside any namespace.
static void initSoundResources()
{
    Q_INIT_RESOURCE(sounds);
}

namespace velm {


namespace globalf {

namespace {
const QString kFormData = QStringLiteral("FormData");
} // namespace

// ---- Window positions -----------------------------------------------------------------

void SaveFormPosition(const QWidget &window, const QString &leftName, const QString &topName)
{
    const QPoint topLeft = window.geometry().topLeft();
    registry::writeInt(registry::Key::Program, kFormData, leftName, topLeft.x());
    registry::writeInt(registry::Key::Program, kFormData, topName, topLeft.y());
}

void RestoreFormPosition(QWidget &window, const QString &leftName, const QString &topName, int defaultLeft, int defaultTop)
{
    const QPoint designed(defaultLeft, defaultTop);
    const QPoint stored(registry::readInt(registry::Key::Program, kFormData, leftName, defaultLeft),
                        registry::readInt(registry::Key::Program, kFormData, topName, defaultTop));
    // A window not sized by its code takes its layout's size when first shown.
    const bool sized = window.testAttribute(Qt::WA_Resized);
    const QSize size = sized ? window.size() : window.sizeHint().expandedTo(window.minimumSize());
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QPoint placed = VisiblePosition(stored, size, screens);
    if (placed != stored && stored != designed)
        WriteLog(QStringLiteral("Ausführen : Fensterposition %1/%2 = %3,%4 nicht sichtbar, verwendet: %5,%6")
                     .arg(leftName, topName)
                     .arg(stored.x())
                     .arg(stored.y())
                     .arg(placed.x())
                     .arg(placed.y()));
    // setGeometry places the client area (move() would place the frame) and counts as a
    // resize; the window keeps its own sizing as before.
    window.setGeometry(QRect(placed, window.size()));
    window.setAttribute(Qt::WA_Resized, sized);
}

// ---- Sounds -----------------------------------------------------------------------------

bool PlayWaveResource(const QString &name)
{
    if (!velm::settings().general().soundEnabled())
        return false;
    static const QHash<QString, QString> resources{
        {QStringLiteral("TREFFER"), QStringLiteral("qrc:/sounds/treffer.wav")},
        {QStringLiteral("FEHLER"), QStringLiteral("qrc:/sounds/fehler.wav")},
    };
    static const bool registered = (initSoundResources(), true);
    Q_UNUSED(registered);
    const auto it = resources.constFind(name.toUpper());
    if (it == resources.constEnd())
        return false;
    if (QMediaDevices::audioOutputs().isEmpty())
        return false;
    static QHash<QString, std::shared_ptr<QSoundEffect>> effects;
    // A new sound cuts off one still playing.
    for (const auto &effect : std::as_const(effects))
        effect->stop();
    auto &effect = effects[it.key()];
    if (!effect) {
        effect = std::make_shared<QSoundEffect>();
        effect->setSource(QUrl(it.value()));
    }
    effect->play();
    return true;
}

} // namespace globalf

} // namespace velm
