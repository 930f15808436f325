// The business object's connection half against a recording Relaydesk SDK: what reaches
// the SDK, what the callbacks turn into, the channel-file watch, start-up and shutdown.
#include "core/channelentry.h"
#include "business.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "hubreceiver.h"
#include "invokedtest.h"
#include "recordedcalls.h"
#include "recordingwall.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

using namespace WALLGRID;
namespace rec = relaydesk_recording;

// Registers the std::function types as metatypes so that QTest data columns and QFETCH can hold
// them.
Q_DECLARE_METATYPE(std::function<void(WallgridBusiness&)>)
Q_DECLARE_METATYPE(std::function<QList<UnsentChannel>(WallgridBusiness&)>)

namespace {

// Written into every channel entry at byte 220, as channelEntriesByteByByte expects.
const char* const kInvokerName = "alarmclient";

// The signal hub singleton whose signals the tests spy on or connect to.
WallgridSignals& hub()
{
    return ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
}

// Runs f on a thread of its own, as the SDK runs its callbacks.
void onOtherThread(const std::function<void()>& f)
{
    // join waits for the thread to end, so anything the callback does directly is finished on
    // return; deliveries queued to the GUI thread still need QTRY.
    std::thread thread(f);
    thread.join();
}

// Writes a 32-bit little-endian integer at a byte offset.
void putInt32(char* buffer, int offset, qint32 value)
{
    // Converting first and copying bytes avoids an unaligned store: 1 written at offset 16 becomes
    // bytes 01 00 00 00 at offsets 16 to 19 on any host.
    const qint32 little = qToLittleEndian(value);
    std::memcpy(buffer + offset, &little, sizeof little);
}

// A layout report written byte by byte at the documented offsets.
RelaydeskLayoutReport layoutReport(qint32 count, qint32 rows, qint32 columns, qint32 arrangeFlag,
                                   const QVector<QPair<qint32, qint32>>& entries)
{
    // Starts from zeros so that every field not written reads zero. Entry i's screen index sits at
    // 80 + 56·i and its split 8 bytes later, so entry 2 uses offsets 192 and 200.
    std::vector<char> bytes(sizeof(RelaydeskLayoutReport), '\0');
    auto put = [&bytes](int offset, qint32 value) { putInt32(bytes.data(), offset, value); };
    put(16, count);
    put(28, rows);
    put(32, columns);
    put(44, arrangeFlag);
    for (int i = 0; i < entries.size(); ++i) {
        put(80 + 56 * i, entries[i].first);
        put(80 + 56 * i + 8, entries[i].second);
    }
    RelaydeskLayoutReport report;
    // Copied whole into the struct, so no member name of RelaydeskLayoutReport is relied on.
    std::memcpy(&report, bytes.data(), sizeof report);
    return report;
}


// Hex text makes a failing comparison show which byte differs.
QByteArray hex(const char* field, int size)
{
    return QByteArray(field, size).toHex();
}

} // namespace

// All tests share the one business singleton and the recording SDK, whose call log init() clears.
class TestWallgridBusiness : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { rec::clearCalls(); }
    void startUpRegistersCallbacksAndStartsWatch();
    void operationsReachTheSdk();
    void channelEntriesByteByByte();
    void channelTableHoldsAtMost108();
    void valuesTheWireCannotCarryAreNotSent_data();
    void valuesTheWireCannotCarryAreNotSent();
    void textsAreCutAtCharacterBoundary_data();
    void textsAreCutAtCharacterBoundary();
    void connectedStatusRequestsLayoutBeforeSignal();
    void failedStatusCallsNothing_data();
    void failedStatusCallsNothing();
    void layoutReportBecomesLayoutInfo_data();
    void layoutReportBecomesLayoutInfo();
    void channelFileWatchReloadsOncePerChange();
    void shutdownReleasesSdkInOrder_data();
    void shutdownReleasesSdkInOrder();

private:
    QTemporaryDir m_programDir;
    // Counts calls to the channel tree reloader registered in initTestCase.
    int m_reloads = 0;
};

