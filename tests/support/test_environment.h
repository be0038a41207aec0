#pragma once

#include "shared/seams.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVector>
#include <functional>

namespace velmtest {

// A sandbox for one test case: its own program folder and settings files, message
// boxes answered from a script and recorded, and waits that only add up virtual time.
class TestEnvironment {
public:
    TestEnvironment();
    ~TestEnvironment();

    QString programDirectory() const;   // stands for the executable's folder
    QString configDirectory() const;    // stands for $XDG_CONFIG_HOME

    // Every box shown, in order.
    QVector<globalf::MessageRequest> messages;
    QStringList messageTexts() const;
    // Answers given to questions, in order; when the list runs out Yes / OK is given.
    QVector<globalf::MessageAnswer> scriptedAnswers;

    // Total milliseconds waited through globalf::Wait.
    qint64 waitedMilliseconds = 0;

    // Links handed to the system (none reaches a real browser); with linksFail set the
    // system "cannot open" them.
    QList<QUrl> openedLinks;
    bool linksFail = false;

private:
    QTemporaryDir m_dir;
};

} // namespace velmtest
