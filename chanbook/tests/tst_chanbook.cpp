/*
 * Qt Test suite for the channel list store: each test publishes lists through the helpers' write
 * cycle, loads them back through read cycles, and checks the files and bytes left in "WallgridDB".
 * init() gives every test a fresh WorkingDirectory and cleanup() drops it, but the Chanbook
 * singleton lives across all tests, so the list a test last loaded is still in the getters when
 * the next one starts. Tests that rely on a previous list therefore publish and read smallList()
 * themselves first. The groups cover the encoding of names, the tree the writer lays out, the
 * rename protocol between writer and readers, and files a reader must refuse.
 */
#include "chanbooktesthelpers.h"

#include <QDomDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTextCodec>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace WALLGRID;

namespace {

// A failed check here records the failure and returns from this helper only; the calling test goes
// on running.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// An empty array when the file cannot be opened, so a missing file compares as no bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A channel file of one group and one channel, in `encoding`, declared as `declared`.
QByteArray channelFile(const QString& groupName, const char* encoding, const QString& declared)
{
    // With `declared` empty no declaration is written, which is the case where readers fall back
    // to UTF-8.
    const QString declaration = declared.isEmpty()
        ? QString()
        : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n").arg(declared);
    // `groupName` is put into both name attributes as it stands, so callers pass text already
    // escaped for XML (see chineseText below).
    const QString text = declaration + QStringLiteral(
        "<!DOCTYPE writeDomDoc>\n<ChannelTree>\n"
        " <Group groupUid=\"g\" groupName=\"%1\" parentGroupUid=\"\" type=\"2\">\n"
        "  <Channel deviceId=\"d\" channelIndex=\"3\" groupUid=\"g\" channelName=\"%1\" type=\"1\"/>\n"
        " </Group>\n</ChannelTree>\n").arg(groupName);
    // `encoding` picks the bytes and `declared` the label, so the two may differ, as in the "GBK
    // labelled GB2312" row.
    return QTextCodec::codecForName(encoding)->fromUnicode(text);
}

// A document type whose internal subset is `subset`, then `body`.
QByteArray withInternalSubset(const QByteArray& subset, const QByteArray& body)
{
    // The '[' opens the internal subset, which the reader refuses whatever it holds.
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE ChannelTree [" + subset + "]>\n" + body;
}

// 200 KB that expand to 2.5 billion characters.
QByteArray entityReferencedOften()
{
    // 50,000 references to a 50,000-character entity expand to 50,000 × 50,000 = 2.5 billion
    // characters, from about 50 KB of entity text plus 150 KB of "&e;".
    return withInternalSubset("<!ENTITY e \"" + QByteArray(50000, 'x') + "\">",
                              "<ChannelTree><Group groupName=\"" + QByteArray("&e;").repeated(50000) + "\"/></ChannelTree>");
}

// An entity whose text nests `levels` elements.
QByteArray entityNesting(int levels)
{
    // With levels 3 the entity reads "<a><a><a></a></a></a>"; the nesting exists only once the
    // entity is expanded inside "ChannelTree".
    return withInternalSubset("<!ENTITY e \"" + QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) + "\">",
                              "<ChannelTree>&e;</ChannelTree>");
}

const ChannelList& smallList()
{
    // Built once and shared by every test that uses it; tests compare against it with
    // sameContent().
    static const ChannelList list = demoChannelList(5, 3);
    return list;
}

// The element of the written file whose attribute `name` is `value`.
QDomElement elementWith(const QDomDocument& document, const QString& tag, const QString& name, const QString& value)
{
    // A linear search; with no match it gives a null element, whose parentNode() matches no real
    // node, so the comparisons that use it fail.
    const QDomNodeList nodes = document.elementsByTagName(tag);
    for (int i = 0; i < nodes.size(); ++i) {
        if (nodes.item(i).toElement().attribute(name) == value)
            return nodes.item(i).toElement();
    }
    return {};
}

// The file the writer publishes for `list`.
QByteArray publishedFileOf(const ChannelList& list)
{
    // The list is published in a scratch directory of its own, so the current test's folder keeps
    // its files; the scratch's destructor makes the test's directory current again.
    WorkingDirectory scratch;
    publish(list);
    // Read while the scratch is still the current directory, before `scratch` is destroyed at the
    // return.
    return readFile(WorkingDirectory::published());
}

} // namespace

class TestChanbook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qInfo("locale encoding: %s", QTextCodec::codecForLocale()->name().constData()); }
    // The WorkingDirectory constructor makes the new temporary directory current and creates
    // "WallgridDB" in it.
    void init() { m_dir = std::make_unique<WorkingDirectory>(); }
    // Restores the directory that was current before and removes the temporary one.
    void cleanup() { m_dir.reset(); }

    // Runs first: the singleton is built here.
    void firstUseCreatesDataDirAndHoldsNoList();

    void namesRoundTrip_data();
    void namesRoundTrip();
    void fileIsGb2312AsDeclared();
    void xmllintReadsTheSameNames();
    void readsTheDeclaredEncoding_data();
    void readsTheDeclaredEncoding();

    void groupsNestUnderTheirParents();
    void orphansGoUnderTheRoot();
    void laterGroupListsNestUnderEarlierOnes();
    void groupChainsNoDeeperThanReadersAccept_data();
    void groupChainsNoDeeperThanReadersAccept();
    void channelsOfUnplacedGroupsAreWritten_data();
    void channelsOfUnplacedGroupsAreWritten();
    void writtenFilesStayWithinTheSizeLimit_data();
    void writtenFilesStayWithinTheSizeLimit();

    void missingFileKeepsThePreviousList();
    void readerGetsTheOldListDuringAWrite();
    void overlappingReaderDeletesItsStaleCopy();
    void readerEndingDuringAWriteDoesNotBlockIt();
    void leftoverReadingCopy_data();
    void leftoverReadingCopy();
    void failedWriteIsNotPublished();
    void plantedLinksAreNotFollowed_data();
    void plantedLinksAreNotFollowed();
    void readOnlyFolderIsReadInPlace_data();
    void readOnlyFolderIsReadInPlace();
    void stoppedLockHolderDoesNotHangReaders();

    void attributesAreReadLeniently();
    void channelIndexIsDecimalOrZero_data();
    void channelIndexIsDecimalOrZero();
    void unparsableFilesGiveEmptyLists_data();
    void unparsableFilesGiveEmptyLists();
    void documentTypesWithoutSubsetAreRead_data();
    void documentTypesWithoutSubsetAreRead();
    void sizeLimit_data();
    void sizeLimit();
    void directoryInPlaceOfTheFile();
    void pipeInPlaceOfTheFileDoesNotBlock();