void TestWallgridBusiness::initTestCase()
{
    QVERIFY(m_programDir.isValid());
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    // Registered before business() so that the reload done during the start is counted as well;
    // startUpRegistersCallbacksAndStartsWatch expects exactly one.
    WallgridBusiness::setChannelTreeReloader([this] { ++m_reloads; });
    business();
}

void TestWallgridBusiness::startUpRegistersCallbacksAndStartsWatch()
{
    // Calls made before this test's init() cleared the log: check what the start left.
    QVERIFY(rec::wall());
    // The start did one reload and created the database file under WallgridDB in the working
    // directory.
    QCOMPARE(m_reloads, 1);
    QVERIFY(QDir(m_programDir.path()).exists(QStringLiteral("WallgridDB/Wallgrid.db")));
    // The first QTimer child is taken to be the channel-file watch; it must be running, repeating
    // and firing every 10000 ms.
    auto* timer = business().findChild<QTimer*>();
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 10000);
    QVERIFY(!timer->isSingleShot());
}

void TestWallgridBusiness::operationsReachTheSdk()
{
    // Stored so that the "connect stored" case can find the address and port by the name "wall A".
    MatrixServerInfo server;
    server.serverUid = QStringLiteral("{uid-a}");
    server.serverName = QStringLiteral("wall A");
    server.serverIp = QStringLiteral("192.168.1.20");
    server.serverPort = 9100;
    business().addServer(server);

    // As many screens as the SDK takes, and one more.
    QList<int> wholeWall;
    QStringList wholeIndexes;
    // Screen numbers start at 1 while the SDK takes indexes from 0, so the expected call lists 0
    // to RELAYDESK_MAX_SCREENS − 1.
    for (int i = 1; i <= RELAYDESK_MAX_SCREENS; ++i) {
        wholeWall << i;
        wholeIndexes << QString::number(i - 1);
    }
    const QString wholeCall = QStringLiteral("setScreenOrder([%1],%2)").arg(wholeIndexes.join(',')).arg(RELAYDESK_MAX_SCREENS);
    // Each case runs one action and lists, in order, every SDK call it must cause. An unknown name
    // still connects, with an empty address and port 9010, and arranging enables the wall first. A
    // wall size alone comes wrapped in a batch; inside a batch, only the outer begin and end are
    // sent, and ending a batch that was never begun sends nothing. An order longer than the wall
    // is cut to RELAYDESK_MAX_SCREENS entries.
    const struct
    {
        const char* what;
        std::function<void(WallgridBusiness&)> act;
        QStringList calls;
    } cases[] = {
        {"connect stored", [](auto& b) { b.connectServer(QStringLiteral("wall A")); },
         {"connectServer(192.168.1.20,9100)"}},
        {"connect unknown", [](auto& b) { b.connectServer(QStringLiteral("nobody")); },
         {"connectServer(,9010)"}},
        {"disconnect", [](auto& b) { b.disconnectServer(); }, {"disconnectServer()"}},
        {"enable", [](auto& b) { b.setWallEnabled(true); }, {"setWallEnabled(0,1)"}},
        {"disable", [](auto& b) { b.setWallEnabled(false); }, {"setWallEnabled(0,0)"}},
        {"arrange on", [](auto& b) { b.setArrangeMode(true); },
         {"setWallEnabled(0,1)", "setArrangeMode(1)"}},
        {"arrange off", [](auto& b) { b.setArrangeMode(false); },
         {"setWallEnabled(0,1)", "setArrangeMode(0)"}},
        {"wall size", [](auto& b) { b.setWallSize(2, 6); },
         {"setBatchUpdate(1)", "setWallEnabled(0,1)", "setWallSize(2,6)", "setBatchUpdate(0)"}},
        {"wall size in a batch", [](auto& b) { b.setBatchUpdate(true); b.setWallSize(2, 6); b.splitScreen(1, 9); b.setBatchUpdate(false); },
         {"setBatchUpdate(1)", "setWallEnabled(0,1)", "setWallSize(2,6)", "splitScreen(0,9)", "setBatchUpdate(0)"}},
        {"batch end without a start", [](auto& b) { b.setBatchUpdate(false); }, {}},
        {"order", [](auto& b) { b.setScreenOrder({3, 1, 2}); }, {"setScreenOrder([2,0,1],3)"}},
        {"order of 14", [&](auto& b) { b.setScreenOrder(wholeWall.mid(0, 14)); },
         {"setScreenOrder([0,1,2,3,4,5,6,7,8,9,10,11,12,13],14)"}},
        {"order of the largest wall", [&](auto& b) { b.setScreenOrder(wholeWall); }, {wholeCall}},
        {"order beyond the largest wall", [&](auto& b) { b.setScreenOrder(wholeWall + QList<int>{65}); }, {wholeCall}},
        {"empty order", [](auto& b) { b.setScreenOrder({}); }, {"setScreenOrder([],0)"}},
        {"split", [](auto& b) { b.splitScreen(3, 9); }, {"splitScreen(2,9)"}},
        {"clear", [](auto& b) { b.clearScreenChannels(5); }, {"clearScreenChannels(4,0)"}},
    };
    // Clearing the log per case keeps one case's calls out of the next; on a mismatch, the message
    // names the case and what was recorded.
    for (const auto& c : cases) {
        rec::clearCalls();
        c.act(business());
        QVERIFY2(recordedCalls() == c.calls,
                 qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(c.what), recordedCalls().join(QLatin1Char(' ')))));
    }
}

