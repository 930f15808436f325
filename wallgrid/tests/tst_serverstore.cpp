/*
 * Checks ServerStore, which keeps server entries in the matrixServer table of an SQLite file as
 * well as in memory. Every test opens the store on Wallgrid.db in a new temporary folder. It then
 * compares what the store reports with what RawTable reads straight from the file through its own
 * connection. The tests cover persistence across reopening, rejected duplicates, rows scoped by
 * invoker and platform name, and exact storage of quote-, placeholder- and non-ASCII text. They
 * also cover how a file that cannot be opened, read or written is reported and left unchanged byte
 * for byte. ProblemFile and ReadOnlyPath put the file or folder into each troubled state, before
 * or after the store opens.
 */
#include "core/serverstore.h"
#include "problemfile.h"

#include <QSqlDatabase>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

using namespace WALLGRID;

namespace {

// Each call creates a new uid with QUuid, so two servers made here differ in uid unless a test
// copies one over; the port defaults to 9010.
MatrixServerInfo makeServer(const QString& name, const QString& ip, int port = 9010)
{
    MatrixServerInfo server;
    server.serverUid = QUuid::createUuid().toString();
    server.serverName = name;
    server.serverIp = ip;
    server.serverPort = port;
    return server;
}

// Reads the table behind the store's back, through a second connection.
class RawTable
{
public:
    // The fixed connection name "raw" allows only one RawTable at a time, so the tests keep each
    // one in its own scope or use a temporary.
    explicit RawTable(const QString& file)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        m_db.setDatabaseName(file);
        m_db.open();
    }
    ~RawTable()
    {
        // m_db is reset to an empty handle before removeDatabase, because Qt warns that a
        // connection is still in use while a QSqlDatabase refers to it.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
    bool exec(const QString& sql)
    {
        QSqlQuery query(m_db);
        // Returns false on an SQL error; the tests use it both to check the schema and to insert
        // raw rows.
        return query.exec(sql);
    }
    // Every row as "uid|name|ip|port|invoker|platform", in rowid order.
    QStringList rows()
    {
        QSqlQuery query(m_db);
        // The user name and password columns are left out, so rows compares only the six fields
        // the tests set.
        query.exec(QStringLiteral("select server_uid, server_name, server_ip, server_port, "
                                  "invoker_name, invoker_platform_name from matrixServer order by rowid"));
        QStringList result;
        while (query.next()) {
            QStringList fields;
            for (int i = 0; i < 6; ++i)
                fields << query.value(i).toString();
            result << fields.join(QLatin1Char('|'));
        }
        return result;
    }

private:
    QSqlDatabase m_db;
};

} // namespace

class TestServerStore : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missingFileCreatesEmptyTable();
    void addedServersSurviveReopening();
    void duplicatesAreNotAdded();
    void otherInvokersRowsStayInvisibleAndUntouched();
    void renameKeepsOneEntry();
    void updateNeverChangesTheAddress();
    void deleteRemovesRowAndEntry();
    void deleteOfUnknownNameChangesNothing();
    void nonNumericPortLoadsAsZero();
    void hostileTextsAreStoredExactly_data();
    void hostileTextsAreStoredExactly();
    void unopenableDatabaseLeavesEverythingInert();
    void troubledFileIsToldAndLeftAsItIs_data();
    void troubledFileIsToldAndLeftAsItIs();
    void lockedFileIsReadOnceFree_data();
    void lockedFileIsReadOnceFree();
    void failedSaveChangesNothing();

