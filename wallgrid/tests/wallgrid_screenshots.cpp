// Renders Wallgrid's dialogs with the shipped Chinese translation and style sheet into PNG
// files for the documentation. Run through scripts/screenshots (under Xvfb).
//   wallgrid_screenshots OUTPUT_DIR
#include "ipaddressframe.h"
#include "iplineedit.h"
#include "messagebox.h"
#include "modifymatrixserverdlg.h"
#include "serverselectwt.h"
#include "waitdialog.h"
#include "wallgridbusiness.h"
#include "wallgridinit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

using namespace WALLGRID;

namespace {

bool save(QWidget& widget, const QString& file)
{
    widget.show();
    if (!QTest::qWaitForWindowExposed(&widget))
        return false;
    QTest::qWait(200); // let the style sheet and the movie settle
    if (!widget.grab().save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    std::printf("%s\n", qPrintable(file));
    widget.hide();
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
    const QDir output(QDir(argv[1]).absolutePath());
    QTemporaryDir programDir; // the add dialog reads the (empty) server store from here
    if (!programDir.isValid() || !QDir::setCurrent(programDir.path()))
        return 1;
    ZOCOMMON::ZoSingleton<WallgridInit>::_instance(); // translation and style sheet

    MessageBox box;
    box.setContent(QObject::tr("Prompt"), QStringLiteral("确定要删除矩阵服务器“大厅电视墙”吗？"),
                   MessageBox::Warning);
    box.setStandardButtons(MessageBox::Ok | MessageBox::Cancel);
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
    ok = save(strip, output.filePath(QStringLiteral("server-strip.png"))) && ok;
    return ok ? 0 : 1;
}