private:
    std::unique_ptr<WorkingDirectory> m_dir;
};

void TestChanbook::firstUseCreatesDataDirAndHoldsNoList()
{
    // Removes the folder the fixture just made, so the singleton's construction has to create it.
    QVERIFY(QDir().rmdir(QStringLiteral("WallgridDB")));
    // The first call builds the singleton.
    chanbook();
    QVERIFY(QFileInfo(QStringLiteral("WallgridDB")).isDir());
    bool loaded = true;
    const ChannelList list = readList(&loaded);
    QVERIFY(!loaded);
    QVERIFY(list.groups.isEmpty());
    QVERIFY(list.channels.isEmpty());
    // The failed read left no scratch or reading copy in the folder.
    QVERIFY(WorkingDirectory::files().isEmpty());
}

void TestChanbook::namesRoundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("channelIndex");

    // `expected` defaults to `name` when the row gives none; the "empty" row passes a null name
    // and so expects the same null name back.
    auto row = [](const char* tag, const QString& name, int index, const QString& expected = QString()) {
        QTest::newRow(tag) << name << (expected.isNull() ? name : expected) << index;
    };
    row("ascii", QStringLiteral("Camera 1"), 1);
    row("markup", QStringLiteral("Gate \"A\" & <B> 'c' > &amp;"), 2);
    row("chinese", QStringLiteral("北京监控中心 一号门"), 3);
    row("outside GB2312", QStringLiteral("臺灣 镕 é € · — ～ ①"), 4);
    // A negative index must also come back unchanged.
    row("beyond the BMP", QStringLiteral("😀 𠀀 cam"), -5);
    row("white space", QStringLiteral("  padded\tname\nsecond line\r "), 0);
    row("empty", QString(), 2147483647);
    // Control characters and the lone surrogate are dropped on writing, so "a\x01b\x1fc", the
    // surrogate and "d" come back as "abcd".
    row("forbidden in XML", QStringLiteral("a\x01" "b\x1f" "c") + QChar(0xD800) + QStringLiteral("d"), 6,
        QStringLiteral("abcd"));
}

void TestChanbook::namesRoundTrip()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QFETCH(int, channelIndex);

    // One top-level group "g1" and one channel in it, both named `name`.
    publish({{{QStringLiteral("g1"), name, QString()}},
             {{QStringLiteral("dev1"), channelIndex, name, QStringLiteral("g1")}}});
    QVERIFY(chanbook().lastWritePublished());
    bool loaded = false;
    const ChannelList list = readList(&loaded);
    QVERIFY(loaded);
    QCOMPARE(list.groups, (QList<GroupInfo>{{QStringLiteral("g1"), expected, QString()}}));
    QCOMPARE(list.channels, (QList<ChannelInfo>{{QStringLiteral("dev1"), channelIndex, expected, QStringLiteral("g1")}}));
}

void TestChanbook::fileIsGb2312AsDeclared()
{
    publish({{{QStringLiteral("g1"), QStringLiteral("中文 臺"), QString()}}, {}});
    const QByteArray bytes = readFile(WorkingDirectory::published());
    // The writer's declaration, document type and root element, in that order, at the very start.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!DOCTYPE writeDomDoc>\n<ChannelTree>"));
    // "中文" in GB2312; "臺" has no GB2312 code and goes as a reference.
    QVERIFY(bytes.contains("groupName=\"\xD6\xD0\xCE\xC4 &#x81FA;\""));
    QVERIFY(!bytes.contains("\xE4\xB8\xAD")); // not the UTF-8 of "中"
    // The layout QDom gives with indentation 1.
    QVERIFY(bytes.contains("\n <Group "));
}

void TestChanbook::xmllintReadsTheSameNames()
{
    // The test skips rather than fails where xmllint is missing.
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    if (xmllint.isEmpty())
        QSKIP("xmllint is not installed (Debian package libxml2-utils)");
    const ChannelList list = demoChannelList(6, 3);
    publish(list);

    // Runs xmllint once per expression; string() gives the attribute's value as libxml2 decodes
    // it, so the GB2312 bytes and the references are checked by a reader that does not share this
    // code.
    auto xpath = [&](const QString& expression) {
        QProcess process;
        process.start(xmllint, {QStringLiteral("--xpath"), expression, WorkingDirectory::published()});
        // A run that fails prints xmllint's error output, and its empty output then fails the
        // comparison.
        process.waitForFinished(10000);
        if (process.exitCode() != 0)
            qWarning() << process.readAllStandardError();
        QString output = QString::fromUtf8(process.readAllStandardOutput());
        if (output.endsWith(QLatin1Char('\n'))) // xmllint ends the string with a line break
            output.chop(1);
        return output;
    };
    for (const GroupInfo& group : list.groups)
        QCOMPARE(xpath(QStringLiteral("string(//Group[@groupUid='%1']/@groupName)").arg(group.groupUid)), group.groupName);
    for (const ChannelInfo& channel : list.channels) {
        QCOMPARE(xpath(QStringLiteral("string(//Channel[@deviceId='%1' and @channelIndex='%2']/@channelName)")
                           .arg(channel.deviceId).arg(channel.channelIndex)),
                 channel.channelName);
    }
}

