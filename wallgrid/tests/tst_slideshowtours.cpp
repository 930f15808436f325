// Slide shows against a recording SDK: the pages they send, in which order, and when they
// stop sending.
#include "invokedtest.h"
#include "recordedcalls.h"
#include "recordingwall.h"
#include "stage/slideshowtours.h"
#include "core/wallgridbusiness.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace WALLGRID;
namespace rec = relaydesk_recording;

namespace {

// Channels of one device with indexes 0 to count − 1 and names numbered from 1, so "Camera 1" has
// index 0.
QList<ChannelInfo> channels(int count)
{
    QList<ChannelInfo> list;
    for (int i = 0; i < count; ++i)
        list << ChannelInfo{QStringLiteral("dev"), i, QStringLiteral("Camera %1").arg(i + 1), QStringLiteral("g")};
    return list;
}

} // namespace

class TestSlideShowTours : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { rec::clearCalls(); }
    void pagesCycleThroughTheWindows();
    void channelsThatFitNeedNoTour_data();
    void channelsThatFitNeedNoTour();
    void stopEndsTheSending();

private:
    QTemporaryDir m_programDir;
};

void TestSlideShowTours::initTestCase()
{
    QVERIFY(QDir::setCurrent(m_programDir.path()));
    // The business singleton is created once, in the temporary working directory, before any tour
    // runs.
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
}

void TestSlideShowTours::pagesCycleThroughTheWindows()
{
    SlideShowTours tours;
    QSignalSpy changed(&tours, &SlideShowTours::signalSlideShowsChanged);
    // Ten channels in windows of four make pages of 4, 4 and 2 before the tour starts over. Screen
    // 3 reaches the SDK as index 2, and the first page goes out within start itself.
    QVERIFY(tours.start(3, channels(10), 4, 40));
    QCOMPARE(changed.count(), 1);
    QVERIFY(tours.isRunning(3));
    QCOMPARE(recordedCalls(), QStringList{"setScreenChannels(2,4)"}); // the first page at once
    QCOMPARE(QByteArray(rec::lastChannelEntries().at(0).channelName), QByteArray("Camera 1"));

    // QTRY_VERIFY keeps spinning the event loop, which lets the tour's timer send further pages.
    QTRY_VERIFY(recordedCalls().size() >= 4);
    tours.stopAll();
    // Two full pages of four, the short last page, and round again.
    QCOMPARE(recordedCalls().mid(0, 4), (QStringList{"setScreenChannels(2,4)", "setScreenChannels(2,4)",
                                                     "setScreenChannels(2,2)", "setScreenChannels(2,4)"}));
}

// A tour starts only when there are more channels than windows; with no windows, start refuses as
// well.
void TestSlideShowTours::channelsThatFitNeedNoTour_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("split");
    QTest::newRow("as many as windows") << 4 << 4;
    QTest::newRow("fewer than windows") << 2 << 9;
    QTest::newRow("no windows") << 3 << 0;
}

void TestSlideShowTours::channelsThatFitNeedNoTour()
{
    QFETCH(int, count);
    QFETCH(int, split);
    SlideShowTours tours;
    QVERIFY(!tours.start(1, channels(count), split, 20));
    QVERIFY(!tours.isRunning(1));
    // Waiting well past the 20 passed as the interval shows that no page was sent later either.
    QTest::qWait(60);
    QVERIFY(recordedCalls().isEmpty());
}

void TestSlideShowTours::stopEndsTheSending()
{
    SlideShowTours tours;
    // Three channels in one window is already more than fits, so both screens start tours.
    QVERIFY(tours.start(1, channels(3), 1, 20));
    QVERIFY(tours.start(2, channels(3), 1, 20));
    QVERIFY(tours.start(2, channels(5), 4, 20)); // a restart replaces the running one
    // One entry per screen: the restart on screen 2 added no second one.
    QCOMPARE(tours.runningScreens(), (QList<int>{1, 2}));
    tours.stop(1);
    QCOMPARE(tours.runningScreens(), QList<int>{2});
    QTRY_VERIFY(recordedCalls().size() >= 5);
    tours.stopAll();
    QVERIFY(tours.runningScreens().isEmpty());
    const int sent = recordedCalls().size();
    // 80 spans several of the 20 intervals, so a tour still running would have sent something.
    QTest::qWait(80);
    QCOMPARE(recordedCalls().size(), sent);
    // The first three calls are the start pages of screen 1, screen 2 and the restarted screen 2;
    // every later call must be for SDK index 1, which is screen 2.
    for (const QString& call : recordedCalls().mid(3))
        QVERIFY2(call.startsWith("setScreenChannels(1,"), qPrintable(call)); // only screen 2 went on
}

int main(int argc, char* argv[])
{
    return runInvokedTest<TestSlideShowTours>(argc, argv);
}
#include "tst_slideshowtours.moc"
