// Renders the main window against a real matrixsim with the shipped Chinese translation and
// style sheet: connected with a split wall whose windows name their channels, the
// set-channels dialog, a channel dragged onto a window, the wall presets, the arrange state,
// and the simulator's own wall window showing the same wall. Run through scripts/screenshots
// (under Xvfb).
//   workspace_screenshots OUTPUT_DIR
#include "stage/adjustmatrixcellnumwt.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "channellists.h"
#include "stage/channeltreewt.h"
#include "core/mainwindow.h"
#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcellforadjustvideo.h"
#include "matrixsimprocess.h"
#include "modalanswer.h"
#include "stage/setcellchannelsdlg.h"
#include "stage/wallpresetsdlg.h"
#include "stage/channelwt.h"
#include "stage/splitscreenwt.h"
#include "servertestdata.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"
#include "wallview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace WALLGRID;

namespace {

// Unlike the dialog tool's save, this does not show or hide anything, so the widget must already
// be visible. It waits, grabs the widget's own pixels and prints the path.
bool save(QWidget& widget, const QString& file)
{
    QTest::qWait(300); // let the style sheet and the layouts settle
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

// Operates the main window the way an operator would, through child widgets found by object name
// and synthetic mouse events. Each lookup happens at call time, so a widget created later, such as
// a popup, is found once it exists.
class Driver
{
public:
    explicit Driver(MainWindow& window) : m_window(window) {}

    QPushButton* button(const char* name) const { return m_window.findChild<QPushButton*>(QLatin1String(name)); }
    // findChild returns the first match of the type, so these assume a single grid of each kind in
    // the window.
    AdjustMatrixCellVideoWt* videoGrid() const { return m_window.findChild<AdjustMatrixCellVideoWt*>(); }
    AdjustMatrixCellNumWt* numberGrid() const { return m_window.findChild<AdjustMatrixCellNumWt*>(); }

    void mouse(QEvent::Type type, QWidget* target, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        // Maps the centre of `target` into window coordinates and sends the event to the window's
        // QWindow, so Qt delivers it to whichever widget lies under that point.
        const QPoint inWindow = target->mapTo(&m_window, target->rect().center());
        QMouseEvent event(type, inWindow, m_window.mapToGlobal(inWindow), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(m_window.windowHandle(), &event);
    }
    void clickCell(int index)
    {
        mouse(QEvent::MouseButtonPress, videoGrid()->findMatrixCell(index), Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, videoGrid()->findMatrixCell(index), Qt::LeftButton, Qt::NoButton);
    }
    // Selects the cell, opens the split popup, then clicks the button named after the count, for
    // example splitScreen_9.
    void split(int index, int count)
    {
        clickCell(index);
        button("splitCellBt")->click();
        button(qPrintable(QStringLiteral("splitScreen_%1").arg(count)))->click();
    }
    // Checks `count` channels from the first channel on, as the operator would.
    static void checkChannels(int first, int count)
    {
        // Walks the tree in pre-order and counts only channel items, so group rows do not shift
        // the numbering. Channels numbered from `first` to `first + count - 1` get checked; with
        // first 8 and count 12, channels 8 to 19 are checked.
        int seen = 0;
        for (QTreeWidgetItemIterator it(SetCellChannelsDlg::instance()->channelTree()); *it; ++it) {
            if ((*it)->type() != ChannelTreeWt::ChannelItem)
                continue;
            if (seen >= first && seen < first + count)
                (*it)->setCheckState(0, Qt::Checked);
            ++seen;
        }
    }
    void setChannels(int index, int first, int count)
    {
        clickCell(index);
        button("setChannelsBt")->click();
        // Slide show is switched off before the channels are checked and applied.
        SetCellChannelsDlg::instance()->findChild<QCheckBox*>("slideShow")->setChecked(false);
        checkChannels(first, count);
        SetCellChannelsDlg::instance()->findChild<QPushButton*>("setBt")->click();
    }

private:
    MainWindow& m_window;
};

} // namespace

int main(int argc, char* argv[])
{
    // The argument list given to QApplication is built from the program name plus two fixed words;
    // `count` matches the three entries before nullptr. The real argv is still read below for
    // OUTPUT_DIR.
    char name[] = "demo-alarmclient";
    char platform[] = "demo-platform";
    char* args[] = {argv[0], name, platform, nullptr};
    int count = 3;
    QApplication app(count, args);
    if (argc != 2) {
        std::fprintf(stderr, "usage: workspace_screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QDir output(QDir(argv[1]).absolutePath());
    QTemporaryDir programDir;
    // The temporary directory becomes the working directory for the run, and the WallgridDB folder
    // is made inside it before anything opens a store.
    if (!programDir.isValid() || !QDir::setCurrent(programDir.path()) || !QDir().mkpath("WallgridDB"))
        return 1;
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // translation and style sheet

    const ChannelList channels = demoChannelList(6, 8);
    auto& chanbook = ZOCOMMON::ZoSingleton<Chanbook>::_instance();
    // The channel book is filled between beginWrite and endWrite before the main window exists, so
    // the channel tree has content when it is built.
    chanbook.beginWrite();
    chanbook.addAllGroups(channels.groups);
    chanbook.addAllChannels(channels.channels);
    chanbook.endWrite();

    const QString stateFile = programDir.filePath("wall.json");
    // The simulator writes its wall state to this file; the wall window below reads the same file.
    relaydesk_testing::MatrixSimProcess sim(stateFile);
    // Three rows of four columns give twelve screens, which is why the wait below looks for cell
    // index 11.
    if (!sim.start(relaydesk_testing::freeLoopbackPort(), {"--rows", "3", "--columns", "4"})) {
        std::fprintf(stderr, "matrixsim did not start\n");
        return 1;
    }
    // Registered before the business object is first created and before any connection is made.
    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    business.addServer(makeServer(QStringLiteral("大厅电视墙"), QStringLiteral("127.0.0.1"), sim.port()));

    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    Driver driver(window);
    driver.button("serverConnectBt")->click();
    // Waits up to 10 s for cell index 11, the last cell of the 3 x 4 wall, which exists only once
    // the wall has arrived from the simulator.
    if (!QTest::qWaitFor([&] { return driver.videoGrid()->findMatrixCell(11) != nullptr; }, 10000)) {
        std::fprintf(stderr, "no wall from matrixsim\n");
        return 1;
    }
    // Cell 0 is split into 9 windows, cell 5 into 16 and cell 6 into 1. Cell 0 then gets channels
    // 0 to 8, cell 5 gets channels 8 to 19 (12 of its 16 windows) and cell 6 gets channel 20.
    driver.split(0, 9);
    driver.split(5, 16);
    driver.split(6, 1);
    driver.setChannels(0, 0, 9);
    driver.setChannels(5, 8, 12);
    driver.setChannels(6, 20, 1);
    driver.clickCell(5);
    QTest::qWait(500); // the server has written its state
    bool ok = save(window, output.filePath("main-window.png"));

    // Reopens the split popup for cell 5, which is still selected. If no popup is found, `ok`
    // becomes false and that shot is skipped.
    driver.button("splitCellBt")->click();
    auto* splitPopup = window.findChild<SplitScreenWt*>();
    ok = splitPopup && save(*splitPopup, output.filePath("split-popup.png")) && ok;
    if (splitPopup)
        splitPopup->hide();

    relaydesk::WallWindow wallWindow(stateFile, QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    wallWindow.start();
    wallWindow.show();
    if (!QTest::qWaitForWindowExposed(&wallWindow))
        return 1;
    ok = save(wallWindow, output.filePath("matrixsim-window.png")) && ok;

    // Opens the dialog for cell 5 with slide show on and the first three channels checked, only
    // for the picture. The cancel click further down closes it without applying anything.
    driver.button("setChannelsBt")->click();
    SetCellChannelsDlg* dialog = SetCellChannelsDlg::instance();
    dialog->findChild<QCheckBox*>("slideShow")->setChecked(true);
    dialog->channelTree()->expandAll();
    Driver::checkChannels(0, 3);
    ok = save(*dialog, output.filePath("set-channels-dialog.png")) && ok;

    // A channel from the tree held over the middle window of the first screen, the dialog
    // moved aside.
    dialog->move(window.width() - dialog->width() - 40, 60);
    QAbstractItemModel* tree = dialog->channelTree()->model();
    // The same channel row, the third child of the second top-level item, supplies both the drag
    // data and the label text. mimeData returns a new object, which unique_ptr owns.
    std::unique_ptr<QMimeData> dragged(tree->mimeData({tree->index(2, 0, tree->index(1, 0))}));
    MatrixCellForAdjustVideo* target = driver.videoGrid()->findMatrixCell(0);
    // channelWts().at(4) is the fifth window, the centre of cell 0's 3 x 3 split.
    const QPoint over = target->channelWts().at(4)->geometry().center();
    // Only a drag-enter event is sent, with no real drag, so the cell shows its hover state. The
    // drag-leave event after the shot clears it.
    QDragEnterEvent hover(over, Qt::CopyAction, dragged.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &hover);
    // A label on the main window stands in for the drag image, placed 8 px below and right of the
    // hover point.
    QLabel dragImage(tree->index(2, 0, tree->index(1, 0)).data().toString(), &window);
    dragImage.setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 220); border: 1px solid #3399ff; padding: 2px 6px;"));
    dragImage.adjustSize();
    dragImage.move(target->mapTo(&window, over) + QPoint(8, 8));
    dragImage.show();
    ok = save(window, output.filePath("drag-channel.png")) && ok;
    dragImage.hide();
    QDragLeaveEvent leave;
    QApplication::sendEvent(target, &leave);
    dialog->findChild<QPushButton*>("cancelBt")->click();

    // Registered before the click that opens the dialog, because the dialog runs modally and
    // blocks that click. Each save waits up to 5 s for saveBt to be enabled again. The first
    // preset is then selected and shot, and reject() closes the dialog.
    whenModal<WallPresetsDlg>([&](WallPresetsDlg* presets) {
        for (const QString& name : {QStringLiteral("早班"), QStringLiteral("夜班"), QStringLiteral("应急预案")}) {
            presets->findChild<QLineEdit*>("presetNameEdit")->setText(name);
            presets->findChild<QPushButton*>("saveBt")->click();
            ok = QTest::qWaitFor([&] { return presets->findChild<QPushButton*>("saveBt")->isEnabled(); }, 5000) && ok;
        }
        presets->findChild<QListWidget*>("presetList")->setCurrentRow(0);
        ok = save(*presets, output.filePath("wall-presets-dialog.png")) && ok;
        presets->reject();
    });
    driver.button("presetsBt")->click();

    // Fills in 3 rows in the dialog that the arrange button opens and goes on to the next step.
    whenModal<QDialog>([](QDialog* dialog) {
        dialog->findChild<QLineEdit*>("rowEdt")->setText(QStringLiteral("3"));
        dialog->findChild<QPushButton*>("nextBt")->click();
    });
    driver.button("arrangeScreenBt")->click();
    QTest::qWait(300); // the numbering grid is laid out
    // Drags numbering cell 0 onto cell 5. The move carries no changing button, only the held left
    // button.
    driver.mouse(QEvent::MouseButtonPress, driver.numberGrid()->findMatrixCell(0), Qt::LeftButton, Qt::LeftButton);
    driver.mouse(QEvent::MouseMove, driver.numberGrid()->findMatrixCell(5), Qt::NoButton, Qt::LeftButton);
    driver.mouse(QEvent::MouseButtonRelease, driver.numberGrid()->findMatrixCell(5), Qt::LeftButton, Qt::NoButton);
    ok = save(window, output.filePath("arrange-state.png")) && ok;
    // "canelBt" is the object name as the window spells it; clicking it leaves the arrange state.
    driver.button("canelBt")->click();
    return ok ? 0 : 1;
}