void TestChanbook::readsTheDeclaredEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("name");

    const QString chinese = QStringLiteral("北京 \"东门\" & <1>");
    // The text as it stands in the file; `chinese` is what the reader must give back after
    // unescaping.
    const QString chineseText = QStringLiteral("北京 &quot;东门&quot; &amp; &lt;1&gt;");
    QTest::newRow("UTF-8") << channelFile(chineseText, "UTF-8", QStringLiteral("UTF-8")) << chinese;
    QTest::newRow("no declaration") << channelFile(chineseText, "UTF-8", QString()) << chinese;
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBF") + channelFile(chineseText, "UTF-8", QStringLiteral("UTF-8"))
                                    << chinese;
    // The UTF-16 codec writes a byte order mark; the UTF-16LE row below has none and is found by
    // its "<\0?\0" start.
    QTest::newRow("UTF-16 with BOM") << channelFile(chineseText, "UTF-16", QStringLiteral("UTF-16")) << chinese;
    QTest::newRow("UTF-16LE without BOM") << channelFile(chineseText, "UTF-16LE", QStringLiteral("UTF-16")) << chinese;
    // Windows writes GBK under the GB2312 label; "镕" exists only in GBK.
    QTest::newRow("GBK labelled GB2312") << channelFile(QStringLiteral("朱镕"), "GBK", QStringLiteral("GB2312"))
                                         << QStringLiteral("朱镕");
    // Labels are matched without regard to case.
    QTest::newRow("lower-case label") << channelFile(chineseText, "GBK", QStringLiteral("gb2312")) << chinese;
    QTest::newRow("Big5") << channelFile(QStringLiteral("臺灣"), "Big5", QStringLiteral("Big5")) << QStringLiteral("臺灣");
    // Read in one pass: one at a time, these would take hours.
    QTest::newRow("many references beyond U+FFFF")
        << channelFile(QStringLiteral("&#x1F600;&#128512;").repeated(150000), "UTF-8", QStringLiteral("UTF-8"))
        << QStringLiteral("😀😀").repeated(150000);
    QTest::newRow("ISO-8859-1") << channelFile(QStringLiteral("Café"), "ISO-8859-1", QStringLiteral("ISO-8859-1"))
                                << QStringLiteral("Café");
}

void TestChanbook::readsTheDeclaredEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, name);

    writeFile(WorkingDirectory::published(), bytes);
    bool loaded = false;
    const ChannelList list = readList(&loaded);
    QVERIFY(loaded);
    QCOMPARE(list.groups, (QList<GroupInfo>{{QStringLiteral("g"), name, QString()}}));
    QCOMPARE(list.channels, (QList<ChannelInfo>{{QStringLiteral("d"), 3, name, QStringLiteral("g")}}));
}

// The expected read order is top, mid, leaf, because each is written inside its parent; "self",
// "ping" and "pong" are not written at all.
void TestChanbook::groupsNestUnderTheirParents()
{
    // Children before parents, a duplicate uid, a group that is its own parent and a
    // pair that are each other's parent.
    const QList<GroupInfo> groups = {
        {QStringLiteral("leaf"), QStringLiteral("Leaf"), QStringLiteral("mid")},
        {QStringLiteral("mid"), QStringLiteral("中间"), QStringLiteral("top")},
        {QStringLiteral("top"), QStringLiteral("Top"), QString()},
        {QStringLiteral("self"), QStringLiteral("Self"), QStringLiteral("self")},
        {QStringLiteral("ping"), QStringLiteral("Ping"), QStringLiteral("pong")},
        {QStringLiteral("pong"), QStringLiteral("Pong"), QStringLiteral("ping")},
    };
    publish({groups, {{QStringLiteral("d"), 1, QStringLiteral("In leaf"), QStringLiteral("leaf")}}});
    QVERIFY(chanbook().lastWritePublished());

    QDomDocument document;
    QVERIFY(document.setContent(readFile(WorkingDirectory::published())));
    QCOMPARE(document.doctype().name(), QStringLiteral("writeDomDoc"));
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("ChannelTree"));
    const QDomElement top = elementWith(document, QStringLiteral("Group"), QStringLiteral("groupUid"), QStringLiteral("top"));
    const QDomElement mid = elementWith(document, QStringLiteral("Group"), QStringLiteral("groupUid"), QStringLiteral("mid"));
    const QDomElement leaf = elementWith(document, QStringLiteral("Group"), QStringLiteral("groupUid"), QStringLiteral("leaf"));
    QCOMPARE(top.parentNode(), QDomNode(root));
    QCOMPARE(mid.parentNode(), QDomNode(top));
    QCOMPARE(leaf.parentNode(), QDomNode(mid));
    QCOMPARE(top.attribute(QStringLiteral("type")), QStringLiteral("2"));
    const QDomElement channel = document.elementsByTagName(QStringLiteral("Channel")).item(0).toElement();
    QCOMPARE(channel.parentNode(), QDomNode(leaf));
    QCOMPARE(channel.attribute(QStringLiteral("type")), QStringLiteral("1"));

    // Groups unreachable from the root are not written; readers get document order.
    const ChannelList list = readList();
    // Document order: top contains mid, which contains leaf.
    QCOMPARE(list.groups, (QList<GroupInfo>{groups.at(2), groups.at(1), groups.at(0)}));
}

