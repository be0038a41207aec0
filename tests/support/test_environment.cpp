/*
 * Builds a per-test sandbox: a temporary folder holding "program" and "config" subfolders, with
 * the program's global hooks pointed at recording lambdas for message boxes, waits and link
 * opening. The constructor installs these hooks and the destructor clears every one of them, so
 * only one environment should be alive at a time. When the environment ends, any error or warning
 * box not matched by expectError fails the current test. RunStationProgram and WaitForProgram
 * start a program from the sandbox folder and collect its exit status and output.
 */
#include "support/test_environment.h"

#include "shared/globalf.h"
#include "shared/globalv.h"
#include "shared/ui/keyboard_navigation.h"
#include "shared/ui/open_link.h"
#include "shared/ui/user_doors.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>
#include <algorithm>

using namespace velm;

namespace velmtest {

TestEnvironment::TestEnvironment()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("program"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    // Points native user-scope QSettings at the sandbox config folder, so settings written during
    // the test land in the temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configDirectory());
    globalf::SetProgramDirectory(programDirectory());
    globalv::resetToDefaults();
    globalf::ResetLogFailure();
    // The windows the program installs at start: the info window shows notices, and a box not
    // answered by the script below would be a real one.
    globalf::InstallWindowDoors();
    InstallKeyboardNavigation();
    // Every box is recorded first; scripted answers are consumed front to back before the defaults
    // apply.
    globalf::SetMessageAnswerer([this](const globalf::MessageRequest &request) {
        messages.push_back(request);
        if (!scriptedAnswers.isEmpty())
            return scriptedAnswers.takeFirst();
        switch (request.buttons) {
        case globalf::MessageButtons::YesNo: return globalf::MessageAnswer::Yes;
        default: return globalf::MessageAnswer::Ok;
        }
    });
    // Waits return immediately and only add to the virtual total, e.g. Wait(250) twice gives 500.
    globalf::SetWaitFunction([this](int ms) { waitedMilliseconds += ms; });
    globalf::SetLinkOpener([this](const QUrl &url, const std::function<void()> &failed) {
        openedLinks.append(url);
        if (linksFail)
            failed();
    });
}

TestEnvironment::~TestEnvironment()
{
    const QStringList unexpected = unexpectedErrors();
    // Fails only inside a running test function that has not already failed, so an earlier failure
    // is not buried under a second one.
    if (!unexpected.isEmpty() && QTest::currentTestFunction() && !QTest::currentTestFailed()) {
        const QString text = QStringLiteral("error box(es) the test did not expect (declare them with expectError): ")
                             + unexpected.join(QStringLiteral(" | "));
        QTest::qFail(qPrintable(text), __FILE__, __LINE__);
    }
    // The hooks capture this, so they are cleared before the object dies; otherwise a later call
    // would reach a destroyed environment.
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

void TestEnvironment::expectError(const QString &text)
{
    m_expectedErrors << text;
}

QStringList TestEnvironment::unexpectedErrors() const
{
    QStringList unexpected;
    for (const auto &m : messages) {
        if (m.kind != globalf::MessageKind::Error && m.kind != globalf::MessageKind::Warning)
            continue;
        // Matching is by substring: expectError("not found") covers a box reading "File not
        // found".
        const bool declared = std::any_of(m_expectedErrors.cbegin(), m_expectedErrors.cend(),
                                          [&](const QString &e) { return m.text.contains(e); });
        if (!declared)
            unexpected << QString(m.text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).trimmed();
    }
    return unexpected;
}

QStringList TestEnvironment::messageTexts() const
{
    QStringList texts;
    for (const auto &m : messages)
        texts << m.text;
    return texts;
}

ProgramRun RunStationProgram(const TestEnvironment &env, const QString &program, const QString &userDataDirectory,
                             const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child reads the same config folder that QSettings was pointed at in the constructor.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configDirectory());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), userDataDirectory);
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(QDir(env.programDirectory()).filePath(program), arguments);
    return WaitForProgram(process, timeoutMs);
}

ProgramRun WaitForProgram(QProcess &process, int timeoutMs)
{
    ProgramRun run;
    // On timeout the process is killed and reaped, and the returned run keeps status -1 with empty
    // output.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives -1 instead of an exit code.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QByteArray logText()
{
    QFile file(globalf::LogFilePath());
    // A missing or unreadable log yields an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace velmtest