void TestWallgridBusiness::channelEntriesByteByByte()
{
    // With UTF-8 as the locale codec, the expected bytes of the second name equal its UTF-8 form.
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    const QList<ChannelInfo> channels{
        {QStringLiteral("DEV-0001"), 0, QStringLiteral("Gate east"), QStringLiteral("{g1}")},
        {QStringLiteral("DEV-0002"), 6, QStringLiteral("大门"), QStringLiteral("{g2}")},
    };
    business().setScreenChannels(1, channels);
    QCOMPARE(recordedCalls(), QStringList{QStringLiteral("setScreenChannels(0,2)")});
    const auto entries = rec::lastChannelEntries();
    QCOMPARE(int(entries.size()), 2);

    for (int i = 0; i < 2; ++i) {
        // Builds a 288-byte entry from zeros: the name at 0, the device id at 124, the channel
        // index + 1 at 208, the position i + 1 at 212, the value 1 at 216, the invoker name at 220
        // and 0 at 284. For the second channel, index 6 gives channel number 7 at position 2.
        std::vector<char> bytes(288, '\0');
        auto text = [&bytes](int offset, const QByteArray& value) {
            std::memcpy(bytes.data() + offset, value.constData(), size_t(value.size()));
        };
        auto number = [&bytes](int offset, qint32 value) { putInt32(bytes.data(), offset, value); };
        text(0, channels[i].channelName.toUtf8());
        text(124, channels[i].deviceId.toUtf8());
        number(208, channels[i].channelIndex + 1);
        number(212, i + 1);
        number(216, 1);
        text(220, QByteArray(kInvokerName));
        number(284, 0);
        const QByteArray expected(bytes.data(), int(bytes.size()));
        // The recorded entry is read as raw bytes, so every byte not set above must be zero as
        // well.
        const QByteArray actual(reinterpret_cast<const char*>(&entries[size_t(i)]), 288);
        QCOMPARE(actual.toHex(), expected.toHex());
    }
}

// 120 channels go in and only the first 108 are sent; the last one has position 108 and channel
// number 108, its index 107 plus one.
void TestWallgridBusiness::channelTableHoldsAtMost108()
{
    QList<ChannelInfo> channels;
    for (int i = 0; i < 120; ++i)
        channels << ChannelInfo{QStringLiteral("DEV"), i, QStringLiteral("ch %1").arg(i), QString()};
    business().setScreenChannels(2, channels);
    QCOMPARE(recordedCalls(), QStringList{QStringLiteral("setScreenChannels(1,108)")});
    const auto entries = rec::lastChannelEntries();
    QCOMPARE(int(entries.size()), 108);
    QCOMPARE(entries.back().position, 108);
    QCOMPARE(entries.back().channelNumber, 108);
}

