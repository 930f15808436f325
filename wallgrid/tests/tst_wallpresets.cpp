// Wall presets: saved from the wall as the server reports it and the channels this
// workstation sent, kept in the database file, recalled on a real matrixsim as one batch of
// what differs; planned against walls they do not fit; carried in files, refusing any that
// are not whole preset files.
#include "core/wallgridbusiness.h"
#include "business.h"
#include "core/wallpresetflow.h"
#include "core/wallstore.h"
#include "hubreceiver.h"
#include "invokedtest.h"
#include "matrixsimprocess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <limits>

// Declared so WallPreset and ScreenChannels can serve as QTest::addColumn data columns and be read
// with QFETCH.
Q_DECLARE_METATYPE(WALLGRID::WallPreset)
Q_DECLARE_METATYPE(WALLGRID::ScreenChannels)

using namespace WALLGRID;
using relaydesk_testing::MatrixSimProcess;
using relaydesk_testing::freeLoopbackPort;

namespace {

// Makes channels c from first to first+count-1, each on device DEV-(c/8) at index c%8; for
// example, c = 10 gives DEV-1, index 2, "Camera 10".
QList<ChannelInfo> cameras(int first, int count)
{
    QList<ChannelInfo> channels;
    for (int c = first; c < first + count; ++c)
        channels << ChannelInfo{QStringLiteral("DEV-%1").arg(c / 8), c % 8, QStringLiteral("Camera %1").arg(c), QStringLiteral("g")};
    return channels;
}

// reversed(4) gives 4, 3, 2, 1, a screen order that differs from the plain one.
QList<int> reversed(int count)
{
    QList<int> order;
    for (int number = count; number >= 1; --number)
        order << number;
    return order;
}

// A report of rows x columns screens in plain order, each split in 4, with channel counts.
MatrixCellsLayoutInfo wall(int rows, int columns, const QMap<int, int>& channelCounts = {})
{
    MatrixCellsLayoutInfo info;
    info.rows = rows;
    info.columns = columns;
    info.screenCount = rows * columns;
    for (int number = 1; number <= rows * columns; ++number) {
        ScreenSplitInfo split;
        split.screenNumber = number;
        split.splitCount = 4;
        // Screens missing from channelCounts get 0 from QMap::value.
        split.channelCount = channelCounts.value(number);
        info.screenSplits << split;
        info.screenNumbers << number;
    }
    return info;
}

// known false marks a screen whose channels are unknown; a data row shows that the plan then
// leaves that screen's channels alone.
PresetScreen screen(int number, int split, const QList<ChannelInfo>& channels, bool known = true)
{
    PresetScreen s;
    s.screenNumber = number;
    s.split = split;
    s.channelsKnown = known;
    s.channels = channels;
    return s;
}

WallPreset preset(int rows, int columns, const QList<PresetScreen>& screens, QList<int> order = {})
{
    WallPreset p;
    p.name = QStringLiteral("Night shift");
    p.rows = rows;
    p.columns = columns;
    // Appends numbers counting from 1 until order has rows x columns entries, so preset(3, 4, {})
    // gets 1 to 12 and a full order passed in is kept as it is.
    for (int number = 1; order.size() < rows * columns; ++number)
        order << number;
    p.order = order;
    p.screens = screens;
    return p;
}

// Turns a plan into short text steps for data rows to compare: the size, the count of the order,
// each split as screen:split and each channel list as screen:count.
QStringList describe(const RecallPlan& plan)
{
    QStringList steps;
    if (plan.setWallSize)
        steps << QStringLiteral("size %1x%2").arg(plan.rows).arg(plan.columns);
    if (!plan.order.isEmpty())
        steps << QStringLiteral("order %1").arg(plan.order.size());
    for (const auto& split : plan.splits)
        steps << QStringLiteral("split %1:%2").arg(split.first).arg(split.second);
    for (const auto& channels : plan.channels)
        steps << QStringLiteral("channels %1:%2").arg(channels.first).arg(channels.second.size());
    return steps;
}

} // namespace

