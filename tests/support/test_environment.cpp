#include "support/test_environment.h"

#include "shared/globalv.h"
#include "shared/open_link.h"

#include <QDir>
#include <QSettings>

namespace velmtest {

TestEnvironment::TestEnvironment()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("program"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDirectory());
    globalf::SetProgramDirectory(programDirectory());
    globalv::resetToDefaults();
    globalf::SetMessageAnswerer([this](const globalf::MessageRequest &request) {
        messages.push_back(request);
        if (!scriptedAnswers.isEmpty())
            return scriptedAnswers.takeFirst();
        switch (request.buttons) {
        case globalf::MessageButtons::YesNo: return globalf::MessageAnswer::Yes;
        default: return globalf::MessageAnswer::Ok;
        }
    });
    globalf::SetWaitFunction([this](int ms) { waitedMilliseconds += ms; });
    globalf::SetLinkOpener([this](const QUrl &url, const std::function<void()> &failed) {
        openedLinks.append(url);
        if (linksFail)
            failed();
    });
}

TestEnvironment::~TestEnvironment()
{
    globalf::SetMessageAnswerer({});
    globalf::SetWaitFunction({});
    globalf::SetModalRunner({});
    globalf::SetLinkOpener({});
    globalf::SetProgramDirectory(QString());
    globalf::RegisterMainWindow(nullptr);
    globalf::SetUnattendedClose(false);
    globalv::resetToDefaults();
}

QString TestEnvironment::programDirectory() const
{
    return m_dir.filePath(QStringLiteral("program"));
}

QString TestEnvironment::configDirectory() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QStringList TestEnvironment::messageTexts() const
{
    QStringList texts;
    for (const auto &m : messages)
        texts << m.text;
    return texts;
}

} // namespace velmtest
