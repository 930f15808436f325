// Renders Wallgrid's dialogs with the shipped Chinese translation and style sheet into PNG
// files for the documentation. Run through scripts/screenshots (under Xvfb).
//   wallgrid_screenshots OUTPUT_DIR
#include "stage/adjustmatrixcellnumwt.h"
#include "stage/adjustmatrixcellvideowt.h"
#include "stage/arrangescreendlg.h"
#include "servers/ipaddressframe.h"
#include "servers/iplineedit.h"
#include "stage/matrixcellforadjustnum.h"
#include "stage/matrixcellforadjustvideo.h"
#include "stage/matrixcellsstage.h"
#include "widgets/messagebox.h"
#include "servers/modifymatrixserverdlg.h"
#include "servers/serverselectwt.h"
#include "widgets/waitdialog.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridinit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

using namespace WALLGRID;

namespace {

// Shows the widget, waits until the window system has exposed it, then renders the widget's own
// pixels into `file`. It prints the written path on standard output so the calling script can list
// the results. It returns false when the window is never exposed or the image cannot be written,
// and on both of those paths the widget stays shown.
bool save(QWidget& widget, const QString& file)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    QTest::qWait(200); // let the style sheet and the movie settle
    // grab() paints the widget itself rather than reading the screen, so windows floating above it
    // do not appear in the image.
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    widget.hide();
    return true;
}

// A 3 x 4 wall whose screens stand in a shuffled order, split in every way, with a
// selected screen.
bool saveVideoGrid(const QString& file)
{
    MatrixCellsStage stage;
    stage.resize(800, 450);
    stage.setLayoutPage(1);
    AdjustMatrixCellVideoWt* grid = stage.adjustMatrixCellVideoWt();
    grid->createMatrixCells(3, 4);
    // Twelve numbers for the 3 x 4 cells, a permutation of 1 to 12, so each screen number appears
    // exactly once.
    grid->setMatrixCellNumbers({3, 1, 2, 4, 8, 7, 6, 5, 9, 10, 12, 11});
    // One split count per cell, indexed as findMatrixCell counts. Cell k gets splits[k]; for
    // example, cell 6 is split into 36.
    const QList<int> splits{1, 4, 9, 16, 4, 25, 36, 1, 9, 4, 16, 1};
    for (int k = 0; k < splits.size(); ++k)
        grid->findMatrixCell(k)->setSplitScreenCount(splits.at(k));
    // Selects cell 6, the one split into 36.
    grid->slotMatrixCellClicked(6);
    stage.show();
    // Runs after show() so the cells are laid out against the stage's shown geometry.
    grid->relayoutMatrixCells(3, 4);
    return save(stage, file);
}

// The numbering grid while screen 2 is dragged towards the last row: a shot of the screen,
// since the floating copy is a window of its own.
bool saveNumberingGridMidDrag(const QString& file)
{
    // A frameless window at a fixed place on screen, so the later grab of the screen rectangle
    // (40, 40, 640, 360) covers exactly the grid.
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(40, 40, 640, 360);
    auto* grid = new AdjustMatrixCellNumWt(&window);
    grid->setGeometry(0, 0, 640, 360);
    grid->createMatrixCells(3, 4);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    // Builds a mouse event at the centre of `cell` plus `offset`, in window coordinates, and
    // delivers it to the window's QWindow so Qt routes it as it would route real input. The
    // changing button is always the left one; `buttons` is the state after the event.
    const auto send = [&](QEvent::Type type, int cell, QPoint offset, Qt::MouseButtons buttons) {
        const QPoint pos = grid->findMatrixCell(cell)->geometry().center() + offset;
        QMouseEvent event(type, pos, window.mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(window.windowHandle(), &event);
    };
    send(QEvent::MouseButtonPress, 5, {}, Qt::LeftButton); // an earlier swap: 6 and 1
    send(QEvent::MouseMove, 0, {}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 0, {}, Qt::NoButton);
    // A second drag that is left unfinished: press on cell 1, then move to 30 px right of and 20
    // px above the centre of cell 9.
    send(QEvent::MouseButtonPress, 1, {}, Qt::LeftButton);
    send(QEvent::MouseMove, 9, QPoint(30, -20), Qt::LeftButton);
    QTest::qWait(300);
    // Grabs the screen area under the window rather than the widget, so the floating copy, which
    // is a separate top-level window, is captured too. The rectangle must match the setGeometry
    // call above.
    const QPixmap shot = window.screen()->grabWindow(0, 40, 40, 640, 360);
    // Released right after the grab, before the save is checked, so the drag ends whatever happens
    // to the file.
    send(QEvent::MouseButtonRelease, 9, {}, Qt::NoButton);
    if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wallgrid_screenshots OUTPUT_DIR\n");
        return 2;
    }
    // Made absolute before the working directory changes below; otherwise a relative OUTPUT_DIR
    // would resolve inside the temporary directory.
    const QDir output(QDir(argv[1]).absolutePath());
    QTemporaryDir programDir; // the add dialog reads the (empty) server store from here
    if (!programDir.isValid() || !QDir::setCurrent(programDir.path()))
        return 1;
    // Created before any dialog is built, so each dialog picks up the translation and style sheet.
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // translation and style sheet

    MessageBox box;
    box.setContent(QObject::tr("Prompt"), QStringLiteral("确定要删除矩阵服务器“大厅电视墙”吗？"),
                   MessageBox::Warning);
    box.setStandardButtons(MessageBox::Ok | MessageBox::Cancel);
    // `ok` gathers the results. Later lines put save() before `&& ok` so every screenshot is still
    // attempted after an earlier failure.
    bool ok = save(box, output.filePath(QStringLiteral("messagebox.png")));

    ModifyMatrixServerDlg dialog;
    dialog.findChild<QLineEdit*>(QStringLiteral("serverName"))->setText(QStringLiteral("大厅电视墙"));
    dialog.findChild<IpAddressFrame*>(QStringLiteral("ipFrame"))->setText(QStringLiteral("192.168.1.20"));
    ok = save(dialog, output.filePath(QStringLiteral("add-server-dialog.png"))) && ok;

    WaitDialog::instance()->showWait(QObject::tr("Connecting Matrix Server"), false);
    ok = save(*WaitDialog::instance(), output.filePath(QStringLiteral("wait-dialog.png"))) && ok;
    WaitDialog::destroyInstance();

    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    const QStringList names{ QStringLiteral("大厅电视墙"), QStringLiteral("指挥中心"), QStringLiteral("监控室") };
    for (int i = 0; i < names.size(); ++i) {
        MatrixServerInfo server;
        server.serverUid = QUuid::createUuid().toString();
        server.serverName = names.at(i);
        server.serverIp = QStringLiteral("192.168.1.%1").arg(20 + i);
        business.addServer(server);
    }
    ServerSelectWt strip;
    strip.resize(160, strip.height());
    strip.setCurrentServer(names.at(1)); // the one the workspace shows
    ok = save(strip, output.filePath(QStringLiteral("server-strip.png"))) && ok;

    ok = saveVideoGrid(output.filePath(QStringLiteral("video-grid.png"))) && ok;
    ok = saveNumberingGridMidDrag(output.filePath(QStringLiteral("numbering-grid-drag.png"))) && ok;
    ArrangeScreenDlg arrange(nullptr, 3, 12);
    ok = save(arrange, output.filePath(QStringLiteral("arrange-screen-dialog.png"))) && ok;
    // Exits 0 only when every image was written; 1 for any failed shot; 2 for wrong usage.
    return ok ? 0 : 1;
}
