// The host's base classes for modules: module initialisation, the moveable dialog, the
// coloured widget, the video sound manager.
#include "colouredwidget.h"
#include "moduleinitialization.h"
#include "moveabledialog.h"
#include "videomanager.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace TERN_BASE_MODULE;

namespace {

// Makes the two protected loaders of ModuleInitialization public so the tests can call them
// directly.
class TestModule : public ModuleInitialization
{
public:
    using ModuleInitialization::loadStyleSheet;
    using ModuleInitialization::loadTranslator;
};

// Delivers a synthetic mouse event straight to widget, with the global position taken from the
// widget's current place on screen. A press or move reports button as held; a release reports
// none, as Qt gives the button state after the release.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// QTEST_MAIN below supplies the QApplication that widgets, grabs and style sheets need.
class HostWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    // The translation must last only as long as the module. When the module is destroyed at the
    // end of the block, translate returns the source text again.
    void translatorComesAndGoesWithTheModule()
    {
        const char* context = "ALARMHOST::HostWindow";
        {
            TestModule module;
            // A path that does not exist fails and installs nothing.
            QVERIFY(!module.loadTranslator(":/no/such.qm"));
            QVERIFY(module.loadTranslator(":/alarmhost/ts/alarmhost_zh.qm"));
            QCOMPARE(QCoreApplication::translate(context, "Map"), QStringLiteral("电子地图"));
        }
        QCOMPARE(QCoreApplication::translate(context, "Map"), QStringLiteral("Map"));
    }

    // The module's sheet must add to the application sheet, not replace it: after loading, both
    // the host rule (21 px) and the module rule (17 px) apply.
    void styleSheetIsAddedToTheHosts()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath("module.qss"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("QLabel[moduleLabel=\"true\"] { font-size: 17px; }");
        file.close();
        // The host's own rule is set first, so the test can see whether loading the module keeps
        // it.
        qApp->setStyleSheet("QLabel[hostLabel=\"true\"] { font-size: 21px; }");

        TestModule module;
        QVERIFY(!module.loadStyleSheet(dir.filePath("missing.qss")));
        QVERIFY(module.loadStyleSheet(file.fileName()));
        QLabel host;
        host.setProperty("hostLabel", true);
        QLabel plugin;
        plugin.setProperty("moduleLabel", true);
        // ensurePolished applies the style sheets now, without showing the labels.
        host.ensurePolished();
        plugin.ensurePolished();
        QCOMPARE(host.font().pixelSize(), 21);
        QCOMPARE(plugin.font().pixelSize(), 17);
        // Resets the application sheet so later tests see the default style.
        qApp->setStyleSheet(QString());
    }

    // A frameless dialog fills its whole area, corners included, with its colour. After
    // setShadowFrameStyle1 the centre keeps the colour but the corner pixel differs.
    void dialogIsFramelessAndPaintsItsColour()
    {
        MoveableDialog dialog(nullptr, true);
        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        // Passing false as the second argument keeps the window frame.
        QVERIFY(!(MoveableDialog(nullptr, false).windowFlags() & Qt::FramelessWindowHint));
        dialog.resize(60, 40);
        dialog.setColor("#2b2f3a");
        QImage image = dialog.grab().toImage();
        QCOMPARE(image.pixelColor(30, 20), QColor("#2b2f3a"));
        QCOMPARE(image.pixelColor(0, 0), QColor("#2b2f3a"));
        dialog.setShadowFrameStyle1();
        image = dialog.grab().toImage();
        QCOMPARE(image.pixelColor(30, 20), QColor("#2b2f3a"));
        QVERIFY(image.pixelColor(0, 0) != QColor("#2b2f3a"));
    }

    void dialogIsDraggedWithAnyButton_data()
    {
        // The button is stored as an int and converted back to Qt::MouseButton in the test.
        QTest::addColumn<int>("buttonValue");
        QTest::newRow("left") << int(Qt::LeftButton);
        QTest::newRow("right") << int(Qt::RightButton);
    }

    // The dialog moves by the pointer's travel, whichever button is held: a press at (10,10) and a
    // move to (40,30) shift it by (30,20).
    void dialogIsDraggedWithAnyButton()
    {
        QFETCH(int, buttonValue);
        const auto button = Qt::MouseButton(buttonValue);
        MoveableDialog dialog;
        dialog.setGeometry(200, 150, 120, 80);
        dialog.show();
        // Waits until the window is on screen, so pos and mapToGlobal reflect its real place.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        sendMouse(&dialog, QEvent::MouseButtonPress, QPoint(10, 10), button);
        sendMouse(&dialog, QEvent::MouseMove, QPoint(40, 30), button);
        // QTRY_COMPARE polls, since the window system may apply the move after the event returns.
        QTRY_COMPARE(dialog.pos(), start + QPoint(30, 20));
        sendMouse(&dialog, QEvent::MouseButtonRelease, QPoint(40, 30), button);
        // The position after release is the reference for the move without a button below.
        const QPoint dropped = dialog.pos();
        // Without a held button the dialog stays where it was dropped.
        QMouseEvent move(QEvent::MouseMove, QPoint(5, 5), dialog.mapToGlobal(QPoint(5, 5)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &move);
        QCOMPARE(dialog.pos(), dropped);
    }

    void colouredWidgetPaintsItsColour()
    {
        ColouredWidget widget;
        widget.resize(20, 20);
        widget.setColor("#2b2f3a");
        QCOMPARE(widget.grab().toImage().pixelColor(10, 10), QColor("#2b2f3a"));
        // An unparsable string leaves the colour invalid rather than keeping the previous one.
        widget.setColor("not a colour");
        QVERIFY(!widget.color().isValid());
    }

    // Sound is tracked per device and channel. The singleton may already hold state, so the spy
    // counts only emissions made from this point on.
    void voiceCallSilencesAllVideos()
    {
        VideoManager& videos = VideoManager::_instance();
        QSignalSpy changed(&videos, &VideoManager::signalVideoSoundChanged);
        videos.setVideoSound("d1", 1, true);
        // Repeating the same setting neither adds a second entry nor emits.
        videos.setVideoSound("d1", 1, true);
        videos.setVideoSound("d2", 3, true);
        QCOMPARE(videos.soundingVideoCount(), 2);
        QVERIFY(videos.isVideoSoundOn("d2", 3));
        // Two emissions, one for each video that started sounding.
        QCOMPARE(changed.count(), 2);
        videos.closeAllVideosSound();
        QCOMPARE(videos.soundingVideoCount(), 0);
        QVERIFY(!videos.isVideoSoundOn("d1", 1));
        videos.closeAllVideosSound();
        // The two closes together add one emission, taking the count from 2 to 3.
        QCOMPARE(changed.count(), 3);
    }
};

// QTEST_MAIN creates the QApplication that the widget tests require.
QTEST_MAIN(HostWidgetsTest)
#include "tst_hostwidgets.moc"