void TestWallgridBusiness::valuesTheWireCannotCarryAreNotSent_data()
{
    QTest::addColumn<std::function<QList<UnsentChannel>(WallgridBusiness&)>>("act");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<int>>("sentNumbers"); // channel numbers of the entries sent
    QTest::addColumn<QStringList>("unsent");     // names of the channels returned as not sent

    constexpr int intMin = std::numeric_limits<int>::min();
    constexpr int intMax = std::numeric_limits<int>::max();
    const ChannelInfo gate{QStringLiteral("DEV-1"), 0, QStringLiteral("gate"), QString()};
    const ChannelInfo last{QStringLiteral("DEV-1"), intMax, QStringLiteral("last"), QString()};
    const ChannelInfo negative{QStringLiteral("DEV-1"), -5, QStringLiteral("neg"), QString()};
    const ChannelInfo longId{QStringLiteral("DEV-0123456789abc"), 2, QStringLiteral("long"), QString()};
    using Act = std::function<QList<UnsentChannel>(WallgridBusiness&)>;
    // Wraps an action that returns nothing so it fits the column's type, giving an empty unsent
    // list.
    auto none = [](std::function<void(WallgridBusiness&)> act) {
        return Act([act](auto& b) { act(b); return QList<UnsentChannel>(); });
    };
    // Channel number channelIndex + 1 has no 32-bit value, and a device id cut short would
    // name another device: those are left out and returned, the others go, numbered anew.
    QTest::newRow("channel INT_MAX") << Act([=](auto& b) { return b.setScreenChannels(1, {last, gate}); })
                                     << QStringList{"setScreenChannels(0,1)"} << QList<int>{1} << QStringList{"last"};
    // Of gate, long, gate, the two gates go out at positions 1 and 2, both numbered 1 because both
    // have index 0.
    QTest::newRow("device id of 17 bytes") << Act([=](auto& b) { return b.setScreenChannels(1, {gate, longId, gate}); })
                                           << QStringList{"setScreenChannels(0,2)"} << QList<int>{1, 1}
                                           << QStringList{"long"};
    QTest::newRow("none can be sent") << Act([=](auto& b) { return b.setScreenChannels(1, {last, longId}); })
                                      << QStringList() << QList<int>() << QStringList{"last", "long"};
    // A number that fits goes to the server, which refuses it.
    QTest::newRow("channel -5") << Act([=](auto& b) { return b.setScreenChannels(1, {negative}); })
                                << QStringList{"setScreenChannels(0,1)"} << QList<int>{-4} << QStringList();
    // Screen number - 1 has no 32-bit value.
    QTest::newRow("split INT_MIN") << none([](auto& b) { b.splitScreen(intMin, 4); }) << QStringList() << QList<int>()
                                   << QStringList();
    QTest::newRow("clear INT_MIN") << none([](auto& b) { b.clearScreenChannels(intMin); }) << QStringList()
                                   << QList<int>() << QStringList();
    QTest::newRow("channels INT_MIN") << Act([=](auto& b) { return b.setScreenChannels(intMin, {gate}); })
                                      << QStringList() << QList<int>() << QStringList();
    // One unsendable screen number drops the whole order call, not just that entry.
    QTest::newRow("order INT_MIN") << none([](auto& b) { b.setScreenOrder({2, intMin}); }) << QStringList()
                                   << QList<int>() << QStringList();
    // INT_MAX − 1 is representable, so the largest screen number still goes out.
    QTest::newRow("split INT_MAX") << none([](auto& b) { b.splitScreen(intMax, 4); })
                                   << QStringList{QStringLiteral("splitScreen(%1,4)").arg(intMax - 1)} << QList<int>()
                                   << QStringList();
}

void TestWallgridBusiness::valuesTheWireCannotCarryAreNotSent()
{
    QFETCH(std::function<QList<UnsentChannel>(WallgridBusiness&)>, act);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, sentNumbers);
    QFETCH(QStringList, unsent);
    const QList<UnsentChannel> returned = act(business());
    QCOMPARE(recordedCalls(), calls);
    QStringList returnedNames;
    for (const UnsentChannel& u : returned) {
        returnedNames << u.channel.channelName;
        QVERIFY(!u.reason.isEmpty());
    }
    QCOMPARE(returnedNames, unsent);
    // Nothing was sent, so this call has no entries to check.
    if (sentNumbers.isEmpty())
        return;
    const auto entries = rec::lastChannelEntries();
    QList<int> numbers;
    for (size_t i = 0; i < entries.size(); ++i) {
        numbers << entries[i].channelNumber;
        // Positions run 1, 2, … over the entries actually sent, closing the gaps that dropped
        // channels leave.
        QCOMPARE(entries[i].position, int(i) + 1);
    }
    QCOMPARE(numbers, sentNumbers);
}

