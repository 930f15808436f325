/*
 * Runs the chanbook-publish tool and a reading helper as separate processes against a working
 * directory that init creates fresh for each test and cleanup destroys. The helpers start the
 * publisher with an optional file-size limit and collect its exit code and output, build argument
 * lists that end with --dir set to the current path, and start reader processes. The tests check
 * several outcomes: bad input gives exit code 2 and no published files, and lists that readers
 * would refuse give exit code 1 and leave the list published before in place. They also check that
 * concurrent readers only ever see whole versions and that the file is synced before the rename
 * and the folder after it. Killing a reader or a writer must still leave a whole Channel.xml, and
 * most tests end by requiring that Channel.xml is the only file left.
 */
#include "chanbooktesthelpers.h"
#include "limitedprocess.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <vector>

using namespace WALLGRID;

namespace {

// Result of one publisher run. exitCode stays -1 when the process timed out or did not exit
// normally, so any comparison with 0, 1 or 2 fails.
struct Run
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// With a fileSizeLimit, the publisher's writes beyond that many bytes fail as on a full disk.
Run runPublisher(const QStringList& arguments, rlim_t fileSizeLimit = 0)
{
    // LimitedProcess applies the resource limit to the child, so the publisher is limited but the
    // test process is not.
    LimitedProcess process;
    if (fileSizeLimit > 0)
        process.setLimit(RLIMIT_FSIZE, fileSizeLimit);
    // The program path comes from the CHANBOOK_PUBLISH macro.
    process.start(QStringLiteral(CHANBOOK_PUBLISH), arguments);
    Run run;
    // Waits at most 60 s. A timeout, crash or kill returns the default Run: exit code -1 and empty
    // output and errors.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Takes the list by value and appends --dir with the current path, so the publisher writes into
// the directory this test works in.
QStringList inHere(QStringList arguments)
{
    return arguments << QStringLiteral("--dir") << QDir::currentPath();
}

// Arguments for a generated list: (12, 4) gives --groups 12 --channels-per-group 4 --dir <current
// path>.
QStringList demoListArguments(int groups, int channelsPerGroup)
{
    return inHere({QStringLiteral("--groups"), QString::number(groups), QStringLiteral("--channels-per-group"),
                   QString::number(channelsPerGroup)});
}

// A reading process that loops for `seconds`, or holds its first list until killed.
std::unique_ptr<QProcess> startReader(int groups, int channelsPerGroup, int seconds, bool hold = false)
{
    auto reader = std::make_unique<QProcess>();
    // The reader's stderr goes straight to the test's stderr. Its stdout stays in the pipe for
    // waitUntilReading and for the counts read later.
    reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments = demoListArguments(groups, channelsPerGroup) << QStringLiteral("--seconds") << QString::number(seconds);
    if (hold)
        arguments << QStringLiteral("--hold");
    // The start is not waited for here. Callers later call waitUntilReading or waitForFinished.
    reader->start(QStringLiteral(CHANBOOK_READLOOP), arguments);
    return reader;
}

// Waits for the reader's first line: it is about to start reading.
bool waitUntilReading(QProcess& reader)
{
    // Loops until a whole line is buffered. Each wait allows 10 s, and it returns false as soon as
    // one wait gets no data, which includes a reader that exits without writing.
    while (!reader.canReadLine()) {
        if (!reader.waitForReadyRead(10000))
            return false;
    }
    // Only the exact line "reading\n" counts. The line is consumed, so any later read of the
    // output starts at the second line.
    return reader.readLine() == "reading\n";
}

// A JSON list of `levels` groups, each nested in the one before.
QByteArray nestedGroupsJson(int levels)
{
    // Level 0 has no parent and each further level N names N - 1 as its parent. With levels 3 this
    // gives uids 0, 1 and 2 with 2 → 1 → 0, so the nesting depth equals levels.
    QByteArray chain = R"({"groups": [{"groupUid": "0", "groupName": "0"})";
    for (int level = 1; level < levels; ++level)
        chain += QStringLiteral(R"(, {"groupUid": "%1", "groupName": "%1", "parentGroupUid": "%2"})").arg(level).arg(level - 1).toUtf8();
    return chain + "]}";
}

// What stands in the way of a publication.
enum class Obstacle { None, FolderAtTheScratchName, FileSizeLimit, FullDisk };

// Waits with QProcess's default timeout, so the process is gone before the test inspects the
// folder.
void killProcess(QProcess& process)
{
    process.kill(); // SIGKILL: no clean-up of any kind
    process.waitForFinished();
}

} // namespace

// Registers Obstacle so it can serve as a QTest data column in
// failedPublishKeepsThePublishedList_data.
Q_DECLARE_METATYPE(Obstacle)

class TestChanbookPublish : public QObject
{
    Q_OBJECT

private slots:
    // Each test function gets its own WorkingDirectory. The tests write list.json by relative path
    // and pass the current path as --dir, so they depend on the state this sets up.
    void init() { m_dir = std::make_unique<WorkingDirectory>(); }
    // Destroys the directory before the next test's init replaces it.
    void cleanup() { m_dir.reset(); }

