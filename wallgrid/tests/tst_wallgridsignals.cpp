/*
 * Tests the WallgridSignals hub singleton and the records it carries: the default values of
 * MatrixServerInfo, ScreenSplitInfo and MatrixCellsLayoutInfo, and how signalMatrixCellsLayoutInfo
 * is delivered when it is emitted from a worker thread. Each delivery test connects a
 * LayoutReceiver that lives on the test thread and emits from a QThread::create worker. It waits
 * for the worker to finish, then lets QTRY_COMPARE process events until the queued call runs. The
 * thread the receiver recorded then proves the call crossed threads. The textual-connection test
 * also checks that the record type is registered by name, which queued delivery through
 * SIGNAL/SLOT strings needs.
 */
#include "core/wallgridsignals.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace WALLGRID;

class TestWallgridSignals : public QObject
{
    Q_OBJECT

private slots:
    void defaultRecords();
    void layoutFromWorkerThreadArrivesOnGuiThread();
    void textualConnectionFindsTheLayoutSignal();
};

void TestWallgridSignals::defaultRecords()
{
    const MatrixServerInfo server;
    QCOMPARE(server.serverPort, 9010);
    QVERIFY(server.serverUid.isEmpty());
    QVERIFY(server.serverName.isEmpty() && server.serverIp.isEmpty());

    const ScreenSplitInfo split;
    QCOMPARE(split.screenNumber, -1);
    QCOMPARE(split.splitCount, -1);

    const MatrixCellsLayoutInfo layout;
    QVERIFY(layout.screenSplits.isEmpty());
    QVERIFY(layout.screenNumbers.isEmpty());
}

// Receives on the GUI thread and remembers where it ran.
class LayoutReceiver : public QObject
{
    Q_OBJECT
public:
    // Copy of the last info delivered, so the checks can read it after the worker thread has gone.
    MatrixCellsLayoutInfo received;
    // Thread the slot ran on, compared with the test thread to prove the call was queued rather
    // than run directly.
    QThread* thread = nullptr;
    // Number of deliveries; QTRY_COMPARE waits for it to reach 1, which also shows the connection
    // fired exactly once.
    int calls = 0;
public slots:
    void slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo& info)
    {
        received = info;
        thread = QThread::currentThread();
        ++calls;
    }
};

void TestWallgridSignals::layoutFromWorkerThreadArrivesOnGuiThread()
{
    auto& hub = ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
    LayoutReceiver receiver;
    // An automatic connection with the receiver on the test thread: an emit from another thread is
    // queued to the receiver's event loop instead of being called in place.
    connect(&hub, &WallgridSignals::signalMatrixCellsLayoutInfo, &receiver,
            &LayoutReceiver::slotMatrixCellsLayoutInfo);

    MatrixCellsLayoutInfo sent;
    sent.screenCount = 3;
    sent.layoutPage = 2;
    sent.rows = 1;
    sent.columns = 3;
    // Worked values: the splits become {1,1}, {2,4}, {3,9} and the screen numbers 3, 2, 1, so both
    // the order of the lists and each element are checked after the trip across threads.
    for (int i = 1; i <= 3; ++i) {
        sent.screenSplits.append(ScreenSplitInfo{i, i * i});
        sent.screenNumbers.append(4 - i);
    }

    // sent is captured by value, so the worker emits its own copy and the local can go out of
    // scope safely.
    QThread* worker = QThread::create([&hub, sent] { emit hub.signalMatrixCellsLayoutInfo(sent); });
    worker->start();
    // wait returns false after 5000 ms; the worker is deleted only after it has finished.
    QVERIFY(worker->wait(5000));
    delete worker;

    // The emit has returned but the queued call is still waiting in the event queue; QTRY_COMPARE
    // processes events until it runs.
    QTRY_COMPARE(receiver.calls, 1);
    QCOMPARE(receiver.thread, QThread::currentThread());
    QCOMPARE(receiver.received.screenCount, 3);
    QCOMPARE(receiver.received.layoutPage, 2);
    QCOMPARE(receiver.received.rows, 1);
    QCOMPARE(receiver.received.columns, 3);
    QCOMPARE(receiver.received.screenNumbers, (QList<qint32>{3, 2, 1}));
    QCOMPARE(receiver.received.screenSplits.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(receiver.received.screenSplits[i].screenNumber, i + 1);
        QCOMPARE(receiver.received.screenSplits[i].splitCount, (i + 1) * (i + 1));
    }
}

// Receivers connect with textual signatures; the queued path needs the registered name.
void TestWallgridSignals::textualConnectionFindsTheLayoutSignal()
{
    auto& hub = ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
    LayoutReceiver receiver;
    // A string connection that names no matching signal or slot returns false at run time instead
    // of failing to compile, so its result is checked.
    QVERIFY(connect(&hub, SIGNAL(signalMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo&)),
                    &receiver, SLOT(slotMatrixCellsLayoutInfo(const MatrixCellsLayoutInfo&))));
    QVERIFY(QMetaType::type("MatrixCellsLayoutInfo") != QMetaType::UnknownType);

    // Emits a default-constructed info; the check for screenCount 0 then shows it arrived as sent.
    QThread* worker = QThread::create([&hub] { emit hub.signalMatrixCellsLayoutInfo({}); });
    worker->start();
    QVERIFY(worker->wait(5000));
    delete worker;
    QTRY_COMPARE(receiver.calls, 1);
    QCOMPARE(receiver.received.screenCount, 0);
    QCOMPARE(receiver.thread, QThread::currentThread());
}

QTEST_MAIN(TestWallgridSignals)
#include "tst_wallgridsignals.moc"