void TestWallgridBusiness::textsAreCutAtCharacterBoundary_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("expected"); // bytes before the zero padding

    const QString han = QStringLiteral("门");
    // The size is the whole field, and its last byte always stays zero: 16 ASCII bytes fit in 17,
    // while 150 'a' give 99 bytes in a field of 100.
    QTest::newRow("fits") << QByteArray("UTF-8") << QStringLiteral("0123456789abcdef") << 17
                          << QByteArray("0123456789abcdef");
    QTest::newRow("ascii too long") << QByteArray("UTF-8") << QString(150, QLatin1Char('a')) << 100
                                    << QByteArray(99, 'a');
    // 门 takes three bytes in UTF-8, so 99 usable bytes hold 33 of them, and 'a' plus five of them
    // fill 16 of the 17.
    QTest::newRow("utf-8 three-byte") << QByteArray("UTF-8") << QString(40, han.at(0)) << 100
                                      << QString(33, han.at(0)).toUtf8();
    QTest::newRow("utf-8 odd start") << QByteArray("UTF-8") << QLatin1Char('a') + QString(8, han.at(0))
                                     << 17 << (QLatin1Char('a') + QString(5, han.at(0))).toUtf8();
    // In GB18030 the same character takes two bytes, so 'a' plus seven of them use 15 of 16 usable
    // bytes, and an eighth would not fit.
    QTest::newRow("gb18030 two-byte") << QByteArray("GB18030") << QLatin1Char('a') + QString(10, han.at(0))
                                      << 17 << QTextCodec::codecForName("GB18030")->fromUnicode(
                                             QLatin1Char('a') + QString(7, han.at(0)));
    // Thirteen 'a' plus a character outside the Basic Multilingual Plane, four bytes in UTF-8,
    // would need 17 of 16 usable bytes, so that character is left out whole.
    QTest::newRow("surrogate pair kept whole")
        << QByteArray("UTF-8") << QString(13, QLatin1Char('a')) + QStringLiteral("\U0001F600") << 17
        << QByteArray(13, 'a');
}

void TestWallgridBusiness::textsAreCutAtCharacterBoundary()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);
    QFETCH(int, size);
    QFETCH(QByteArray, expected);
    QTextCodec::setCodecForLocale(QTextCodec::codecForName(codec));

    // Eight guard bytes of 0x55 after the field catch any write past `size`.
    QByteArray field(size + 8, '\x55'); // guard bytes after the field must stay untouched
    copyLocal8Bit(field.data(), size, text);
    // Resets the locale codec so that this row's choice does not reach later rows and tests.
    QTextCodec::setCodecForLocale(nullptr);

    QByteArray padded = expected;
    // The rest of the field, up to `size`, must come back filled with zeros.
    padded.append(QByteArray(size - expected.size(), '\0'));
    QCOMPARE(hex(field.constData(), size), padded.toHex());
    QCOMPARE(field.mid(size), QByteArray(8, '\x55'));
}

void TestWallgridBusiness::connectedStatusRequestsLayoutBeforeSignal()
{
    // Connecting to "wall A" sets the name that the connect-state signal carries; the call log is
    // then cleared so that only what the callback causes is compared.
    business().connectServer(QStringLiteral("wall A"));
    rec::clearCalls();
    HubReceiver receiver;
    // A direct connection logs the signal on the callback's own thread into the same call log, so
    // its order against requestLayout can be checked.
    auto noteSignal = connect(&hub(), &WallgridSignals::signalServerConnectState, &hub(),
                              [](const QString& name, bool ok) {
                                  rec::note(QStringLiteral("signal(%1,%2)").arg(name).arg(ok).toStdString());
                              }, Qt::DirectConnection);
    // Status 0, fired from another thread, counts as connected.
    onOtherThread([] { QVERIFY(rec::fireConnectState(0)); });
    // Disconnected so that later tests' emissions do not land in the log.
    disconnect(noteSignal);

    QCOMPARE(recordedCalls(), (QStringList{QStringLiteral("requestLayout()"), QStringLiteral("signal(wall A,1)")}));
    // HubReceiver records on the GUI thread, after the callback thread has returned, hence the
    // QTRY.
    QTRY_COMPARE(receiver.states.size(), 1);
    QCOMPARE(receiver.states.first(), qMakePair(QStringLiteral("wall A"), true));
    QVERIFY(receiver.allOnGuiThread());
}