private:
    std::unique_ptr<ServerStore> openStore(const QString& invoker = QStringLiteral("alarmclient"),
                                           const QString& platform = QStringLiteral("platformA"));
    // Every test uses the same file name, but inside the folder that init created for it.
    QString dbFile() const { return m_dir->filePath(QStringLiteral("Wallgrid.db")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestServerStore::init()
{
    // init runs before every test function and every data row, so each one gets an empty folder;
    // cleanup deletes that folder along with the database inside it.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestServerStore::cleanup()
{
    m_dir.reset();
}

std::unique_ptr<ServerStore> TestServerStore::openStore(const QString& invoker, const QString& platform)
{
    // The store is returned even when open fails, so tests can inspect isOpen, state and notice on
    // a store that could not use the file.
    auto store = std::make_unique<ServerStore>(invoker, platform);
    store->open(dbFile());
    return store;
}

void TestServerStore::missingFileCreatesEmptyTable()
{
    // Opening a missing file creates it with an empty table, and firstServer on an empty store
    // gives an entry with an empty uid.
    auto store = openStore();
    QVERIFY(store->isOpen());
    QVERIFY(QFile::exists(dbFile()));
    QCOMPARE(store->serverCount(), 0);
    QVERIFY(store->firstServer().serverUid.isEmpty());
    store.reset();

    RawTable raw(dbFile());
    QVERIFY(raw.rows().isEmpty());
    // Selecting all eight columns by name succeeds only if the created table has every one of
    // them, including the user name and password that rows leaves out.
    QVERIFY(raw.exec(QStringLiteral("select server_uid, server_name, server_ip, server_port, server_user_name, "
                                     "server_user_password, invoker_name, invoker_platform_name from matrixServer")));
}

void TestServerStore::addedServersSurviveReopening()
{
    // b is added before a, yet firstServer and allServers put "a-lobby" first, so entries come
    // back ordered by name rather than insertion, both before and after reopening.
    const MatrixServerInfo b = makeServer(QStringLiteral("b-hall"), QStringLiteral("10.0.0.2"), 9011);
    const MatrixServerInfo a = makeServer(QStringLiteral("a-lobby"), QStringLiteral("10.0.0.1"));
    {
        auto store = openStore();
        store->addServer(b);
        store->addServer(a);
        QCOMPARE(store->serverCount(), 2);
        QCOMPARE(store->firstServer().serverName, a.serverName);
    }
    auto store = openStore();
    const QList<MatrixServerInfo> servers = store->allServers();
    QCOMPARE(servers.size(), 2);
    QCOMPARE(servers[0].serverUid, a.serverUid);
    QCOMPARE(servers[1].serverUid, b.serverUid);
    QCOMPARE(servers[1].serverIp, QStringLiteral("10.0.0.2"));
    QCOMPARE(servers[1].serverPort, 9011);
    QCOMPARE(store->serverByName(QStringLiteral("b-hall")).serverUid, b.serverUid);
    // serverByName on an unknown name returns an entry with an empty uid and port 9010, not an
    // error.
    QVERIFY(store->serverByName(QStringLiteral("nobody")).serverUid.isEmpty());
    QCOMPARE(store->serverByName(QStringLiteral("nobody")).serverPort, 9010);
}

void TestServerStore::duplicatesAreNotAdded()
{
    auto store = openStore();
    const MatrixServerInfo first = makeServer(QStringLiteral("one"), QStringLiteral("10.0.0.1"));
    store->addServer(first);

    // Three adds are rejected: the same uid under another name, another name at an address already
    // used, and the same name at another address. Each of these alone counts as a duplicate.
    MatrixServerInfo sameUid = makeServer(QStringLiteral("two"), QStringLiteral("10.0.0.2"));
    sameUid.serverUid = first.serverUid;
    store->addServer(sameUid);
    store->addServer(makeServer(QStringLiteral("three"), QStringLiteral("10.0.0.1")));
    store->addServer(makeServer(QStringLiteral("one"), QStringLiteral("10.0.0.4")));

    QCOMPARE(store->serverCount(), 1);
    store.reset();
    // The raw table confirms that none of the rejected adds reached the file.
    QCOMPARE(RawTable(dbFile()).rows().size(), 1);
}

void TestServerStore::otherInvokersRowsStayInvisibleAndUntouched()
{
    {
        // Each temporary store is destroyed at the end of its statement. One row differs from the
        // default scope only by platform, the other only by invoker name.
        openStore(QStringLiteral("alarmclient"), QStringLiteral("platformB"))
            ->addServer(makeServer(QStringLiteral("theirs"), QStringLiteral("10.1.1.1")));
        openStore(QStringLiteral("viewer"), QStringLiteral("platformA"))
            ->addServer(makeServer(QStringLiteral("viewers"), QStringLiteral("10.2.2.2")));
    }
    QStringList before = RawTable(dbFile()).rows();
    QCOMPARE(before.size(), 2);

    auto store = openStore();
    // Rows from other scopes are not loaded, so the default scope starts empty.
    QCOMPARE(store->serverCount(), 0);
    // Names and addresses of other invokers do not count as duplicates here.
    store->addServer(makeServer(QStringLiteral("theirs"), QStringLiteral("10.1.1.1")));
    QCOMPARE(store->serverCount(), 1);
    // Deleting "theirs" removes only the row this scope added, so the raw table ends exactly as it
    // was before.
    store->deleteServer(QStringLiteral("theirs"));
    store.reset();

    const QStringList after = RawTable(dbFile()).rows();
    QCOMPARE(after, before);
}

void TestServerStore::renameKeepsOneEntry()
{
    auto store = openStore();
    MatrixServerInfo server = makeServer(QStringLiteral("old"), QStringLiteral("10.0.0.1"));
    store->addServer(server);
    server.serverName = QStringLiteral("new");
    server.serverPort = 7000;
    // updateServer finds the entry by its unchanged uid and replaces the name and port, so there
    // is still only one entry.
    store->updateServer(server);

    QCOMPARE(store->serverCount(), 1);
    QCOMPARE(store->allServers().first().serverName, QStringLiteral("new"));
    QVERIFY(store->serverByName(QStringLiteral("old")).serverUid.isEmpty());
    store.reset();

    auto reopened = openStore();
    QCOMPARE(reopened->serverCount(), 1);
    // The new name and port come back after reopening, so the rename was saved to the file, not
    // only kept in memory.
    QCOMPARE(reopened->serverByName(QStringLiteral("new")).serverPort, 7000);
}

void TestServerStore::updateNeverChangesTheAddress()
{
    auto store = openStore();
    MatrixServerInfo server = makeServer(QStringLiteral("hall"), QStringLiteral("10.0.0.1"));
    store->addServer(server);
    server.serverIp = QStringLiteral("10.9.9.9");
    store->updateServer(server);
    // The map holds what was passed in until the next start...
    QCOMPARE(store->serverByName(QStringLiteral("hall")).serverIp, QStringLiteral("10.9.9.9"));
    store.reset();
    // ...the table never changed.
    QCOMPARE(openStore()->serverByName(QStringLiteral("hall")).serverIp, QStringLiteral("10.0.0.1"));
}

void TestServerStore::deleteRemovesRowAndEntry()
{
    auto store = openStore();
    store->addServer(makeServer(QStringLiteral("a"), QStringLiteral("10.0.0.1")));
    store->addServer(makeServer(QStringLiteral("b"), QStringLiteral("10.0.0.2")));
    // Deleting by name removes both the in-memory entry and the table row, as the reopened store
    // shows.
    store->deleteServer(QStringLiteral("a"));
    QCOMPARE(store->serverCount(), 1);
    store.reset();
    auto reopened = openStore();
    QCOMPARE(reopened->serverCount(), 1);
    QCOMPARE(reopened->firstServer().serverName, QStringLiteral("b"));
}

void TestServerStore::deleteOfUnknownNameChangesNothing()
{
    auto store = openStore();
    store->addServer(makeServer(QStringLiteral("a"), QStringLiteral("10.0.0.1")));
    // Names must match exactly: "A" does not delete "a", and an empty name deletes nothing.
    store->deleteServer(QStringLiteral("A"));
    store->deleteServer(QString());
    QCOMPARE(store->serverCount(), 1);
    store.reset();
    QCOMPARE(RawTable(dbFile()).rows().size(), 1);
}

void TestServerStore::nonNumericPortLoadsAsZero()
{
    // The temporary store creates the table and is destroyed at once, before the raw connection
    // writes to the file.
    openStore(); // creates the table
    {
        RawTable raw(dbFile());
        // Values are positional in the schema's column order: uid, name, ip, port, user name,
        // password, invoker, platform. The port value 'abc' is not a number.
        QVERIFY(raw.exec(QStringLiteral("insert into matrixServer values('{u1}', 'odd', '10.0.0.7', 'abc', "
                                        "'', '', 'alarmclient', 'platformA')")));
    }
    auto store = openStore();
    // The non-numeric port converts to 0, while the rest of the row loads normally.
    QCOMPARE(store->serverByName(QStringLiteral("odd")).serverPort, 0);
    QCOMPARE(store->serverByName(QStringLiteral("odd")).serverUid, QStringLiteral("{u1}"));
}

void TestServerStore::hostileTextsAreStoredExactly_data()
{
    // These texts would break SQL built by pasting strings: a single quote, a statement that drops
    // the table, a %1 that QString::arg would replace, and non-ASCII text with double quotes.
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << QStringLiteral("o'brien");
    QTest::newRow("injection") << QStringLiteral("x'); drop table matrixServer; --");
    QTest::newRow("placeholder") << QStringLiteral("50%1");
    QTest::newRow("chinese") << QStringLiteral("大厅 \"主\" 墙");
}

void TestServerStore::hostileTextsAreStoredExactly()
{
    QFETCH(QString, text);
    {
        // The text serves as name, uid stem, invoker and platform at once, so both the stored
        // values and the scoping by invoker and platform see it. The add, update and delete all
        // run before the store closes.
        auto store = openStore(text, text);
        MatrixServerInfo server = makeServer(text, QStringLiteral("10.0.0.1"));
        server.serverUid = text + QStringLiteral("-uid");
        store->addServer(server);
        store->addServer(makeServer(QStringLiteral("plain"), QStringLiteral("10.0.0.2")));
        server.serverPort = 1234;
        store->updateServer(server);
        store->deleteServer(QStringLiteral("plain"));
    }
    auto store = openStore(text, text);
    QCOMPARE(store->serverCount(), 1);
    const MatrixServerInfo loaded = store->firstServer();
    QCOMPARE(loaded.serverName, text);
    QCOMPARE(loaded.serverUid, text + QStringLiteral("-uid"));
    QCOMPARE(loaded.serverPort, 1234);
    store.reset();
    // One raw row with port 1234 and the text unchanged in every field shows that the plain
    // server's row was deleted and that nothing was escaped or altered.
    const QString expectedRow =
        QStringList{text + "-uid", text, "10.0.0.1", "1234", text, text}.join(QLatin1Char('|'));
    QCOMPARE(RawTable(dbFile()).rows(), QStringList{expectedRow});
}

void TestServerStore::unopenableDatabaseLeavesEverythingInert()
{
    // A directory where the database file should be.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("Wallgrid.db")));
    // Open fails, and the adds and updates that follow create no entries.
    auto store = openStore();
    QVERIFY(!store->isOpen());
    store->addServer(makeServer(QStringLiteral("a"), QStringLiteral("10.0.0.1")));
    QCOMPARE(store->serverCount(), 0);
    store->updateServer(makeServer(QStringLiteral("b"), QStringLiteral("10.0.0.2")));
    QCOMPARE(store->serverCount(), 0);
}

// QTest::addColumn can use these two enum types as data columns only once they are declared as
// metatypes.
Q_DECLARE_METATYPE(ProblemFile::Problem)
Q_DECLARE_METATYPE(ServerStore::State)

void TestServerStore::troubledFileIsToldAndLeftAsItIs_data()
{
    // For each problem, the row gives three expectations. First, the state the store must report.
    // Second, how many servers it can still list: none when the file is unreadable or locked, one
    // otherwise. Third, the text its notice must contain.
    QTest::addColumn<ProblemFile::Problem>("problem");
    QTest::addColumn<ServerStore::State>("state");
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("told"); // what the notice says besides the file's name
    QTest::newRow("truncated") << ProblemFile::Truncated << ServerStore::State::Unreadable << 0 << "damaged";
    QTest::newRow("pages overwritten") << ProblemFile::PagesOverwritten << ServerStore::State::Unreadable << 0
                                       << "damaged";
    QTest::newRow("broken header") << ProblemFile::BrokenHeader << ServerStore::State::Unreadable << 0 << "damaged";
    QTest::newRow("locked") << ProblemFile::LockedExclusive << ServerStore::State::Locked << 0
                            << "locked by another program";
    QTest::newRow("being written") << ProblemFile::BeingWritten << ServerStore::State::Busy << 1
                                   << "Another program is writing";
    QTest::newRow("read-only file") << ProblemFile::ReadOnlyFile << ServerStore::State::ReadOnly << 1
                                    << "cannot be written";
    QTest::newRow("read-only folder") << ProblemFile::ReadOnlyFolder << ServerStore::State::ReadOnly << 1
                                      << "cannot be written";
}

// The operator learns what is wrong with the file at once, sees what could be read, and
// nothing is written to it: not at start-up, not when a server is added, changed or deleted.
void TestServerStore::troubledFileIsToldAndLeftAsItIs()
{
    QFETCH(ProblemFile::Problem, problem);
    QFETCH(ServerStore::State, state);
    QFETCH(int, listed);
    QFETCH(QString, told);
    // ProblemFile puts the database file into the given trouble for the default scope; when
    // holds() is false, the file system could not keep that trouble and the row is skipped.
    ProblemFile file(dbFile(), problem, QStringLiteral("alarmclient"), QStringLiteral("platformA"));
    if (!file.holds())
        QSKIP("this file system cannot make a file read-only");

    QElapsedTimer startUp;
    startUp.start();
    auto store = openStore();
    // Opening must finish within 1000 ms, so a locked or busy file is reported at once instead of
    // waited on; a failure prints the measured time.
    QVERIFY2(startUp.elapsed() < 1000, qPrintable(QStringLiteral("%1 ms").arg(startUp.elapsed())));

    QCOMPARE(store->state(), state);
    // canSave is false in every one of these states, including Busy and ReadOnly, where the list
    // can still be read.
    QVERIFY(!store->canSave());
    QCOMPARE(store->serverCount(), listed);
    QVERIFY(store->notice().contains(told));
    QVERIFY(store->notice().contains(QDir::toNativeSeparators(dbFile())));

    // Each change is refused: add returns false with lastError equal to the notice, the rename of
    // Lobby fails, and deleting Lobby leaves the count as listed.
    QVERIFY(!store->addServer(makeServer(QStringLiteral("Annex"), QStringLiteral("10.0.0.2"))));
    QCOMPARE(store->lastError(), store->notice()); // the operator is told why
    MatrixServerInfo renamed = store->serverByName(QStringLiteral("Lobby"));
    renamed.serverName = QStringLiteral("Hall");
    QVERIFY(!store->updateServer(renamed));
    store->deleteServer(QStringLiteral("Lobby"));
    QCOMPARE(store->serverCount(), listed);
    store.reset();
    // Closing the store must not touch the file either: its bytes still equal the ones ProblemFile
    // recorded.
    QCOMPARE(file.bytesNow(), file.bytes());
}

void TestServerStore::lockedFileIsReadOnceFree_data()
{
    QTest::addColumn<ProblemFile::Problem>("problem");
    // Only the two troubles that clear over time are tried here.
    QTest::newRow("locked") << ProblemFile::LockedExclusive;
    QTest::newRow("being written") << ProblemFile::BeingWritten;
}

void TestServerStore::lockedFileIsReadOnceFree()
{
    QFETCH(ProblemFile::Problem, problem);
    ProblemFile file(dbFile(), problem, QStringLiteral("alarmclient"), QStringLiteral("platformA"));
    auto store = openStore();
    // needsRetry reports that the store is waiting for the file, and retry returns false as long
    // as the trouble lasts.
    QVERIFY(store->needsRetry());
    QVERIFY(!store->retry()); // still held: no change

    file.release();
    // Once the file is released, retry returns true: the store becomes Writable, clears its notice
    // and loads the Lobby row with its uid.
    QVERIFY(store->retry());
    QCOMPARE(store->state(), ServerStore::State::Writable);
    QVERIFY(store->notice().isEmpty());
    QCOMPARE(store->serverByName(QStringLiteral("Lobby")).serverUid, QStringLiteral("{lobby}"));
    QVERIFY(store->addServer(makeServer(QStringLiteral("Annex"), QStringLiteral("10.0.0.2"))));
    store.reset();
    // The reopened store lists Lobby and Annex, so the add made after the retry reached the file.
    QCOMPARE(openStore()->serverCount(), 2);
}

// A file that turns read-only after start-up: the save fails, says why, and the list stays.
void TestServerStore::failedSaveChangesNothing()
{
    auto store = openStore();
    QVERIFY(store->addServer(makeServer(QStringLiteral("Lobby"), QStringLiteral("10.0.0.1"))));
    // The folder is made read-only only after the first add has succeeded, so it is the next save
    // that meets the trouble.
    ReadOnlyPath readOnly(m_dir->path());
    if (!readOnly.isReadOnly())
        QSKIP("this file system cannot make a folder read-only");

    QVERIFY(!store->addServer(makeServer(QStringLiteral("Annex"), QStringLiteral("10.0.0.2"))));
    QVERIFY(store->lastError().contains(QDir::toNativeSeparators(dbFile())));
    // The failed save switches the state to ReadOnly, and neither the count nor the lookup by name
    // gains Annex.
    QCOMPARE(store->state(), ServerStore::State::ReadOnly);
    QCOMPARE(store->serverCount(), 1);
    QVERIFY(store->serverByName(QStringLiteral("Annex")).serverUid.isEmpty());
}

// No widgets are used, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestServerStore)
#include "tst_serverstore.moc"