    void publishesAJsonList();
    void publishesADemoList();
    void refusesBadInput_data();
    void refusesBadInput();
    void readerSeesOnlyWholeVersionsWhileAnotherProcessPublishes();
    void refusesToPublishWhatReadersRefuse_data();
    void refusesToPublishWhatReadersRefuse();
    void failedPublishKeepsThePublishedList_data();
    void failedPublishKeepsThePublishedList();
    void publishFlushesTheListAndItsFolder();
    void readersNeverLoseTheList_data();
    void readersNeverLoseTheList();
    void killedReaderLeavesTheList_data();
    void killedReaderLeavesTheList();
    void killedWriterLeavesAWholeList();

private:
    // Owned for the length of one test. It is null between cleanup and the next init.
    std::unique_ptr<WorkingDirectory> m_dir;
};

// Publishes hand-written JSON with groups out of parent order, a name containing quotes, an
// ampersand, angle brackets and Chinese text, and a channel whose groupUid names no group. It then
// reads the list back in this process.
void TestChanbookPublish::publishesAJsonList()
{
    QFile json(QStringLiteral("list.json"));
    QVERIFY(json.open(QIODevice::WriteOnly));
    json.write(R"({"groups": [
        {"groupUid": "b", "groupName": "东门 \"B\" & <b>", "parentGroupUid": "a"},
        {"groupUid": "a", "groupName": "Site A"}],
      "channels": [
        {"deviceId": "cam-1", "channelIndex": 2, "channelName": "大厅", "groupUid": "b"},
        {"deviceId": "cam-2", "channelIndex": 1, "channelName": "Orphan", "groupUid": "zz"}]})");
    json.close();

    // The relative path list.json works because the tool reads the JSON before changing into
    // --dir.
    const Run run = runPublisher(inHere({QStringLiteral("--json"), QStringLiteral("list.json")}));
    QCOMPARE(run.exitCode, 0);
    // Matches the tool's final "Published N groups and M channels" line.
    QVERIFY2(run.output.contains(QStringLiteral("2 groups and 2 channels")), qPrintable(run.output));

    bool loaded = false;
    const ChannelList list = readList(&loaded);
    QVERIFY(loaded);
    // QList comparison is ordered, so the read-back order is group a, then b, although the JSON
    // gave b first. A missing parentGroupUid comes back as an empty QString.
    QCOMPARE(list.groups, (QList<GroupInfo>{{QStringLiteral("a"), QStringLiteral("Site A"), QString()},
                                            {QStringLiteral("b"), QStringLiteral("东门 \"B\" & <b>"), QStringLiteral("a")}}));
    // The orphan channel with groupUid "zz" is kept unchanged, not dropped.
    QCOMPARE(list.channels, (QList<ChannelInfo>{{QStringLiteral("cam-1"), 2, QStringLiteral("大厅"), QStringLiteral("b")},
                                                {QStringLiteral("cam-2"), 1, QStringLiteral("Orphan"), QStringLiteral("zz")}}));
}