// The nonzero statuses tried here, including a negative one, report failure under the current name
// and call nothing.
void TestWallgridBusiness::failedStatusCallsNothing_data()
{
    QTest::addColumn<int>("status");
    QTest::newRow("refused") << 1;
    QTest::newRow("lost") << 4;
    QTest::newRow("negative") << -7;
}

void TestWallgridBusiness::failedStatusCallsNothing()
{
    QFETCH(int, status);
    // "nobody" is not stored, yet the signal still carries that name.
    business().connectServer(QStringLiteral("nobody"));
    rec::clearCalls();
    HubReceiver receiver;
    onOtherThread([status] { QVERIFY(rec::fireConnectState(status)); });
    QTRY_COMPARE(receiver.states.size(), 1);
    QCOMPARE(receiver.states.first(), qMakePair(QStringLiteral("nobody"), false));
    QCOMPARE(recordedCalls(), QStringList());
}

void TestWallgridBusiness::layoutReportBecomesLayoutInfo_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<QList<int>>("expectedNumbers");
    QTest::addColumn<QList<int>>("expectedSplits");

    // Every row reports the same three entries: screen indexes 2, 0, 1 split 9, 4, 1.
    QTest::newRow("video page") << 3 << 0 << 1 << QList<int>{3, 1, 2} << QList<int>{9, 4, 1};
    // Indexes 2, 0 and 1 become screen numbers 3, 1 and 2. Flag 0 gives page 1, and the other
    // flags tried, 5 and −1, give page 2; a count of 0 or below yields no screens even though
    // three entries are written.
    QTest::newRow("numbering page") << 3 << 5 << 2 << QList<int>{3, 1, 2} << QList<int>{9, 4, 1};
    QTest::newRow("negative flag") << 3 << -1 << 2 << QList<int>{3, 1, 2} << QList<int>{9, 4, 1};
    QTest::newRow("no screens") << 0 << 0 << 1 << QList<int>{} << QList<int>{};
    QTest::newRow("negative count") << -3 << 0 << 1 << QList<int>{} << QList<int>{};
}

void TestWallgridBusiness::layoutReportBecomesLayoutInfo()
{
    QFETCH(int, count);
    QFETCH(int, flag);
    QFETCH(int, expectedPage);
    QFETCH(QList<int>, expectedNumbers);
    QFETCH(QList<int>, expectedSplits);

    // One row and three columns, with three entries written whatever the count says.
    const auto report = layoutReport(count, 1, 3, flag, {{2, 9}, {0, 4}, {1, 1}});
    HubReceiver receiver;
    onOtherThread([&report] { QVERIFY(rec::fireLayout(report)); });
    QTRY_COMPARE(receiver.layouts.size(), 1);
    QVERIFY(receiver.allOnGuiThread());
    const MatrixCellsLayoutInfo info = receiver.layouts.first();
    // screenCount follows the screens actually produced, not the raw count, so −3 gives 0.
    QCOMPARE(info.screenCount, expectedNumbers.size());
    QCOMPARE(info.layoutPage, expectedPage);
    QCOMPARE(info.rows, 1);
    QCOMPARE(info.columns, 3);
    QCOMPARE(info.screenNumbers, expectedNumbers);
    QList<int> splitNumbers;
    QList<int> splits;
    for (const ScreenSplitInfo& split : info.screenSplits) {
        splitNumbers << split.screenNumber;
        splits << split.splitCount;
    }
    QCOMPARE(splitNumbers, expectedNumbers);
    QCOMPARE(splits, expectedSplits);
    QCOMPARE(recordedCalls(), QStringList()); // a report asks the SDK for nothing
}