void TestChanbook::orphansGoUnderTheRoot()
{
    const ChannelInfo orphan{QStringLiteral("d9"), 9, QStringLiteral("孤儿"), QStringLiteral("nowhere")};
    const QList<GroupInfo> groups = {{QStringLiteral("g"), QStringLiteral("G"), QString()},
                                     {QStringLiteral("lost"), QStringLiteral("Lost"), QStringLiteral("nowhere")}};
    publish({groups, {orphan}});

    QDomDocument document;
    QVERIFY(document.setContent(readFile(WorkingDirectory::published())));
    const QDomElement channel = document.elementsByTagName(QStringLiteral("Channel")).item(0).toElement();
    QCOMPARE(channel.parentNode(), QDomNode(document.documentElement()));
    const ChannelList list = readList();
    QCOMPARE(list.channels, QList<ChannelInfo>{orphan});
    QCOMPARE(list.groups, QList<GroupInfo>{groups.first()}); // "lost" has no parent to go under
}

// In the second addAllGroups call, "child" finds "top" among the earlier depths at 1 and lands at
// 2; "under" finds "loop" there at 0, so it is not placed either.
void TestChanbook::laterGroupListsNestUnderEarlierOnes()
{
    const GroupInfo top{QStringLiteral("top"), QStringLiteral("Top"), QString()};
    const GroupInfo loop{QStringLiteral("loop"), QStringLiteral("Loop"), QStringLiteral("loop")};
    const GroupInfo child{QStringLiteral("child"), QStringLiteral("Child"), QStringLiteral("top")};
    const GroupInfo underLoop{QStringLiteral("under"), QStringLiteral("Under loop"), QStringLiteral("loop")};
    chanbook().beginWrite();
    chanbook().addAllGroups({top, loop});
    chanbook().addAllGroups({child, underLoop});
    chanbook().endWrite();

    QDomDocument document;
    QVERIFY(document.setContent(readFile(WorkingDirectory::published())));
    const QDomElement element = elementWith(document, QStringLiteral("Group"), QStringLiteral("groupUid"), QStringLiteral("child"));
    QCOMPARE(element.parentNode().toElement().attribute(QStringLiteral("groupUid")), QStringLiteral("top"));
    QCOMPARE(readList().groups, (QList<GroupInfo>{top, child}));
}

void TestChanbook::groupChainsNoDeeperThanReadersAccept_data()
{
    QTest::addColumn<int>("groupCount");
    QTest::addColumn<bool>("published");
    // "ChannelTree", the groups, and a channel in the deepest group.
    QTest::newRow("as deep as readers accept") << Chanbook::maxNestingDepth - 2 << true;
    QTest::newRow("one level deeper") << Chanbook::maxNestingDepth - 1 << false;
    // A chain this long must be refused without exhausting the writer's stack.
    QTest::newRow("deep enough to overflow the stack") << 100000 << false;
}

void TestChanbook::groupChainsNoDeeperThanReadersAccept()
{
    QFETCH(int, groupCount);
    QFETCH(bool, published);

    // One chain, listed deepest first, with a channel at its end.
    ChannelList chain;
    // Group i has parent i-1 and group 0 is top-level; they are appended from the deepest up, so
    // every child comes before its parent.
    for (int i = groupCount - 1; i >= 0; --i) {
        chain.groups.append({QString::number(i), QStringLiteral("第%1层").arg(i), i ? QString::number(i - 1) : QString()});
    }
    chain.channels.append({QStringLiteral("d"), 1, QStringLiteral("Deepest"), QString::number(groupCount - 1)});
    publish(chain);

    QCOMPARE(chanbook().lastWritePublished(), published);
    // A refused write leaves nothing in the folder, not even a scratch file.
    QCOMPARE(WorkingDirectory::files(), published ? QStringList{QStringLiteral("Channel.xml")} : QStringList());
    if (published) {
        bool loaded = false;
        QVERIFY(sameContent(readList(&loaded), chain));
        QVERIFY(loaded);
    }
}

void TestChanbook::channelsOfUnplacedGroupsAreWritten_data()
{
    QTest::addColumn<QList<GroupInfo>>("groups");
    auto group = [](const char* uid, const char* parent) {
        return GroupInfo{QString::fromLatin1(uid), QStringLiteral("Group ") + QString::fromLatin1(uid), QString::fromLatin1(parent)};
    };
    QTest::newRow("missing parent") << QList<GroupInfo>{group("g", "nowhere")};
    QTest::newRow("own parent") << QList<GroupInfo>{group("g", "g")};
    QTest::newRow("loop of two") << QList<GroupInfo>{group("g", "h"), group("h", "g")};
    QTest::newRow("below a loop") << QList<GroupInfo>{group("h", "i"), group("i", "h"), group("g", "h")};
    // The later "g", whose parent is unknown, is the one children of uid "g" hang from, so the
    // channel of "g" still goes under the root.
    QTest::newRow("uid given again, last one unplaced") << QList<GroupInfo>{group("g", ""), group("g", "nowhere")};
}