void TestChanbookPublish::publishesADemoList()
{
    // Without --versions the tool publishes version 0: the names carry no " (vN)" mark and each
    // group has exactly channelsPerGroup channels, so 12 × 4 = 48 channels.
    const Run run = runPublisher(inHere({QStringLiteral("--groups"), QStringLiteral("12"),
                                         QStringLiteral("--channels-per-group"), QStringLiteral("4")}));
    QCOMPARE(run.exitCode, 0);
    const ChannelList list = readList();
    QVERIFY(sameContent(list, demoChannelList(12, 4)));
    QCOMPARE(list.groups.size(), 12);
    QCOMPARE(list.channels.size(), 48);
    // Nested groups, Chinese and ASCII names.
    QVERIFY(std::any_of(list.groups.begin(), list.groups.end(), [](const GroupInfo& g) { return !g.parentGroupUid.isEmpty(); }));
    QVERIFY(std::any_of(list.groups.begin(), list.groups.end(), [](const GroupInfo& g) { return g.groupName.contains(QStringLiteral("监控中心")); }));
    QVERIFY(std::any_of(list.channels.begin(), list.channels.end(), [](const ChannelInfo& c) { return c.channelName.startsWith(QStringLiteral("Camera")); }));
}

void TestChanbookPublish::refusesBadInput_data()
{
    // Each row holds the arguments passed before --dir, the content written to list.json (empty
    // means no file is written), and a substring expected on stderr.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message");

    const QStringList withJson = {QStringLiteral("--json"), QStringLiteral("list.json")};
    QTest::newRow("not JSON") << withJson << QByteArray("{\"groups\": [") << QStringLiteral("not valid JSON");
    QTest::newRow("not an object") << withJson << QByteArray("[]") << QStringLiteral("must be an object");
    // The "groups[0]: " prefix comes from readArray and the rest from readString.
    QTest::newRow("name missing") << withJson << QByteArray(R"({"groups": [{"groupUid": "a"}]})")
                                  << QStringLiteral("groups[0]: \"groupName\" must be a string");
    // The string "7" is refused: readInt only accepts JSON numbers.
    QTest::newRow("index not a number")
        << withJson << QByteArray(R"({"channels": [{"deviceId": "d", "channelIndex": "7", "channelName": "n", "groupUid": "g"}]})")
        << QStringLiteral("channels[0]: \"channelIndex\" must be an integer");
    QTest::newRow("index a fraction")
        << withJson << QByteArray(R"({"channels": [{"deviceId": "d", "channelIndex": 1.5, "channelName": "n", "groupUid": "g"}]})")
        << QStringLiteral("must be an integer");
    QTest::newRow("missing JSON file") << QStringList{QStringLiteral("--json"), QStringLiteral("absent.json")} << QByteArray()
                                       << QStringLiteral("cannot read");
    QTest::newRow("no source") << QStringList() << QByteArray() << QStringLiteral("either --json");
    // list.json holds "{}" here, but the tool refuses the pair of sources before reading it.
    QTest::newRow("two sources") << (withJson + QStringList{QStringLiteral("--groups"), QStringLiteral("2")}) << QByteArray("{}")
                                 << QStringLiteral("either --json");
    // -1 is below the minimum of 0 that the tool allows for --groups.
    QTest::newRow("negative count") << QStringList{QStringLiteral("--groups"), QStringLiteral("-1")} << QByteArray()
                                    << QStringLiteral("--groups needs");
    // --versions requires at least 1.
    QTest::newRow("zero versions") << QStringList{QStringLiteral("--groups"), QStringLiteral("1"), QStringLiteral("--versions"), QStringLiteral("0")}
                                   << QByteArray() << QStringLiteral("--versions needs");
}

