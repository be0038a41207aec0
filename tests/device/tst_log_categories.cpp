#include "device/sample_stream.h"
#include "shared/log_categories.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QtTest>

#include <cstdint>

using namespace velm;

namespace {

QStringList g_deviceLines;
QtMessageHandler g_previousHandler = nullptr;

void captureDeviceLines(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && qstrcmp(context.category, "velm.device") == 0)
        g_deviceLines << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// 0x20 cannot be a sample's high byte: the stream skips it and pairs 0x05 0x20 after it.
void feedStrayByte(device::SampleStream &stream)
{
    stream.start(0);
    const std::uint8_t bytes[] = {0x20, 0x05, 0x20};
    stream.feed(bytes, int(sizeof bytes), 1.0);
}

} // namespace

class LogCategoriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        g_deviceLines.clear();
        g_previousHandler = qInstallMessageHandler(captureDeviceLines);
    }

    void cleanup()
    {
        qInstallMessageHandler(g_previousHandler);
        QLoggingCategory::setFilterRules(QString());
    }

    // A station writes no diagnostics unless asked; warnings stay on.
    void quietUnlessAsked()
    {
        const std::pair<const QLoggingCategory &, const char *> categories[] = {
            {velm::lcDevice(), "velm.device"}, {velm::lcEngine(), "velm.engine"}, {velm::lcStorage(), "velm.storage"},
            {velm::lcClub(), "velm.club"},     {velm::lcBackup(), "velm.backup"},
        };
        for (const auto &[category, name] : categories) {
            QCOMPARE(category.categoryName(), name);
            QVERIFY2(!category.isDebugEnabled() && !category.isInfoEnabled(), name);
            QVERIFY2(category.isWarningEnabled(), name);
        }

        device::SampleStream stream;
        feedStrayByte(stream);
        QCOMPARE(stream.slips(), 1);
        QVERIFY2(g_deviceLines.isEmpty(), qPrintable(g_deviceLines.join(QLatin1Char('\n'))));
    }

    // The rule the README gives for a bug report shows the lost frame, once, with its byte.
    void lostFrameShownWithTheRule()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("velm.*=true"));
        device::SampleStream stream;
        feedStrayByte(stream);
        QCOMPARE(stream.slips(), 1);
        QCOMPARE(stream.samples(), 1LL);
        const QStringList lost = g_deviceLines.filter(QStringLiteral("frame lost"));
        QCOMPARE(lost.size(), 1);
        QVERIFY2(lost.first().contains(QLatin1String("0x20")), qPrintable(lost.first()));
    }
};

int main(int argc, char **argv)
{
    // The defaults are what is tested: rules a developer set for the session must not reach them.
    qunsetenv("QT_LOGGING_RULES");
    qunsetenv("QT_LOGGING_CONF");
    QCoreApplication app(argc, argv);
    LogCategoriesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_log_categories.moc"
