// The host's site directory: its data file, lookups, open stores.
#include "basicdata.h"
#include "hostdatafile.h"
#include "storedata.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace TERN_DATA_MODULE;

namespace {

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The slots share the BasicData and StoreData singletons; each slot that checks their contents
// first loads or applies its own directory before asserting.
class HostDataTest : public QObject
{
    Q_OBJECT

private slots:
    // HostDataFile::load both reads the demo directory and fills the singletons. The test then
    // checks that every store has a name, non-zero coordinates and at least one device, and that
    // the demo marks some store open.
    void demoFileLoads()
    {
        QString error;
        // QVERIFY2 prints the loader's error text on failure, so a broken demo file reports its
        // own problem.
        QVERIFY2(HostDataFile::load(DEMO_SITES, &error), qPrintable(error));
        const auto stores = BasicData::_instance().getAllStoresInfo();
        QVERIFY(stores.size() >= 5);
        for (const Tern_StoreInfo& store : stores) {
            QVERIFY(!store.storeName.isEmpty());
            // Zero in either coordinate is taken as a coordinate that was never set.
            QVERIFY(store.longitude != 0.0 && store.latitude != 0.0);
            QVERIFY(!BasicData::_instance().getDevicesOfStore(store.storeGuid).isEmpty());
        }
        // The opened list comes from StoreData, which the same load fills from the file's opened
        // flags.
        QVERIFY(!StoreData::_instance().getAllOpenedStoresInfo().isEmpty());
    }

