#pragma once

#include "shared/seams.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>
#include <functional>

class QProcess;

namespace velmtest {

// A sandbox for one test case: its own program folder and settings files, message
// boxes answered from a script and recorded, and waits that only add up virtual time.
//
// An error or warning box the test did not declare with expectError() fails the test when
// the environment ends, so no test passes while the program told the user something went wrong.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString programDirectory() const; // stands for the executable's folder
    QString configDirectory() const;  // stands for $XDG_CONFIG_HOME

    // Error and warning boxes whose text contains `text` are expected (any number of them).
    void expectError(const QString &text);

    // Every box shown, in order.
    QVector<velm::globalf::MessageRequest> messages;
    QStringList messageTexts() const;
    // Answers given to questions, in order; when the list runs out Yes / OK is given.
    QVector<velm::globalf::MessageAnswer> scriptedAnswers;

    // Total milliseconds waited through velm::globalf::Wait.
    qint64 waitedMilliseconds = 0;

    // Links handed to the system (none reaches a real browser); with linksFail set the
    // system "cannot open" them.
    QList<QUrl> openedLinks;
    bool linksFail = false;

private:
    QStringList unexpectedErrors() const;

    QTemporaryDir m_dir;
    QStringList m_expectedErrors;
};

// How a program of the station's folder ended: its exit status (-1 when it crashed or did not
// end in time) and what it wrote.
struct ProgramRun {
    int status = -1;
    QString out;
    QString err;
};

// Waits for a started program (killing it when it does not end in time) and takes what it wrote.
ProgramRun WaitForProgram(QProcess &process, int timeoutMs);

// Runs a program copied into the environment's program folder (velm-cli) as a user of that
// station would: the environment's settings, the given user data folder, the C.UTF-8 locale.
ProgramRun RunStationProgram(const TestEnvironment &env, const QString &program, const QString &userDataDirectory,
                             const QStringList &arguments, int timeoutMs = 60000);

// The action log's bytes as the program wrote them (its line ends and local 8-bit text);
// empty when there is no log file.
QByteArray logText();

} // namespace velmtest