// The watch reloads only when the file appears, gets a newer modification time or disappears;
// checks in between do nothing.
void TestWallgridBusiness::channelFileWatchReloadsOncePerChange()
{
    const int atStart = m_reloads;
    QFile file(WallgridBusiness::channelFile);
    // Calls the timer's slot directly instead of waiting 10 s for the timer, then returns the
    // reload count.
    auto check = [this] { business().slotDetectChannelXMLTimerTimeout(); return m_reloads; };

    QCOMPARE(check(), atStart); // absent, and absent at start
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<ChannelTree/>");
    file.close();
    QCOMPARE(check(), atStart + 1); // appeared
    QCOMPARE(check(), atStart + 1); // unchanged
    QCOMPARE(check(), atStart + 1);

    // Opening for append writes nothing; only the modification time, set 5 s ahead, changes.
    QVERIFY(file.open(QIODevice::Append));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    QCOMPARE(check(), atStart + 2); // touched
    QCOMPARE(check(), atStart + 2);

    QVERIFY(file.remove());
    QCOMPARE(check(), atStart + 3); // gone
    QCOMPARE(check(), atStart + 3);
}

void TestWallgridBusiness::shutdownReleasesSdkInOrder_data()
{
    // "1" tells the recording SDK, through RELAYDESK_RECORDING_NO_OBJECT, to return no wall
    // object.
    QTest::addColumn<QByteArray>("noObject");
    QTest::addColumn<QStringList>("expected");
    // With an object, the whole life is logged: the SDK init, the object, the callbacks and the
    // child's connect, then at exit the disconnect and the two releases in that order. Without
    // one, only the SDK's init, the null object and the release appear.
    QTest::newRow("object") << QByteArray("0")
                            << QStringList{"InitRelaydeskSdk()", "GetWallgrid()",
                                           "setCallbacks(self,set,set,set,null,null)",
                                           "connectServer(,9010)", "disconnectServer()",
                                           "ReleaseWallgrid(wall)", "ReleaseRelaydeskSdk()"};
    QTest::newRow("no object") << QByteArray("1")
                               << QStringList{"InitRelaydeskSdk()", "GetWallgrid()=null",
                                              "ReleaseRelaydeskSdk()"};
}

void TestWallgridBusiness::shutdownReleasesSdkInOrder()
{
    QFETCH(QByteArray, noObject);
    QFETCH(QStringList, expected);
    // The shutdown only happens when a process ends, so the same executable runs again as a child
    // with --child and this directory. The recording SDK writes its log to the file named in
    // RELAYDESK_RECORDING_LOG.
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("sdk.log"));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("RELAYDESK_RECORDING_LOG"), log);
    env.insert(QStringLiteral("RELAYDESK_RECORDING_NO_OBJECT"), QString::fromLatin1(noObject));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), dir.path()});
    // A hanging child fails the test within 15 s; exit code 3 from runChild means that the connect
    // was not answered with a failure.
    QVERIFY(child.waitForFinished(15000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);

    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // One call per line, with empty lines dropped.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, expected);
}

// A whole business life in a process of its own: start, connect to an unknown server,
// end. Without an SDK object the connect must still be answered, with "failed".
static int runChild(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The child works in the parent's temporary directory, so its database goes there.
    QDir::setCurrent(QString::fromLocal8Bit(argv[2]));
    // The spy exists before the connect, so an answer emitted during the call itself is also
    // caught.
    QSignalSpy states(&hub(), &WallgridSignals::signalServerConnectState);
    business().connectServer(QString());
    // Only without an SDK object must an answer come, and it must say not connected; with an
    // object, nothing is awaited.
    if (!rec::wall()) {
        if (!states.wait(5000) || states.first().at(1).toBool())
            return 3;
    }
    return 0;
}

int main(int argc, char* argv[])
{
    // Exactly two arguments with "--child" first select the child run; anything else runs the
    // tests.
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    return runInvokedTest<TestWallgridBusiness>(argc, argv);
}

#include "tst_wallgridbusiness.moc"
