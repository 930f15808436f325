// matrixsim --window: what the window shows of a wall, how it follows the state file the
// server rewrites, and the real simulator started with its window.
#include "matrixsimprocess.h"
#include "wallstate.h"
#include "wallview.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace relaydesk;

namespace {

QJsonObject op(const char* name, QJsonObject fields)
{
    fields.insert(QStringLiteral("op"), QLatin1String(name));
    return fields;
}

QJsonObject channel(const QString& name, int position)
{
    return QJsonObject{{"name", name}, {"deviceId", "dev"}, {"invoker", "demo"},
                       {"channel", 1}, {"position", position}, {"stream", 1}};
}

bool write(const QString& path, const QJsonObject& state)
{
    QSaveFile file(path); // replaced by a rename, as the server does
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(state).toJson()) > 0 && file.commit();
}

} // namespace

class TestWallView : public QObject
{
    Q_OBJECT

private slots:
    void cellsFollowTheArrangedOrder();
    void incompleteStateShowsNothing();
    void followsTheRewrittenStateFile();
    void fitsBesideACentredWallgrid();
    void realSimulatorRunsWithItsWindow();
};

void TestWallView::cellsFollowTheArrangedOrder()
{
    WallState wall(6, 2, 3);
    bool changed = false;
    QVERIFY(wall.apply(op("setScreenOrder", {{"order", QJsonArray{5, 4, 3, 2, 1, 0}}}), &changed).isEmpty());
    QVERIFY(wall.apply(op("splitScreen", {{"screen", 5}, {"split", 9}}), &changed).isEmpty());
    QVERIFY(wall.apply(op("setScreenChannels", {{"screen", 5}, {"channels", QJsonArray{channel("Gate", 1), channel("Hall", 3)}}}), &changed).isEmpty());
    QVERIFY(wall.apply(op("splitScreen", {{"screen", 0}, {"split", 1}}), &changed).isEmpty());
    QVERIFY(wall.apply(op("setScreenChannels", {{"screen", 0}, {"channels", QJsonArray{channel("Only", 1), channel("Waiting", 2)}}}), &changed).isEmpty());

    const QVector<WallCell> cells = wallCells(wall.toJson());
    QCOMPARE(cells.size(), 6);
    QCOMPARE(cells.at(0).screenNumber, 6);
    QCOMPARE(cells.at(0).splitCount, 9);
    QCOMPARE(cells.at(0).windowNames, (QStringList{"Gate", "", "Hall", "", "", "", "", "", ""}));
    QCOMPARE(cells.at(5).screenNumber, 1);
    QCOMPARE(cells.at(5).windowNames, QStringList{"Only"}); // the second waits for a window
    QCOMPARE(cells.at(2).screenNumber, 4);
    QCOMPARE(cells.at(2).windowNames, (QStringList{"", "", "", ""}));

    WallView view;
    view.setState(wall.toJson());
    QCOMPARE(view.caption(), QStringLiteral("6 screens as 2 x 3 - wall off"));
    QVERIFY(wall.apply(op("setArrangeMode", {{"on", true}}), &changed).isEmpty());
    QVERIFY(wall.apply(op("setWallEnabled", {{"wall", 0}, {"enabled", true}}), &changed).isEmpty());
    view.setState(wall.toJson());
    QCOMPARE(view.caption(), QStringLiteral("6 screens as 2 x 3 - arranging"));
    QVERIFY(!view.grab().isNull());
}

void TestWallView::incompleteStateShowsNothing()
{
    QJsonObject state = WallState(4, 2, 2).toJson();
    state.insert("rows", 3); // 3 x 2 positions for 4 screens
    QVERIFY(wallCells(state).isEmpty());
    QVERIFY(wallCells(QJsonObject()).isEmpty());
    WallView view;
    view.setState(state);
    QCOMPARE(view.caption(), QStringLiteral("no wall"));
}

void TestWallView::followsTheRewrittenStateFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("wall.json");
    WallState wall(4, 2, 2);
    QVERIFY(write(path, wall.toJson()));
    StateFileFollower follower(path);
    QSignalSpy changes(&follower, &StateFileFollower::stateChanged);
    QVERIFY(follower.reload());
    QCOMPARE(changes.count(), 1);
    QVERIFY(follower.reload()); // the same state again is no change
    QCOMPARE(changes.count(), 1);

    bool changed = false;
    for (int split : {9, 16}) {
        QVERIFY(wall.apply(op("splitScreen", {{"screen", 2}, {"split", split}}), &changed).isEmpty());
        QVERIFY(write(path, wall.toJson()));
        QTRY_VERIFY(!changes.isEmpty() && wallCells(changes.last().first().toJsonObject()).at(2).splitCount == split);
    }
    QFile::remove(path);
    QVERIFY(!follower.reload()); // gone: nothing to show, nothing reported
}

void TestWallView::fitsBesideACentredWallgrid()
{
    // scripts/run places it right of Wallgrid's 1024-pixel window on a 1920-pixel screen.
    WallWindow window(QString(), QStringLiteral("127.0.0.1:9010"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window)); // its layout now sets the minimum
    window.resize(440, 360);
    QCOMPARE(window.size(), QSize(440, 360));
}

void TestWallView::realSimulatorRunsWithItsWindow()
{
    QTemporaryDir dir;
    relaydesk_testing::MatrixSimProcess sim(dir.filePath("wall.json"));
    QVERIFY(sim.start(relaydesk_testing::freeLoopbackPort(), {"--window"}));
    QVERIFY(sim.isRunning());
    QTRY_COMPARE(sim.state().value("screenCount").toInt(), 12); // written just after it listens
    QCOMPARE(sim.exitCodeAfter(SIGTERM), 0); // the window does not stand in the way of a clean stop
}

QTEST_MAIN(TestWallView)
#include "tst_wallview.moc"