    // Parses an in-memory directory, applies it, and checks each lookup: channel by device and
    // index, device by id, and store by guid.
    void lookups()
    {
        HostDataSet data;
        QString error;
        // Device d1 lists channels 1 and 4 only, so index 2 is a gap. Device d2 has neither a name
        // nor channels, and the parser accepts it.
        QVERIFY(HostDataFile::parse(json(R"({"stores": [
            {"guid": "s1", "name": "One", "lng": 116.5, "lat": 39.9, "devices": [
                {"id": "d1", "name": "NVR", "channels": [{"index": 1, "name": "Gate"}, {"index": 4, "name": "Yard"}]}]},
            {"guid": "s2", "name": "Two", "lng": -0.1, "lat": 51.5, "devices": [{"id": "d2"}]}]})"),
                                    &data, &error));
        HostDataFile::apply(data);
        const BasicData& basic = BasicData::_instance();
        // Channels are found by their index field, not by position: index 4 is the second entry
        // and still resolves to "Yard".
        QCOMPARE(basic.getChannelInfo("d1", 4).channelName, QStringLiteral("Yard"));
        QCOMPARE(basic.getDeviceInfo("d1").storeGuid, QStringLiteral("s1"));
        // channelCount is the number of listed channels (2), not the highest index (4).
        QCOMPARE(basic.getDeviceInfo("d1").channelCount, 2);
        QCOMPARE(basic.getStoreInfo("s2").storeName, QStringLiteral("Two"));
        QCOMPARE(basic.getStoreInfo("s2").longitude, -0.1);
        QCOMPARE(basic.getStoreInfo("s2").latitude, 51.5);
        QCOMPARE(basic.getChannelsOfDevice("d1").size(), 2);
        // Unknown keys give empty records.
        QVERIFY(basic.getChannelInfo("d1", 2).channelName.isEmpty());
        // A miss gives channelIndex -1 rather than 0, so a missing channel differs from a real
        // one.
        QCOMPARE(basic.getChannelInfo("d1", 2).channelIndex, -1);
        QVERIFY(basic.getDeviceInfo("nope").storeGuid.isEmpty());
        QVERIFY(basic.getStoreInfo("nope").storeName.isEmpty());
    }

    // Each row is a rejected directory paired with a fragment that the error must contain, so the
    // message points at the faulty field or key.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // Only the store's name is absent, and the message must say "without".
        QTest::newRow("no name") << QByteArray(R"({"stores": [{"guid": "s1", "lng": 1, "lat": 1}]})") << "without";
        // 91 is beyond the latitude limit of 90; the error names the store by its guid s1.
        QTest::newRow("latitude out of range")
            << QByteArray(R"({"stores": [{"guid": "s1", "name": "A", "lng": 1, "lat": 91}]})") << "s1";
        // A number given as a JSON string is refused rather than converted, and the error names
        // the lng key.
        QTest::newRow("coordinates as text")
            << QByteArray(R"({"stores": [{"guid": "s1", "name": "A", "lng": "1", "lat": 1}]})") << "lng";
        // Guids must be unique in the file; the second s1 is rejected even though its name
        // differs.
        QTest::newRow("store twice") << QByteArray(R"({"stores": [{"guid": "s1", "name": "A", "lng": 1, "lat": 1},
                                                                    {"guid": "s1", "name": "B", "lng": 1, "lat": 1}]})")
                                     << "twice";
        // Device ids must be unique; the error names the repeated device d.
        QTest::newRow("device twice")
            << QByteArray(R"({"stores": [{"guid": "s1", "name": "A", "lng": 1, "lat": 1,
                                          "devices": [{"id": "d"}, {"id": "d"}]}]})")
            << "device d";
        // Channel indices must be unique within one device.
        QTest::newRow("channel index twice")
            << QByteArray(R"({"stores": [{"guid": "s1", "name": "A", "lng": 1, "lat": 1, "devices": [{"id": "d",
                              "channels": [{"index": 1, "name": "x"}, {"index": 1, "name": "y"}]}]}]})")
            << "index";
        // A device may omit its name, but a channel may not.
        QTest::newRow("channel without name")
            << QByteArray(R"({"stores": [{"guid": "s1", "name": "A", "lng": 1, "lat": 1, "devices": [{"id": "d",
                              "channels": [{"index": 1}]}]}]})")
            << "name";
    }

    // Besides failing, parse must leave the output set empty, so a half-read file never reaches
    // apply.
    void badFiles()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        HostDataSet data;
        QString error;
        QVERIFY(!HostDataFile::parse(QJsonDocument::fromJson(text).object(), &data, &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        QVERIFY(data.stores.isEmpty() && data.devices.isEmpty() && data.channels.isEmpty());
    }

    void unreadableFileIsReported()
    {
        QTemporaryDir dir;
        QString error;
        // The temporary directory is new, so missing.json does not exist.
        QVERIFY(!HostDataFile::load(dir.filePath("missing.json"), &error));
        QVERIFY(error.contains("missing.json"));
        QFile broken(dir.filePath("broken.json"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The array is never closed, so the text is not valid JSON.
        broken.write("{\"stores\": [");
        // Closing flushes the bytes before load opens the file by its name.
        broken.close();
        QVERIFY(!HostDataFile::load(broken.fileName(), &error));
        QVERIFY(error.contains("broken.json"));
    }

    // Open stores are listed in directory order, not in the order they were opened. Opening a
    // store twice, or closing an unknown guid, changes nothing.
    void openStoresKeepTheDirectorysOrder()
    {
        HostDataSet data;
        QString error;
        QVERIFY(HostDataFile::parse(json(R"({"stores": [
            {"guid": "a", "name": "A", "lng": 1, "lat": 1, "opened": true},
            {"guid": "b", "name": "B", "lng": 2, "lat": 2},
            {"guid": "c", "name": "C", "lng": 3, "lat": 3, "opened": true}]})"),
                                    &data, &error));
        HostDataFile::apply(data);
        StoreData& stores = StoreData::_instance();
        // The spy is created after apply, so it counts only the open and close calls below.
        QSignalSpy changed(&stores, &StoreData::signalOpenedStoresChanged);
        auto guids = [&] {
            QStringList list;
            for (const Tern_StoreInfo& store : stores.getAllOpenedStoresInfo())
                list << store.storeGuid;
            return list;
        };
        QCOMPARE(guids(), (QStringList{"a", "c"}));
        stores.openStore("b");
        // The second opening of b is a no-op and emits nothing.
        stores.openStore("b");
        // b is opened after c yet lands between a and c, following the directory.
        QCOMPARE(guids(), (QStringList{"a", "b", "c"}));
        stores.closeStore("a");
        // zz is not in the directory, so closing it neither changes the list nor emits.
        stores.closeStore("zz");
        QCOMPARE(guids(), (QStringList{"b", "c"}));
        // Two emissions: one for opening b and one for closing a.
        QCOMPARE(changed.count(), 2);
        stores.closeAllStores();
        QVERIFY(guids().isEmpty());
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, since these tests create no widgets.
QTEST_GUILESS_MAIN(HostDataTest)
#include "tst_hostdata.moc"