void TestChanbookPublish::refusesBadInput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, json);
    QFETCH(QString, message);

    // Rows with no content leave list.json absent, so "absent.json" and the generated rows never
    // have a file.
    if (!json.isEmpty()) {
        QFile file(QStringLiteral("list.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    const Run run = runPublisher(inHere(arguments));
    // 2 is the tool's BadUsage code.
    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    // No published files appear, so every refusal came before any write cycle.
    QVERIFY(WorkingDirectory::files().isEmpty());
}

// The publisher writes 400 versions one after another while this process reads in a tight loop.
void TestChanbookPublish::readerSeesOnlyWholeVersionsWhileAnotherProcessPublishes()
{
    const int groups = 8;
    const int channelsPerGroup = 12;
    const int versions = 400;
    QProcess publisher;
    publisher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    publisher.start(QStringLiteral(CHANBOOK_PUBLISH),
                    inHere({QStringLiteral("--groups"), QString::number(groups), QStringLiteral("--channels-per-group"),
                            QString::number(channelsPerGroup), QStringLiteral("--versions"), QString::number(versions)}));
    QVERIFY(publisher.waitForStarted());

    int reads = 0;
    int refusals = 0;
    QSet<int> versionsSeen;
    // waitForFinished(0) only polls, so reading continues as fast as possible until the publisher
    // exits.
    while (!publisher.waitForFinished(0)) {
        bool loaded = false;
        const ChannelList list = readList(&loaded);
        // A failed read is counted as a refusal, not a failure, for example before the first
        // version exists.
        if (!loaded) {
            ++refusals;
            continue;
        }
        ++reads;
        // The version comes from the " (vN)" mark on the first group's name. With --versions 400
        // the tool numbers the versions 1 to 400.
        const int version = demoListVersion(list);
        QVERIFY2(version >= 1 && version <= versions, qPrintable(QStringLiteral("read %1").arg(version)));
        // Exactly that version, whole: no list mixed from two, none cut short.
        QVERIFY2(sameContent(list, demoChannelList(groups, channelsPerGroup, version)),
                 qPrintable(QStringLiteral("version %1 read incomplete or mixed").arg(version)));
        versionsSeen.insert(version);
    }
    QCOMPARE(publisher.exitStatus(), QProcess::NormalExit);
    QCOMPARE(publisher.exitCode(), 0);
    // The counts are only logged. The only assertion about them is that at least one read
    // succeeded.
    qInfo("%d reads of %d different versions, %d reads found no list", reads, versionsSeen.size(), refusals);
    QVERIFY(reads > 0);

    // Once the publisher is done, no scratch file may remain beside Channel.xml.
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    bool loaded = false;
    const ChannelList last = readList(&loaded);
    QVERIFY(loaded);
    // The last version published, 400, must be the one left.
    QCOMPARE(demoListVersion(last), versions);
    QVERIFY(sameContent(last, demoChannelList(groups, channelsPerGroup, versions)));
}

void TestChanbookPublish::refusesToPublishWhatReadersRefuse_data()
{
    // Each row's JSON parses, but the resulting file would be beyond what readers accept.
    QTest::addColumn<QByteArray>("json");

    // "臺" is not in GB2312: each one is written as an 8-byte character reference.
    const QByteArray longName = QString(int(Chanbook::maxFileSize / 8) + 1, QChar(0x81FA)).toUtf8();
    QTest::newRow("larger than readers accept")
        << R"({"channels": [{"deviceId": "d", "channelIndex": 1, "channelName": ")" + longName + R"(", "groupUid": "g"}]})";
    // Exactly maxNestingDepth levels already counts as too deep; the tool's message reports the
    // limit as maxNestingDepth - 2 levels.
    QTest::newRow("nested deeper than readers accept") << nestedGroupsJson(Chanbook::maxNestingDepth);
}

void TestChanbookPublish::refusesToPublishWhatReadersRefuse()
{
    QFETCH(QByteArray, json);

    QFile file(QStringLiteral("list.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    const Run run = runPublisher(inHere({QStringLiteral("--json"), QStringLiteral("list.json")}));
    // Exit code 1 (NotPublished), not 2, because the JSON itself is valid and only the write cycle
    // refuses it.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QStringLiteral("not published")), qPrintable(run.errors));
    // No list existed before, and the refused cycle leaves no file behind.
    QVERIFY(WorkingDirectory::files().isEmpty());
}

void TestChanbookPublish::failedPublishKeepsThePublishedList_data()
{
    // An empty json means the run publishes the generated 200 × 50 list instead.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<Obstacle>("obstacle");

    // With Obstacle::None, the only thing in the way is the JSON, which the publisher refuses.
    QTest::newRow("refused: groups nested 600 deep") << nestedGroupsJson(600) << Obstacle::None;
    QTest::newRow("unwritable: a folder at the scratch name") << QByteArray() << Obstacle::FolderAtTheScratchName;
    QTest::newRow("write fails: file size limit") << QByteArray() << Obstacle::FileSizeLimit;
    QTest::newRow("write fails: disk full") << QByteArray() << Obstacle::FullDisk;
}

void TestChanbookPublish::failedPublishKeepsThePublishedList()
{
    QFETCH(QByteArray, json);
    QFETCH(Obstacle, obstacle);

#ifdef Q_OS_LINUX
    // Holds the published list (a few kB), not the new one (1.3 MB).
    const std::unique_ptr<TestMount> disk = obstacle == Obstacle::FullDisk
        ? TestMount::smallFileSystem(QStringLiteral("WallgridDB"), 256) : nullptr;
#else
    // Off Linux there is no small file system, so the FullDisk row is always skipped.
    const bool disk = false;
#endif
    // smallFileSystem can return null on Linux too, for example when mounting is not permitted;
    // the row is then skipped, not failed.
    if (obstacle == Obstacle::FullDisk && !disk)
        QSKIP("no small file system can be mounted here");
    // Version 1 is published through this process's own chanbook before the tool runs, and it must
    // survive every failure below.
    const ChannelList published = demoChannelList(12, 4, 1);
    publish(published);
    QVERIFY(chanbook().lastWritePublished());
    QStringList expectedFiles{QStringLiteral("Channel.xml")};
    if (obstacle == Obstacle::FolderAtTheScratchName) {
        // A directory at the scratch path keeps the tool from creating its scratch file. The
        // directory stays, so Channel_w.xml is expected in the listing.
        QVERIFY(QDir().mkpath(WorkingDirectory::writing()));
        expectedFiles << QStringLiteral("Channel_w.xml");
    }
    QStringList arguments = demoListArguments(200, 50);
    if (!json.isEmpty()) {
        QFile file(QStringLiteral("list.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
        // Replaces the generated-list arguments; file.fileName() is the relative name list.json.
        arguments = inHere({QStringLiteral("--json"), file.fileName()});
    }

    // The 64 KiB limit applies only to the FileSizeLimit row, and the 200 × 50 list is far larger.
    const Run run = runPublisher(arguments, obstacle == Obstacle::FileSizeLimit ? 64 * 1024 : 0);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(QStringLiteral("not published")), qPrintable(run.errors));
    bool loaded = false;
    // The reader must still load version 1, whole.
    QVERIFY(sameContent(readList(&loaded), published));
    QVERIFY(loaded);
    QCOMPARE(WorkingDirectory::files(), expectedFiles);
}

void TestChanbookPublish::publishFlushesTheListAndItsFolder()
{
#ifdef Q_OS_LINUX
    // After a power cut the folder must hold the old list or the new one, whole: the
    // file's bytes reach the disk before the rename, the rename before the success.
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    if (strace.isEmpty())
        QSKIP("strace is not installed");
    // Publishes a list first so the tool's cycle has an existing list to replace.
    publish(demoChannelList(3, 2, 1));
    QProcess traced;
    // With strace, -f follows child processes, -y prints each descriptor's path in <...>, -qq
    // drops attach and exit notices, -o writes trace.txt, and -e limits tracing to the sync and
    // rename calls.
    traced.start(strace, QStringList{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-qq"),
                                     QStringLiteral("-o"), QStringLiteral("trace.txt"), QStringLiteral("-e"),
                                     QStringLiteral("trace=fsync,fdatasync,rename,renameat,renameat2"),
                                     QStringLiteral(CHANBOOK_PUBLISH)}
                             + demoListArguments(4, 3));
    QVERIFY(traced.waitForFinished(60000));
    const QString errors = QString::fromUtf8(traced.readAllStandardError());
    // An environment that forbids ptrace skips the test instead of failing it.
    if (traced.exitCode() != 0 && errors.contains(QStringLiteral("ptrace"), Qt::CaseInsensitive))
        QSKIP("processes cannot be traced here");
    QCOMPARE(traced.exitCode(), 0);
    QVERIFY(QString::fromUtf8(traced.readAllStandardOutput()).startsWith(QStringLiteral("Published")));

    QFile file(QStringLiteral("trace.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList calls = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    // The first successful fsync or fdatasync on a descriptor whose path ends in
    // WallgridDB/Channel_w.xml.
    const int fileSynced = calls.indexOf(QRegularExpression(QStringLiteral(R"(.* f(data)?sync\(\d+<.*/WallgridDB/Channel_w\.xml>\) = 0)")));
    // The first successful rename, renameat or renameat2 from Channel_w.xml to Channel.xml.
    const int renamed = calls.indexOf(QRegularExpression(QStringLiteral(R"(.* rename(at2?)?\(.*Channel_w\.xml.*Channel\.xml.*= 0)")));
    // The search starts at the rename, so a folder sync before the rename does not count. indexOf
    // gives -1 when nothing matches, which fails the check below.
    const int folderSynced = calls.indexOf(QRegularExpression(QStringLiteral(R"(.* f(data)?sync\(\d+<.*/WallgridDB>\) = 0)")), renamed);
    // The whole trace is printed when any order check fails.
    const QByteArray trace = calls.join(QLatin1Char('\n')).toUtf8();
    QVERIFY2(fileSynced >= 0, trace.constData());
    QVERIFY2(renamed > fileSynced, trace.constData());
    QVERIFY2(folderSynced > renamed, trace.constData());
#else
    QSKIP("the calls are traced with strace");
#endif
}

void TestChanbookPublish::readersNeverLoseTheList_data()
{
    // Rows give the number of concurrent readers and whether a publisher writes 300 versions while
    // they run.
    QTest::addColumn<int>("readers");
    QTest::addColumn<bool>("withWriter");
    QTest::newRow("two readers") << 2 << false;
    QTest::newRow("three readers") << 3 << false;
    QTest::newRow("two readers and a writer") << 2 << true;
    QTest::newRow("three readers and a writer") << 3 << true;
}

void TestChanbookPublish::readersNeverLoseTheList()
{
    QFETCH(int, readers);
    QFETCH(bool, withWriter);

    const int groups = 6;
    const int channelsPerGroup = 5;
    // Without a writer only version 1, published here, ever exists, so the final check expects it.
    const int versions = withWriter ? 300 : 1;
    publish(demoChannelList(groups, channelsPerGroup, 1));
    std::vector<std::unique_ptr<QProcess>> readerProcesses;
    for (int i = 0; i < readers; ++i)
        readerProcesses.push_back(startReader(groups, channelsPerGroup, 3));
    QProcess writer;
    if (withWriter) {
        writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writer.start(QStringLiteral(CHANBOOK_PUBLISH),
                     demoListArguments(groups, channelsPerGroup) << QStringLiteral("--versions") << QString::number(versions));
        // This blocks while the readers run; their stdout waits in the pipes until it is read
        // below.
        QVERIFY(writer.waitForFinished(60000));
        QCOMPARE(writer.exitCode(), 0);
    }
    for (const auto& reader : readerProcesses) {
        QVERIFY(reader->waitForFinished(60000));
        const QByteArray output = reader->readAllStandardOutput();
        QVERIFY2(reader->exitStatus() == QProcess::NormalExit && reader->exitCode() == 0, output.constData());
        // The second output line holds "loaded missed", after the first line "reading". A missing
        // line gives empty values, toInt then yields 0, and the loaded > 0 check fails.
        const QList<QByteArray> counts = output.split('\n').value(1).split(' ');
        const int loaded = counts.value(0).toInt();
        const int missed = counts.value(1).toInt();
        qInfo("reader: %d cycles loaded a list, %d found none", loaded, missed);
        QVERIFY(loaded > 0);
        // A list is always published or held aside by a reader, also while a new one
        // is written.
        QCOMPARE(missed, 0);
    }

    // Readers that set the list aside must all have put it back, and the writer leaves no scratch
    // file.
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    bool loaded = false;
    const ChannelList list = readList(&loaded);
    QVERIFY(loaded);
    QVERIFY(sameContent(list, demoChannelList(groups, channelsPerGroup, versions)));
}

void TestChanbookPublish::killedReaderLeavesTheList_data()
{
    // holding runs the reader with --hold and kills it once after 200 ms. Otherwise there are 12
    // kills at varied delays.
    QTest::addColumn<bool>("holding");
    QTest::addColumn<int>("kills");
    QTest::newRow("while it holds the list aside") << true << 1;
    QTest::newRow("at moments spread over its cycles") << false << 12;
}

void TestChanbookPublish::killedReaderLeavesTheList()
{
    QFETCH(bool, holding);
    QFETCH(int, kills);

    const ChannelList list = demoChannelList(40, 25, 1);
    publish(list);
    for (int round = 0; round < kills; ++round) {
        // The 30-second loop is never reached: each reader is killed within a few hundred
        // milliseconds.
        const std::unique_ptr<QProcess> reader = startReader(40, 25, 30, holding);
        QVERIFY(waitUntilReading(*reader));
        // The delay is 3 + (round × 7 % 40) ms, so rounds 0 to 11 give 3, 10, 17, 24, 31, 38, 5,
        // 12, 19, 26, 33 and 40 ms.
        QThread::msleep(holding ? 200 : 3 + round * 7 % 40);
        killProcess(*reader);

        // The next cycle, here, finds the list and puts it back in place.
        bool loaded = false;
        // If the killed reader left the list aside, this read is the cycle that must restore it.
        QVERIFY(sameContent(readList(&loaded), list));
        QVERIFY(loaded);
        QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    }
}

void TestChanbookPublish::killedWriterLeavesAWholeList()
{
    const int groups = 40;
    const int channelsPerGroup = 25;
    // Version 999 is published in-process as the list each killed writer replaces.
    publish(demoChannelList(groups, channelsPerGroup, 999));
    for (int round = 0; round < 20; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(CHANBOOK_PUBLISH),
                     demoListArguments(groups, channelsPerGroup) << QStringLiteral("--versions") << QStringLiteral("100000"));
        QVERIFY(writer.waitForStarted());
        // Spread over start-up and the first few dozen write cycles.
        QThread::msleep(40 + round * 37 % 240);
        killProcess(writer);

        // A read finds a whole version: one of the killed writer's, or the one
        // published here before.
        bool loaded = false;
        const ChannelList found = readList(&loaded);
        QVERIFY2(loaded, qPrintable(QStringLiteral("no list after a kill at round %1").arg(round)));
        // The expected content is built from the version found, so any whole version passes while
        // a mixed or truncated one fails.
        QVERIFY(sameContent(found, demoChannelList(groups, channelsPerGroup, demoListVersion(found))));
        // A clean write cycle publishes over whatever the killed one left.
        const ChannelList next = demoChannelList(groups, channelsPerGroup, 1000 + round);
        publish(next);
        // Confirms that no file left by the killed writer blocks a new publication.
        QVERIFY(chanbook().lastWritePublished());
        QVERIFY(sameContent(readList(&loaded), next));
        QVERIFY(loaded);
        QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    }
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestChanbookPublish)
#include "tst_chanbookpublish.moc"