class TestWallPresets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void plansOnlyWhatDiffers_data();
    void plansOnlyWhatDiffers();
    void exportImportRoundTrip();
    void importRefusesWhatIsNotAPresetFile_data();
    void importRefusesWhatIsNotAPresetFile();
    void storeKeepsPresetsPerServer();
    void recallRoundTripOnTheSimulator_data();
    void recallRoundTripOnTheSimulator();

private:
    QJsonObject dump(const QString& address, quint16 port);
    MatrixCellsLayoutInfo freshReport();

    QTemporaryDir m_programDir;
    QString m_database;
};

// Each row of recallRoundTripOnTheSimulator adds its own server to the same database.
void TestWallPresets::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    // Called only for what it sets up: afterwards the database file must exist under the program
    // folder.
    business();
    m_database = m_programDir.filePath(QStringLiteral("WallgridDB/Wallgrid.db"));
    QVERIFY(QFile::exists(m_database));
}

void TestWallPresets::plansOnlyWhatDiffers_data()
{
    // Columns: the preset wanted, the wall as reported, the channels this workstation remembers
    // sending, the channels available, the expected steps and how many items the plan leaves out.
    QTest::addColumn<WallPreset>("wanted");
    QTest::addColumn<MatrixCellsLayoutInfo>("current");
    QTest::addColumn<ScreenChannels>("remembered");
    QTest::addColumn<QList<ChannelInfo>>("available");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("leftOut");

    const QList<ChannelInfo> all = cameras(0, 40);
    // Screen 2 is remembered with cameras 0 to 2, which matches the 3 channels the wall reports on
    // it.
    const ScreenChannels onScreen2{{2, cameras(0, 3)}};
    // The same split and channels as reported and remembered, so the plan is empty.
    QTest::newRow("the wall as it is") << preset(3, 4, {screen(2, 4, cameras(0, 3))}) << wall(3, 4, {{2, 3}})
                                       << onScreen2 << all << QStringList() << 0;
    QTest::newRow("another split and other channels")
        << preset(3, 4, {screen(2, 9, cameras(4, 5))}) << wall(3, 4, {{2, 3}}) << onScreen2 << all
        << QStringList{"split 2:9", "channels 2:5"} << 0;
    // The wall reports 7 channels on screen 2 while 3 were remembered, so they are sent again even
    // though the preset matches what was remembered.
    QTest::newRow("channels changed elsewhere: sent again")
        << preset(3, 4, {screen(2, 4, cameras(0, 3))}) << wall(3, 4, {{2, 7}}) << onScreen2 << all
        << QStringList{"channels 2:3"} << 0;
    QTest::newRow("unknown channels in the preset: left as they are")
        << preset(3, 4, {screen(2, 4, {}, false)}) << wall(3, 4, {{2, 7}}) << ScreenChannels() << all
        << QStringList() << 0;
    // An empty but known channel list clears a screen that reports 3 channels.
    QTest::newRow("empty screen emptied") << preset(3, 4, {screen(2, 4, {})}) << wall(3, 4, {{2, 3}}) << onScreen2
                                          << all << QStringList{"channels 2:0"} << 0;
    QTest::newRow("another order only") << preset(3, 4, {}, reversed(12)) << wall(3, 4) << ScreenChannels() << all
                                        << QStringList{"order 12"} << 0;
    // A new size sends the whole order and every split of the preset again, even splits that
    // already match.
    QTest::newRow("another size: order and every split go too")
        << preset(2, 6, {screen(1, 4, {}), screen(2, 4, {})}) << wall(3, 4) << ScreenChannels() << all
        << QStringList{"size 2x6", "order 12", "split 1:4", "split 2:4"} << 0;
    // A 2 x 3 wall has six screens: only screen 5's split fits; the 3 x 4 arrangement and screens
    // 7 and 12 are the three left out.
    QTest::newRow("a bigger wall's preset on a smaller wall")
        << preset(3, 4, {screen(5, 9, {}), screen(7, 16, {}), screen(12, 9, {})}) << wall(2, 3) << ScreenChannels()
        << all << QStringList{"split 5:9"} << 3; // the arrangement, screens 7 and 12
    // Only cameras 2 to 31 are available, so cameras 0 and 1 of the preset are missing: 2 channels
    // are sent and 2 left out.
    QTest::newRow("channels gone from the list")
        << preset(3, 4, {screen(1, 4, cameras(0, 4))}) << wall(3, 4) << ScreenChannels() << cameras(2, 30)
        << QStringList{"channels 1:2"} << 2;
}

