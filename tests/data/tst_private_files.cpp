#include "velm_d_fixture.h"

#include "data/csv_export.h"
#include "data/rescue_file.h"
#include "shared/errors.h"
#include "shared/globalf.h"
#include "shared/registry.h"
#include "shared/settings.h"
#include "shared/station_files.h"
#include "support/small_disk.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

namespace {

mode_t modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 07777; // no file: never a mode a test expects
    return info.st_mode & 07777;
}

// The process-wide mask is the program's: each test puts back the one it found.
struct MaskGuard {
    mode_t old = ::umask(022);
    ~MaskGuard() { ::umask(old); }
};

} // namespace

class PrivateFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What the program creates holds personal data: the account's own, or the group's in a
    // setgid data folder that several accounts of one station PC share.
    void newFilesArePrivate_data()
    {
        QTest::addColumn<bool>("sharedFolder");
        QTest::addColumn<int>("expected");
        QTest::newRow("own data folder") << false << 0600;
        QTest::newRow("setgid folder of a group") << true << 0660;
    }
    void newFilesArePrivate()
    {
        QFETCH(bool, sharedFolder);
        QFETCH(int, expected);
        MaskGuard mask;
        velmtest::TestEnvironment env;
        QTemporaryDir base;
        const QString dataDirectory = base.filePath(QStringLiteral("Daten"));
        QVERIFY(QDir().mkpath(dataDirectory));
        if (sharedFolder)
            QCOMPARE(::chmod(QFile::encodeName(dataDirectory).constData(), 02770), 0);
        registry::writeString(registry::Key::Maker, QStringLiteral("Config"), QStringLiteral("DBInstallDir"), dataDirectory);

        globalf::RestrictNewFiles(); // as velm and velm-cli start
        globalf::ShareNewFilesInDataGroup();
        velm::settings().general().setLogEnabled(true);
        globalf::WriteLog(QStringLiteral("Ausführen : Test"));
        velm_d::TData data;
        data.PrepareAlias();
        data.OpenTables();
        const QString rescue = velm_d::WriteRescueFile(dataDirectory, QStringLiteral("ZF"), QDateTime::currentDateTime(),
                                                       {QStringLiteral("Name")}, {{QStringLiteral("Meier")}});
        const QString csv = base.filePath(QStringLiteral("export.csv"));
        velm_d::csv::SaveFile(csv, [](QIODevice &out) { out.write("Nr\r\n"); });

        for (const QString &path : {data.tableFilePath(QStringLiteral("ZF.db")),
                                    data.tableFilePath(QStringLiteral("PersData.DB")), globalf::LogFilePath(), rescue, csv})
            QVERIFY2(modeOf(path) == mode_t(expected),
                     qPrintable(QStringLiteral("%1: %2").arg(path).arg(modeOf(path), 0, 8)));
    }

    // A table file or a log from before (0644) is closed to other accounts when the program
    // opens it.
    void worldReadableFilesAreClosedOnOpen()
    {
        MaskGuard mask;
        velmtest::DataFixture f;
        const QString zf = f.data->tableFilePath(QStringLiteral("ZF.db"));
        f.data->CloseSession();
        QCOMPARE(::chmod(QFile::encodeName(zf).constData(), 0644), 0);
        f.data->OpenTables();
        QCOMPARE(modeOf(zf), mode_t(0600));

        QFile log(globalf::LogFilePath());
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.close();
        QCOMPARE(::chmod(QFile::encodeName(log.fileName()).constData(), 0644), 0);
        velm::settings().general().setLogEnabled(true);
        globalf::WriteLog(QStringLiteral("Ausführen : Test"));
        QCOMPARE(modeOf(log.fileName()), mode_t(0640));
    }

    // A table this account cannot write (another account's file) is named in German, not
    // with SQLite's "attempt to write a readonly database".
    void readOnlyTableIsNamed()
    {
        velmtest::DataFixture f;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const QString zf = f.data->tableFilePath(QStringLiteral("ZF.db"));
        f.data->CloseSession();
        // Root writes any file: a read-only bind mount of the one file refuses it to root too.
        bool mounted = false;
        if (::geteuid() == 0) {
            mounted = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), zf, zf}) == 0;
            if (mounted)
                QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                           {QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), zf}),
                         0);
        }
        if (!mounted)
            QCOMPARE(::chmod(QFile::encodeName(zf).constData(), 0444), 0);
        f.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten"));
        QString text;
        try {
            f.data->OpenTables();
            f.data->AppendZfRows(anna, {velmtest::zfRow(1.0, QDate(2026, 3, 1), QTime(9, 0))});
        } catch (const velm::Error &e) {
            text = e.text();
        }
        f.data->CloseSession();
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {zf});
        QVERIFY2(text.contains(QStringLiteral("Die Tabelle \"%1\" kann nicht beschrieben werden (keine Schreibrechte).")
                                   .arg(QDir::toNativeSeparators(zf))),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("readonly")), qPrintable(text));
    }

    // A series meeting a full disk is said in German, naming the data folder, not with
    // SQLite's "database or disk is full".
    void fullDiskIsNamed()
    {
        if (::geteuid() != 0)
            QSKIP("a full disk for SQLite needs a tmpfs mount (root)");
        velmtest::DataFixture f;
        const velm_d::Shooter anna = f.addShooter(QStringLiteral("Meier"), QStringLiteral("Anna"));
        const QString folder = f.data->dataDirectory();
        f.data->CloseSession();
        QTemporaryDir aside;
        const QStringList tables = QDir(folder).entryList(QDir::Files);
        for (const QString &t : tables)
            QVERIFY(QFile::rename(QDir(folder).filePath(t), aside.filePath(t)));
        QString text;
        {
            velmtest::SmallDisk disk(folder, 1024 * 1024, 2 * 1024 * 1024);
            QVERIFY2(disk.mounted(), qPrintable(disk.why()));
            for (const QString &t : tables)
                QVERIFY(QFile::copy(aside.filePath(t), QDir(folder).filePath(t)));
            f.data->OpenTables();
            // What is left of the disk goes to a file of someone else's.
            QFile filler(QDir(folder).filePath(QStringLiteral("fremd.bin")));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
            filler.close();
            f.env.expectError(QStringLiteral("Fehler beim Schreiben der Daten"));
            QVector<velm_d::ZfRow> rows;
            for (int i = 0; i < 200; ++i)
                rows << velmtest::zfRow(1.0, QDate(2026, 3, 1), QTime(9, 0).addSecs(i));
            try {
                f.data->AppendZfRows(anna, rows);
            } catch (const velm::Error &e) {
                text = e.text();
            }
            f.data->CloseSession();
        }
        QVERIFY2(text.contains(QStringLiteral("Der Datenträger des Datenverzeichnisses \"%1\" ist voll.")
                                   .arg(QDir::toNativeSeparators(folder))),
                 qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("disk is full")), qPrintable(text));
    }
};

QTEST_MAIN(PrivateFilesTest)
#include "tst_private_files.moc"
