// Where a station's files go: beside the program on a station, in the user's data folder
// for an installed program or a program folder that cannot be written.

#include "shared/globalf.h"
#include "shared/seams.h"
#include "shared/station_files.h"
#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using namespace velm;

class StationFilesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<velmtest::TestEnvironment> m_env;
    QTemporaryDir m_root;
    QByteArray m_oldDataHome;

    QString path(const QString &relative) const { return m_root.filePath(relative); }
    void makeInstalledLayout(const QString &prefix)
    {
        QDir().mkpath(path(prefix + QStringLiteral("/bin")));
        QDir().mkpath(path(prefix + QStringLiteral("/share/velm/HtmlHelp")));
    }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<velmtest::TestEnvironment>();
        m_oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data-home")).toLocal8Bit());
    }
    void cleanup()
    {
        m_env.reset();
        qputenv("XDG_DATA_HOME", m_oldDataHome);
    }

    // Started without HOME (a service, "env -i"), the program takes the account's home from its
    // passwd entry for the whole process, so its settings never land in "/.config".
    void missingHomeIsTheAccountsHome_data()
    {
        QTest::addColumn<bool>("unset");
        QTest::newRow("unset") << true;
        QTest::newRow("empty") << false;
    }
    void missingHomeIsTheAccountsHome()
    {
        QFETCH(bool, unset);
        const QByteArray oldHome = qgetenv("HOME");
        const auto restore = qScopeGuard([&] { qputenv("HOME", oldHome); });
        const struct passwd *entry = ::getpwuid(::getuid());
        QVERIFY(entry && entry->pw_dir);
        const QString accountHome = QFile::decodeName(entry->pw_dir);
        if (unset)
            qunsetenv("HOME");
        else
            qputenv("HOME", QByteArray());
        QCOMPARE(globalf::EnsureUserHome(), accountHome);
        QCOMPARE(qEnvironmentVariable("HOME"), accountHome);
        QCOMPARE(QDir::homePath(), QDir::cleanPath(accountHome));
        // A HOME that is set is the user's choice and stays.
        qputenv("HOME", path(QStringLiteral("elsewhere")).toLocal8Bit());
        QCOMPARE(globalf::EnsureUserHome(), path(QStringLiteral("elsewhere")));
        QCOMPARE(qEnvironmentVariable("HOME"), path(QStringLiteral("elsewhere")));
    }

    void userStationDirectory()
    {
        QCOMPARE(globalf::UserStationDirectory(), path(QStringLiteral("data-home/Brelt/VELM Basis")));
    }

    void decision_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("beside");
        QTest::newRow("station folder") << QStringLiteral("Station/VELM") << true;
        QTest::newRow("installed under a prefix") << QStringLiteral("usr/bin") << false;
        QTest::newRow("a folder named bin without installed files") << QStringLiteral("tools/bin") << true;
        QTest::newRow("folder that does not exist") << QStringLiteral("gone/VELM") << false;
    }
    void decision()
    {
        QFETCH(QString, program);
        QFETCH(bool, beside);
        QDir().mkpath(path(QStringLiteral("Station/VELM")));
        QDir().mkpath(path(QStringLiteral("tools/bin")));
        makeInstalledLayout(QStringLiteral("usr"));
        const QString user = globalf::UserStationDirectory();
        QCOMPARE(globalf::DecideStationDirectory(path(program), user), beside ? path(program) : user);
    }

    void readOnlyProgramFolder()
    {
        if (geteuid() == 0)
            QSKIP("root writes into any folder; the probe cannot see a read-only folder as such");
        const QString program = path(QStringLiteral("ro/VELM"));
        QDir().mkpath(program);
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
        const QString decided = globalf::DecideStationDirectory(program, globalf::UserStationDirectory());
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(decided, globalf::UserStationDirectory());
    }

    // An installed program writes its log into the user's folder, which it creates, and
    // finds its help pages in the installed share folder; its tables go beside that folder.
    void installedProgramUsesTheUserFolder()
    {
        makeInstalledLayout(QStringLiteral("prefix"));
        globalf::SetProgramDirectory(path(QStringLiteral("prefix/bin")));
        const QString user = path(QStringLiteral("data-home/Brelt/VELM Basis"));
        QCOMPARE(globalf::StationDirectory(), user);
        QVERIFY(QFileInfo(user).isDir());
        QCOMPARE(globalf::LogFilePath(), user + QStringLiteral("/logfile.txt"));
        QCOMPARE(globalf::HelpRootDirectory(), path(QStringLiteral("prefix/share/velm/HtmlHelp")));
        QCOMPARE(globalf::DataAnchorDirectory(), user);
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("prefix/bin/logfile.txt"))));

        // Back on a station folder, the files are beside the program again.
        globalf::SetProgramDirectory(m_env->programDirectory());
        QCOMPARE(globalf::StationDirectory(), m_env->programDirectory());
        QCOMPARE(globalf::DataAnchorDirectory(), m_env->programDirectory());
        QCOMPARE(globalf::HelpRootDirectory(), m_env->programDirectory() + QStringLiteral("/HtmlHelp"));
    }
};

QTEST_MAIN(StationFilesTest)
#include "tst_station_files.moc"