void TestChanbook::channelsOfUnplacedGroupsAreWritten()
{
    QFETCH(QList<GroupInfo>, groups);

    const GroupInfo top{QStringLiteral("top"), QStringLiteral("Top"), QString()};
    const ChannelInfo placed{QStringLiteral("d1"), 1, QStringLiteral("In top"), top.groupUid};
    const ChannelInfo unplaced{QStringLiteral("d2"), 2, QStringLiteral("In g"), QStringLiteral("g")};
    // "top" is appended after the row's groups.
    publish({groups + QList<GroupInfo>{top}, {placed, unplaced}});
    QVERIFY(chanbook().lastWritePublished());

    QDomDocument document;
    QVERIFY(document.setContent(readFile(WorkingDirectory::published())));
    const QDomElement root = document.documentElement();
    QCOMPARE(elementWith(document, QStringLiteral("Channel"), QStringLiteral("deviceId"), QStringLiteral("d2")).parentNode(),
             QDomNode(root));
    QCOMPARE(elementWith(document, QStringLiteral("Channel"), QStringLiteral("deviceId"), QStringLiteral("d1")).parentNode(),
             QDomNode(elementWith(document, QStringLiteral("Group"), QStringLiteral("groupUid"), top.groupUid)));
    QCOMPARE(readList().channels, (QList<ChannelInfo>{placed, unplaced}));
}

void TestChanbook::writtenFilesStayWithinTheSizeLimit_data()
{
    QTest::addColumn<int>("overLimit");
    QTest::addColumn<bool>("published");
    QTest::newRow("at the limit") << 0 << true;
    QTest::newRow("one byte over") << 1 << false;
}

void TestChanbook::writtenFilesStayWithinTheSizeLimit()
{
    QFETCH(int, overLimit);
    QFETCH(bool, published);

    // One channel whose name fills the file up to the limit, and `overLimit` bytes more:
    // mostly "臺", which GB2312 lacks and which goes as an 8-byte reference.
    auto listWithName = [](qint64 bytes) {
        // Each "臺" is written as the 8 bytes "&#x81FA;" and each 'x' as one byte; for example 20
        // bytes give two "臺" and four 'x'.
        const QString name = QString(int(bytes / 8), QChar(0x81FA)) + QString(int(bytes % 8), QLatin1Char('x'));
        return ChannelList{{}, {{QStringLiteral("d"), 1, name, QStringLiteral("g")}}};
    };
    publish(listWithName(0));
    // The size of the file around an empty name; a name of maxFileSize minus this many bytes fills
    // the file exactly to the limit.
    const qint64 frame = QFileInfo(WorkingDirectory::published()).size();
    const ChannelList list = listWithName(Chanbook::maxFileSize - frame + overLimit);
    publish(list);

    QCOMPARE(chanbook().lastWritePublished(), published);
    // The new list, or, refused, the one published before it.
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    if (published)
        QCOMPARE(QFileInfo(WorkingDirectory::published()).size(), Chanbook::maxFileSize);
    bool loaded = false;
    // A refused write leaves the list published before it, the one with the empty name.
    QVERIFY(readList(&loaded).channels == (published ? list : listWithName(0)).channels);
    QVERIFY(loaded);
}

void TestChanbook::missingFileKeepsThePreviousList()
{
    publish(smallList());
    QVERIFY(sameContent(readList(), smallList()));
    // Taken away after a load, so the getters still hold smallList() when the next cycle finds no
    // file.
    QVERIFY(QFile::remove(WorkingDirectory::published()));

    // Set to the opposite of what the read should report, so the check proves that readList wrote
    // it.
    bool loaded = true;
    const ChannelList list = readList(&loaded);
    QVERIFY(!loaded);
    QVERIFY(sameContent(list, smallList()));
    QVERIFY(WorkingDirectory::files().isEmpty()); // endRead had nothing to move back
}

void TestChanbook::readerGetsTheOldListDuringAWrite()
{
    publish(smallList());
    const ChannelList next = demoChannelList(2, 2, 7);
    chanbook().beginWrite();
    chanbook().addAllGroups(next.groups);
    bool loaded = false;
    // The writer is mid-cycle, but the published file has not been touched yet.
    QVERIFY(sameContent(readList(&loaded), smallList())); // still published
    QVERIFY(loaded);
    chanbook().addAllChannels(next.channels);
    chanbook().endWrite();

    QVERIFY(sameContent(readList(&loaded), next));
    QVERIFY(loaded);
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
}

void TestChanbook::overlappingReaderDeletesItsStaleCopy()
{
    publish(smallList());
    // The reader now holds the list aside under the reading name; the publish below puts a newer
    // list under the published name.
    QVERIFY(chanbook().beginRead());
    const ChannelList next = demoChannelList(3, 1, 2);
    publish(next);
    QVERIFY(sameContent(loadedList(), smallList())); // the reader holds the list it loaded
    // Finding a newer list published, endRead drops its stale copy instead of putting it back.
    chanbook().endRead();

    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    QVERIFY(sameContent(readList(), next));
}

void TestChanbook::readerEndingDuringAWriteDoesNotBlockIt()
{
    // The reader puts the old list back while the new one is being built; the
    // writer's rename must still publish the new list over it.
    publish(smallList());
    QVERIFY(chanbook().beginRead());
    const ChannelList next = demoChannelList(3, 1, 4);
    chanbook().beginWrite();
    chanbook().endRead();
    // The reader's copy is back under the published name before the writer renames over it.
    QVERIFY(QFile::exists(WorkingDirectory::published()));
    chanbook().addAllGroups(next.groups);
    chanbook().addAllChannels(next.channels);
    chanbook().endWrite();

    QVERIFY(chanbook().lastWritePublished());
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    QVERIFY(sameContent(readList(), next));
}