void TestWallPresets::plansOnlyWhatDiffers()
{
    QFETCH(WallPreset, wanted);
    QFETCH(MatrixCellsLayoutInfo, current);
    QFETCH(ScreenChannels, remembered);
    QFETCH(QList<ChannelInfo>, available);
    QFETCH(QStringList, steps);
    QFETCH(int, leftOut);

    // planRecall runs with no server at all, so this checks the plan alone.
    const RecallPlan plan = planRecall(wanted, current, remembered, available);
    QCOMPARE(describe(plan), steps);
    // Shows the left-out reasons when their count differs.
    QVERIFY2(plan.leftOut.size() == leftOut, qPrintable(plan.leftOut.join(QLatin1String("; "))));
}

void TestWallPresets::exportImportRoundTrip()
{
    // Quotes, semicolons and non-ASCII text in names and ids check that export and import carry
    // them unchanged.
    QList<ChannelInfo> odd = cameras(1, 2);
    odd[0].channelName = QStringLiteral("大门 \"north\"; gate");
    odd[1].deviceId = QStringLiteral("DEV;7");
    // The second preset is 8 x 8, with screen 64 split into 36 and holding 108 channels, the
    // limits the import enforces.
    const QList<WallPreset> presets{preset(3, 4, {screen(1, 9, odd), screen(2, 4, {}, false), screen(3, 1, {})}, reversed(12)),
                                    preset(8, 8, {screen(64, 36, cameras(0, 108))})};
    QList<WallPreset> named = presets;
    // preset() names both presets "Night shift" until this rename, and the import refuses a name
    // used twice.
    named[1].name = QStringLiteral("Incident");
    QString error;
    const auto imported = importPresets(exportPresets(named), &error);
    QVERIFY2(imported, qPrintable(error));
    QCOMPARE(imported->size(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(presetToJson(imported->at(i)), presetToJson(named.at(i)));
    QCOMPARE(imported->at(0).screens.at(0).channels, odd);
    // An unknown channel list stays unknown and a known empty list stays known; the two must not
    // be mixed up.
    QVERIFY(!imported->at(0).screens.at(1).channelsKnown);
    QVERIFY(imported->at(0).screens.at(2).channelsKnown);
}

void TestWallPresets::importRefusesWhatIsNotAPresetFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");

    auto fileWith = [](const QJsonValue& preset) {
        // Starts from the header of an empty export, so only the presets list differs from a valid
        // file.
        QJsonObject json = QJsonDocument::fromJson(exportPresets({})).object();
        json.insert(QStringLiteral("presets"), QJsonArray{preset});
        return QJsonDocument(json).toJson();
    };
    // A valid 1 x 2 preset that each refusal row changes in one key.
    const QJsonObject good = presetToJson(preset(1, 2, {screen(1, 4, cameras(0, 1))}));
    auto changed = [&](const QString& key, const QJsonValue& value) {
        QJsonObject p = good;
        p.insert(key, value);
        return fileWith(p);
    };
    QJsonArray tooMany;
    // 109 single channels, one more than the limit of 108.
    for (int i = 0; i < 109; ++i)
        tooMany.append(channelsToJson(cameras(i, 1)).first());
    // Two presets that preset() names alike, "Night shift".
    QJsonObject twice = QJsonDocument::fromJson(exportPresets({preset(1, 2, {}), preset(1, 2, {})})).object();

    // The texts as the operator reads them (the tests run with the shipped translation).
    const QString notJson = QObject::tr("The file is not a preset file: it is not valid JSON.");
    const QString foreign = QObject::tr("The file is not a Wallgrid preset file.");
    const QString wholeNumber = QObject::tr("\"%1\" must be a whole number from %2 to %3");
    const QString order = QObject::tr("\"order\" must name each of the %1 screens once").arg(2);
    QTest::newRow("not JSON") << QByteArray("name,rows\nNight,3\n") << notJson;
    // The first 40 bytes of a real export, which leaves the JSON cut short.
    QTest::newRow("truncated") << exportPresets({preset(1, 2, {})}).left(40) << notJson;
    // Valid JSON that is an array instead of an object is reported as not JSON too.
    QTest::newRow("a list") << QByteArray("[]") << notJson;
    QTest::newRow("another program's file") << QByteArray(R"({"format":"camera-tours","version":1,"presets":[]})") << foreign;
    // The right format with version 2 counts as another program's file.
    QTest::newRow("a later version") << QByteArray(R"({"format":"wallgrid-presets","version":2,"presets":[]})") << foreign;
    QTest::newRow("no list") << QByteArray(R"({"format":"wallgrid-presets","version":1})")
                             << QObject::tr("The file holds no list of presets.");
    QTest::newRow("preset not an object") << fileWith(QJsonValue(3))
                                          << QObject::tr("Preset %1 of the file is damaged: %2").arg(1).arg(QString());
    QTest::newRow("no name") << changed("name", QString("  ")) << QObject::tr("a preset needs a name");
    // 40 x 2 makes 80 screens, more than 64.
    QTest::newRow("too many screens") << changed("rows", 40) << QObject::tr("%1 x %2 is more than %3 screens").arg(40).arg(2).arg(64);
    // With two screens the order must name 1 and 2 exactly once each; a repeat and a missing
    // screen give the same message.
    QTest::newRow("order with a screen twice") << changed("order", QJsonArray{1, 1}) << order;
    QTest::newRow("order too short") << changed("order", QJsonArray{1}) << order;
    QTest::newRow("split 7") << changed("screens", QJsonArray{QJsonObject{{"screen", 1}, {"split", 7}, {"channels", QJsonArray()}}})
                             << QObject::tr("split %1 is not 1, 4, 9, 16, 25 or 36").arg(7);
    QTest::newRow("screen beyond the wall")
        << changed("screens", QJsonArray{QJsonObject{{"screen", 3}, {"split", 4}, {"channels", QJsonArray()}}})
        << wholeNumber.arg("screen").arg(1).arg(2);
    QTest::newRow("109 channels")
        << changed("screens", QJsonArray{QJsonObject{{"screen", 1}, {"split", 4}, {"channels", tooMany}}})
        << QObject::tr("\"channels\" must be a list of at most %1 channels").arg(108);
    QTest::newRow("channel index as text")
        << changed("screens", QJsonArray{QJsonObject{{"screen", 1}, {"split", 4},
                                                     {"channels", QJsonArray{QJsonObject{{"deviceId", "D"}, {"channelIndex", "2"},
                                                                                        {"channelName", "x"}, {"groupUid", "g"}}}}}})
        << wholeNumber.arg("channelIndex").arg(0).arg(std::numeric_limits<int>::max() - 1);
    QTest::newRow("the same name twice") << QJsonDocument(twice).toJson() << QObject::tr("the name is used twice");
}

void TestWallPresets::importRefusesWhatIsNotAPresetFile()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!importPresets(file, &error));
    // contains rather than equality, so the reason may sit inside a longer message.
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestWallPresets::storeKeepsPresetsPerServer()
{
    const WallPreset night = preset(3, 4, {screen(1, 9, cameras(0, 2))});
    WallPreset day = night;
    day.name = QStringLiteral("Day");
    {
        // Scoped so this store is destroyed before the reopen, which proves the data was written
        // to the file.
        WallStore store(m_database);
        QVERIFY(store.savePreset("{a}", night));
        QVERIFY(store.savePreset("{a}", day));
        QVERIFY(store.savePreset("{b}", night));
        QVERIFY(store.rememberChannels("{a}", 3, cameras(5, 2)));
    }
    WallStore store(m_database); // reopened
    QCOMPARE(store.presets("{a}").size(), 2);
    // Day comes before Night shift in the list, and Night shift comes back unchanged.
    QCOMPARE(store.presets("{a}").first().name, QStringLiteral("Day"));
    QCOMPARE(presetToJson(store.presets("{a}").last()), presetToJson(night));
    // Channels remembered for screen 3 belong to server {a} only.
    QCOMPARE(store.rememberedChannels("{a}").value(3), cameras(5, 2));
    QVERIFY(store.rememberedChannels("{b}").isEmpty());

    QVERIFY(!store.renamePreset("{a}", "Day", "Night shift")); // never over another one
    QVERIFY(store.renamePreset("{a}", "Day", "Early"));
    QCOMPARE(store.presets("{a}").first().name, QStringLiteral("Early"));
    QVERIFY(store.deletePreset("{a}", "Early"));
    QCOMPARE(store.presets("{a}").size(), 1);
    QCOMPARE(store.presets("{b}").size(), 1);

    // The server list's own table is left as it is.
    QSqlDatabase db = QSqlDatabase::database(ServerStore::connectionName);
    QVERIFY(db.tables().contains(ServerStore::tableName));
}