void TestChanbook::leftoverReadingCopy_data()
{
    QTest::addColumn<bool>("hostile");
    QTest::addColumn<bool>("republished");
    QTest::newRow("older list, list published since") << false << true;
    QTest::newRow("hostile list, list published since") << true << true;
    QTest::newRow("older list, none published") << false << false;
    QTest::newRow("hostile list, none published") << true << false;
}

void TestChanbook::leftoverReadingCopy()
{
    QFETCH(bool, hostile);
    QFETCH(bool, republished);

    // A reader that died mid-cycle left its copy behind.
    writeFile(WorkingDirectory::reading(), hostile ? entityReferencedOften() : publishedFileOf(smallList()));
    const ChannelList next = demoChannelList(2, 2, 1);
    if (republished)
        publish(next);

    // A published list is newer than any copy left aside, so it wins; with none
    // published, the copy is the list and goes back into place.
    const bool expectLoaded = republished || !hostile;
    // A later publish wins; with none, a readable leftover goes back as the list, and a refused
    // one leaves empty lists.
    const ChannelList expected = republished ? next : hostile ? ChannelList() : smallList();
    // The second cycle checks that the first left the folder as a later reader expects: only
    // "Channel.xml".
    for (int cycle = 0; cycle < 2; ++cycle) {
        bool loaded = !expectLoaded;
        QVERIFY(sameContent(readList(&loaded), expected));
        QCOMPARE(loaded, expectLoaded);
        QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    }
}

void TestChanbook::failedWriteIsNotPublished()
{
    // An empty folder stands at the scratch name: the write must publish nothing, and the rmdir
    // below shows the folder is still there.
    QVERIFY(QDir().mkpath(WorkingDirectory::writing())); // a folder the file cannot replace
    publish(smallList());
    QVERIFY(!chanbook().lastWritePublished());
    QVERIFY(!QFile::exists(WorkingDirectory::published()));
    QVERIFY(QDir().rmdir(WorkingDirectory::writing()));

    // With the folder gone, the same list publishes normally.
    publish(smallList());
    QVERIFY(chanbook().lastWritePublished());
    QVERIFY(sameContent(readList(), smallList()));
}

void TestChanbook::plantedLinksAreNotFollowed_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("targetExists");
    QTest::addColumn<bool>("listPublished");
    QTest::addColumn<bool>("write");
    // The columns: a target present or not, a list published before the link is planted, and
    // whether a write follows it.
    QTest::newRow("scratch name, to a file") << WorkingDirectory::writing() << true << true << true;
    QTest::newRow("scratch name, to a file yet to be made") << WorkingDirectory::writing() << false << true << true;
    QTest::newRow("scratch name, nothing published yet") << WorkingDirectory::writing() << true << false << true;
    QTest::newRow("reading name, a list published") << WorkingDirectory::reading() << true << true << false;
    QTest::newRow("reading name, none published") << WorkingDirectory::reading() << true << false << false;
}

void TestChanbook::plantedLinksAreNotFollowed()
{
    QFETCH(QString, link);
    QFETCH(bool, targetExists);
    QFETCH(bool, listPublished);
    QFETCH(bool, write);

    // A file the publisher may write, outside the folder, holding a channel list that
    // a reader following the link would load.
    const QString target = QDir::current().absoluteFilePath(QStringLiteral("elsewhere.xml"));
    const QByteArray targetBytes = channelFile(QStringLiteral("elsewhere"), "UTF-8", QStringLiteral("UTF-8"));
    if (targetExists)
        writeFile(target, targetBytes);
    publish(smallList());
    QVERIFY(sameContent(readList(), smallList()));
    if (!listPublished)
        QVERIFY(QFile::remove(WorkingDirectory::published()));
    // The link is planted only after a list was read, so only the cycles that follow can meet it.
    QVERIFY(QFile::link(target, link));

    const ChannelList next = demoChannelList(2, 3, 5);
    if (write) {
        publish(next);
        QVERIFY(chanbook().lastWritePublished());
    }
    // Set to the opposite of the expected result, so readList must report it.
    bool loaded = !(write || listPublished);
    QVERIFY(sameContent(readList(&loaded), write ? next : smallList()));
    QCOMPARE(loaded, write || listPublished);
    // The target is neither made, removed nor written to, whichever name the link stood under.
    QCOMPARE(QFileInfo::exists(target), targetExists);
    if (targetExists)
        QCOMPARE(readFile(target), targetBytes);
}

void TestChanbook::readOnlyFolderIsReadInPlace_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("published list") << WorkingDirectory::published();
    QTest::newRow("list a reader that died left aside") << WorkingDirectory::reading();
}

void TestChanbook::readOnlyFolderIsReadInPlace()
{
    QFETCH(QString, file);

#ifdef Q_OS_LINUX
    const ChannelList list = demoChannelList(4, 2, 8);
    publish(list);
    // As if a reader had died holding the list aside under the reading name.
    if (file != WorkingDirectory::published())
        QVERIFY(QFile::rename(WorkingDirectory::published(), file));
    // Read-only from here on: nothing can be renamed, so each cycle has to read the file where it
    // stands.
    const std::unique_ptr<TestMount> readOnly = TestMount::readOnly(QStringLiteral("WallgridDB"));
    if (!readOnly)
        QSKIP("no read-only mount can be made here");
    for (int cycle = 0; cycle < 2; ++cycle) {
        bool loaded = false;
        QVERIFY(sameContent(readList(&loaded), list));
        QVERIFY(loaded);
        // Both cycles leave the file under the name it had.
        QCOMPARE(WorkingDirectory::files(), QStringList{QFileInfo(file).fileName()});
    }
#else
    QSKIP("the folder is made read-only with a bind mount");
#endif
}