// Runs matrixsim in dump mode against the address and port and parses its JSON; it returns an
// empty object when the run times out or exits non-zero, so a comparison then fails.
QJsonObject TestWallPresets::dump(const QString& address, quint16 port)
{
    QProcess process;
    process.start(QStringLiteral(MATRIXSIM_BINARY), {"--dump", "--address", address, "--port", QString::number(port)});
    if (!process.waitForFinished(10000) || process.exitCode() != 0)
        return QJsonObject();
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Asks the server for a layout and returns the last report the hub delivers within 5 s, or a
// default info if none arrives.
MatrixCellsLayoutInfo TestWallPresets::freshReport()
{
    // Created before the request, so a report that answers quickly is still caught.
    HubReceiver receiver;
    business().requestLayout();
    if (!QTest::qWaitFor([&] { return !receiver.layouts.isEmpty(); }, 5000))
        return MatrixCellsLayoutInfo();
    return receiver.layouts.last();
}

void TestWallPresets::recallRoundTripOnTheSimulator_data()
{
    QTest::addColumn<int>("screens");
    QTest::addColumn<int>("savedRows");
    QTest::addColumn<int>("changedRows");
    QTest::addColumn<QStringList>("arguments");
    // Columns are the screen count, the rows saved and the rows changed to; the columns follow as
    // screens / rows, for example 64 screens at 4 rows give 16 columns.
    QTest::newRow("12 screens") << 12 << 2 << 3 << QStringList();
    QTest::newRow("64 screens") << 64 << 4 << 8 << QStringList();
    // A server that reports only when asked: the presets ask.
    QTest::newRow("36 screens, a server that does not push") << 36 << 6 << 4 << QStringList{"--no-push"};
}

void TestWallPresets::recallRoundTripOnTheSimulator()
{
    QFETCH(int, screens);
    QFETCH(int, savedRows);
    QFETCH(int, changedRows);
    QFETCH(QStringList, arguments);
    // One simulator state file per screen count, in the program folder.
    MatrixSimProcess sim(m_programDir.filePath(QStringLiteral("wall-%1.json").arg(screens)));
    // Each server of the store has its own address.
    const QString address = QStringLiteral("127.0.0.%1").arg(screens);
    QVERIFY(sim.start(freeLoopbackPort(), QStringList{"--screens", QString::number(screens), "--address", address} + arguments));
    MatrixServerInfo server;
    server.serverUid = QUuid::createUuid().toString();
    server.serverName = QStringLiteral("Wall of %1").arg(screens);
    server.serverIp = address;
    // The free port the simulator was started on.
    server.serverPort = sim.port();
    business().addServer(server);
    HubReceiver connected;
    business().connectServer(server.serverName);
    // The first report marks the connection as ready.
    QTRY_VERIFY_WITH_TIMEOUT(!connected.layouts.isEmpty(), 5000);

    // The wall to save: another arrangement, splits, channels on every third screen.
    auto setUp = [&](int rows, const QList<int>& order, int shift) {
        business().setWallSize(rows, screens / rows);
        business().setScreenOrder(order);
        for (int number = 1; number <= screens; ++number) {
            // Splits cycle through the six allowed sizes by (number + shift) % 6; for example,
            // screen 1 with shift 0 gets 4.
            business().splitScreen(number, QList<int>{1, 4, 9, 16, 25, 36}.at((number + shift) % 6));
            // Every third screen gets 1 + (number + shift) % 7 cameras starting at number + shift,
            // so screen 3 with shift 0 gets cameras 3 to 6; with a shift the other screens are
            // cleared, so the changed wall differs in channels too.
            if ((number + shift) % 3 == 0)
                business().setScreenChannels(number, cameras(number + shift, 1 + (number + shift) % 7));
            else if (shift > 0)
                business().clearScreenChannels(number);
        }
    };
    // The wall to save: savedRows rows, reversed order, shift 0.
    setUp(savedRows, reversed(screens), 0);
    WallPresetFlow flow;
    QSignalSpy saves(&flow, &WallPresetFlow::signalSaved);
    flow.save(QStringLiteral("Saved"));
    QVERIFY(saves.wait(5000));
    // Argument 1 tells whether the save succeeded; argument 2 lists the screens whose channels
    // were unknown.
    QCOMPARE(saves.first().at(1).toBool(), true);
    QCOMPARE(saves.first().at(2).value<QList<int>>(), QList<int>()); // every screen's channels known
    // The simulator's own view of the wall, which the recall must restore.
    const QJsonObject saved = dump(address, sim.port());
    QCOMPARE(saved.value("rows").toInt(), savedRows);

    QList<int> plain;
    for (int number = 1; number <= screens; ++number)
        plain << number;
    // The changed wall: changedRows rows, plain order, shift 1.
    setUp(changedRows, plain, 1);
    QTRY_VERIFY_WITH_TIMEOUT(freshReport().rows == changedRows, 5000); // a pushed report may come first
    QVERIFY(dump(address, sim.port()) != saved);

    // Read through a new store, so the preset recalled is the one stored in the database.
    const QList<WallPreset> presets = WallStore(m_database).presets(server.serverUid); // reopened
    QCOMPARE(presets.size(), 1);
    WallPresetFlow recall;
    QSignalSpy recalled(&recall, &WallPresetFlow::signalRecalled);
    // Marks the current end of the simulator's log, so only what the recall sends is examined.
    const qsizetype logBefore = sim.output().size();
    // 200 cameras cover every channel the preset names, so nothing should be left out.
    recall.recall(presets.first(), cameras(0, 200));
    QVERIFY(recalled.wait(5000));
    // Argument 1 lists what was left out, empty here.
    QCOMPARE(recalled.first().at(1).toStringList(), QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(dump(address, sim.port()), saved, 5000);
    const QString sent = sim.output().mid(logBefore);
    // The batch opens before the size change and closes after the last channel call, so the whole
    // recall reaches the server as one batch.
    QVERIFY2(sent.indexOf("setBatchUpdate on=true") < sent.indexOf("setWallSize"), qPrintable(sent.left(400)));
    QVERIFY(sent.lastIndexOf("setBatchUpdate on=false") > sent.lastIndexOf("Channels"));

    // Recalled again, the wall already is the preset: nothing but the question is sent.
    const qsizetype logAgain = sim.output().size();
    recalled.clear();
    recall.recall(presets.first(), cameras(0, 200));
    QVERIFY(recalled.wait(5000));
    // Gives any stray command time to reach the log before it is read.
    QTest::qWait(200);
    const QString again = sim.output().mid(logAgain);
    // Every client# line must be a requestLayout, so layout questions are all that reach the
    // server.
    QVERIFY2(again.count(QLatin1String("client#")) == again.count(QLatin1String("requestLayout")), qPrintable(again.left(1500)));
    // Disconnected so the next row connects to its own simulator.
    business().disconnectServer();
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestWallPresets>(argc, argv);
}
#include "tst_wallpresets.moc"