void TestChanbook::stoppedLockHolderDoesNotHangReaders()
{
#ifdef Q_OS_UNIX
    publish(smallList());
    // Another process that took the folder's lock and stopped there.
    const int folder = ::open("WallgridDB", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folder >= 0);
    // Held through `folder`; the read cycle below cannot take the lock and gives up.
    QCOMPARE(::flock(folder, LOCK_EX), 0);
    bool loaded = true;
    readList(&loaded); // gives up after a few seconds
    QVERIFY(!loaded);
    ::close(folder);

    // A cycle that could not take the lock moved nothing.
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
    QVERIFY(sameContent(readList(&loaded), smallList()));
    QVERIFY(loaded);
#else
    QSKIP("the folder lock is a flock() on POSIX systems");
#endif
}

void TestChanbook::attributesAreReadLeniently()
{
    // Elements with no attributes give default fields, and the "Group" inside an unknown element
    // is read too, since the reader takes them wherever they stand.
    writeFile(WorkingDirectory::published(), "<ChannelTree><Group/><Channel/><Extra><Group groupUid=\"x\"/></Extra></ChannelTree>");
    bool loaded = false;
    const ChannelList list = readList(&loaded);
    QVERIFY(loaded);
    QCOMPARE(list.groups, (QList<GroupInfo>{GroupInfo(), {QStringLiteral("x"), QString(), QString()}}));
    QCOMPARE(list.channels, QList<ChannelInfo>{ChannelInfo()});
}

void TestChanbook::channelIndexIsDecimalOrZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << QStringLiteral("42") << 42;
    QTest::newRow("negative") << QStringLiteral("-3") << -3;
    // Read in base 10, so a leading zero gives 17, not 15.
    QTest::newRow("leading zero is not octal") << QStringLiteral("017") << 17;
    QTest::newRow("word") << QStringLiteral("abc") << 0;
    // The whole value must be a number; a numeric prefix is not enough.
    QTest::newRow("trailing letters") << QStringLiteral("12abc") << 0;
    QTest::newRow("hexadecimal") << QStringLiteral("0x1F") << 0;
    QTest::newRow("empty") << QString() << 0;
    // Beyond the range of int, the conversion fails and gives 0.
    QTest::newRow("too large") << QStringLiteral("99999999999") << 0;
    QTest::newRow("fraction") << QStringLiteral("1.5") << 0;
}

void TestChanbook::channelIndexIsDecimalOrZero()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    writeFile(WorkingDirectory::published(),
              QStringLiteral("<ChannelTree><Channel deviceId=\"d\" channelIndex=\"%1\"/></ChannelTree>").arg(text).toUtf8());
    const ChannelList list = readList();
    QCOMPARE(list.channels.size(), 1);
    QCOMPARE(list.channels.first().channelIndex, expected);
}

void TestChanbook::unparsableFilesGiveEmptyLists_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray valid = publishedFileOf(smallList());
    QTest::newRow("truncated") << valid.left(valid.size() / 2);
    QTest::newRow("cut in a character") << valid.left(valid.indexOf("\xB1\xB1") + 1); // inside "北"
    QTest::newRow("malformed") << QByteArray("<ChannelTree><Group groupUid=\"a\"></ChannelTree>");
    QTest::newRow("unquoted attribute") << QByteArray("<ChannelTree><Group groupUid=a/></ChannelTree>");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("binary") << QByteArray("\x00\xFF\xFE<\x01\x02>\x80", 8).repeated(100);
    // The declaration names an encoding no codec is found for, so decoding fails.
    QTest::newRow("unknown encoding") << QByteArray("<?xml version=\"1.0\" encoding=\"X-NO-SUCH\"?><ChannelTree/>");
    // One element more than maxNestingDepth, nested inside one another.
    QTest::newRow("nested too deep") << QByteArray("<Group>").repeated(Chanbook::maxNestingDepth + 1)
                                            + QByteArray("</Group>").repeated(Chanbook::maxNestingDepth + 1);
    QTest::newRow("nested too deep to crash the parser")
        << QByteArray("<Group>").repeated(100000) + QByteArray("</Group>").repeated(100000);
    QByteArray entities = "<!DOCTYPE r [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    // Entity b references a ten times, c references b ten times, and so on up to j, so "&j;" would
    // expand to 40 × 10^9 characters.
    for (char level = 'b'; level <= 'j'; ++level)
        entities += QByteArray("<!ENTITY ") + level + " \"" + QByteArray("&") .append(char(level - 1)).append(';').repeated(10) + "\">";
    QTest::newRow("entity expansion") << entities + "]><ChannelTree><Group groupName=\"&j;\"/></ChannelTree>";
    QTest::newRow("entity of 50,000 characters referenced 50,000 times") << entityReferencedOften();
    QTest::newRow("entity nesting 30,000 levels") << entityNesting(30000);
    QTest::newRow("entity nesting 5,000 levels") << entityNesting(5000);
    const QByteArray list = "<ChannelTree><Group groupUid=\"g\"/></ChannelTree>";
    // Every internal subset is refused, even one that declares an entity never used, or no entity
    // at all.
    QTest::newRow("unused entity") << withInternalSubset("<!ENTITY e \"x\">", list);
    QTest::newRow("parameter entity") << withInternalSubset("<!ENTITY % p \"<!ENTITY e 'x'>\"> %p;", list);
    QTest::newRow("subset without entities") << withInternalSubset("<!ELEMENT ChannelTree ANY>", list);
    // The '[' inside the quoted system id does not count; the one after it opens the subset.
    QTest::newRow("subset after a system id")
        << "<!DOCTYPE ChannelTree SYSTEM \"a[1].dtd\" [<!ENTITY e \"x\">]>" + list;
    // An entity that is never declared makes the text malformed.
    QTest::newRow("undeclared entity") << QByteArray("<ChannelTree><Group groupName=\"&e;\"/></ChannelTree>");
}

void TestChanbook::unparsableFilesGiveEmptyLists()
{
    QFETCH(QByteArray, bytes);

    // Once here, once on a small stack; each time after a list was loaded.
    for (const bool smallStack : {false, true}) {
        publish(smallList());
        QVERIFY(sameContent(readList(), smallList()));
        // Overwritten after a successful load: unlike a missing file, a file that cannot be parsed
        // must also clear the lists loaded before.
        writeFile(WorkingDirectory::published(), bytes);

        bool loaded = true;
        const ChannelList list = smallStack ? readListOnSmallStack(&loaded) : readList(&loaded);
        QVERIFY(!loaded);
        QVERIFY(list.groups.isEmpty());
        QVERIFY(list.channels.isEmpty());
        // The file is put back untouched for its publisher to replace.
        QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
        // Byte for byte the bytes written above.
        QCOMPARE(readFile(WorkingDirectory::published()), bytes);
    }
}

void TestChanbook::documentTypesWithoutSubsetAreRead_data()
{
    QTest::addColumn<QByteArray>("doctype");
    QTest::newRow("the writer's") << QByteArray("<!DOCTYPE writeDomDoc>");
    // The reader must accept the document without reading the system id, so a device that never
    // ends does no harm.
    QTest::newRow("system id, never fetched") << QByteArray("<!DOCTYPE ChannelTree SYSTEM \"/dev/zero\">");
    QTest::newRow("bracket inside an id") << QByteArray("<!DOCTYPE ChannelTree PUBLIC \"-//x//y//EN\" 'a[1].dtd'>");
}

void TestChanbook::documentTypesWithoutSubsetAreRead()
{
    QFETCH(QByteArray, doctype);
    writeFile(WorkingDirectory::published(), doctype + "<ChannelTree><Group groupUid=\"g\"/></ChannelTree>");
    bool loaded = false;
    QCOMPARE(readList(&loaded).groups, (QList<GroupInfo>{{QStringLiteral("g"), QString(), QString()}}));
    QVERIFY(loaded);
}

void TestChanbook::sizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("sparse");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("at the limit") << Chanbook::maxFileSize << false << true;
    QTest::newRow("one byte over") << Chanbook::maxFileSize + 1 << false << false;
    // resize() makes a sparse file of 300 MiB without writing that many bytes; it must be refused
    // by its size.
    QTest::newRow("a few hundred megabytes") << qint64(300) * 1024 * 1024 << true << false;
}

void TestChanbook::sizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, sparse);
    QFETCH(bool, accepted);

    publish(smallList());
    QVERIFY(sameContent(readList(), smallList()));
    {
        // The list, then white space (valid after the root element) or a sparse hole.
        QFile file(WorkingDirectory::published());
        // Append mode, so the spaces go after the root element, where white space is still valid
        // XML.
        QVERIFY(file.open(QIODevice::ReadWrite | QIODevice::Append));
        if (sparse)
            QVERIFY(file.resize(size));
        else
            QVERIFY(file.write(QByteArray(int(size - file.size()), ' ')) > 0);
        QCOMPARE(file.size(), size);
    }
    bool loaded = !accepted;
    const ChannelList list = readList(&loaded);
    QCOMPARE(loaded, accepted);
    QVERIFY(sameContent(list, accepted ? smallList() : ChannelList()));
    // The refused file keeps its size: it was neither truncated nor replaced.
    QCOMPARE(QFileInfo(WorkingDirectory::published()).size(), size);
}

void TestChanbook::directoryInPlaceOfTheFile()
{
    publish(smallList());
    QVERIFY(sameContent(readList(), smallList()));
    QVERIFY(QFile::remove(WorkingDirectory::published()));
    // A folder with something inside, under the published name, that the reader can neither read
    // nor remove.
    QVERIFY(QDir().mkpath(WorkingDirectory::published() + QStringLiteral("/inside")));

    bool loaded = true;
    const ChannelList list = readList(&loaded);
    QVERIFY(!loaded);
    QVERIFY(sameContent(list, smallList())); // nothing could be opened: the previous list stays
    QVERIFY(QFileInfo(WorkingDirectory::published() + QStringLiteral("/inside")).isDir());
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
}

void TestChanbook::pipeInPlaceOfTheFileDoesNotBlock()
{
#ifdef Q_OS_UNIX
    // A named pipe opened for reading waits for a writer, so a reader that opened it would never
    // return.
    QVERIFY(::mkfifo(QFile::encodeName(WorkingDirectory::published()).constData(), 0600) == 0);
    bool loaded = true;
    readList(&loaded); // would block forever if the pipe were opened
    QVERIFY(!loaded);
    // The pipe is left where it was.
    QCOMPARE(WorkingDirectory::files(), QStringList{QStringLiteral("Channel.xml")});
#else
    QSKIP("named pipes in the file system are a POSIX feature");
#endif
}

// Builds a main() with a QCoreApplication that runs the private slots in the order they are
// declared, which is why firstUseCreatesDataDirAndHoldsNoList runs first.
QTEST_GUILESS_MAIN(TestChanbook)
#include "tst_chanbook.moc"
