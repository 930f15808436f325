/*
 * Prepares the program before any window exists: the constructor installs the translation and
 * style sheet, and startApplication checks the arguments and single-instance lock, then builds the
 * business and signal singletons and shows the main window. A second start only signals the
 * running instance to raise its window. The invoker's name and platform, needed by the server
 * store, come from the two command-line arguments.
 */
#include "core/wallgridinit.h"

#include "crashdump.h"
#include "core/mainwindow.h"
#include "qtsingleapplication.h"
#include "stage/setcellchannelsdlg.h"
#include "core/wallgridbusiness.h"
#include "core/wallgridsignals.h"
#include "widgets/messagebox.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QTranslator>
#include <QUuid>

#include <cstdio>

namespace WALLGRID {

const QString WallgridInit::applicationId = QStringLiteral("0e26d578-2ee1-17f5-8b16-2776dba2b123");
const QString WallgridInit::raiseWindowMessage = QStringLiteral("raise_window_noop");

WallgridInit::WallgridInit()
{
    // Parented to qApp, so it lives as long as the application.
    auto* translator = new QTranslator(qApp);
    translator->load(QStringLiteral(":/ts/wallgrid_zh.qm"), QString(), QString(), QString());
    qApp->installTranslator(translator);

    QFile styleSheet(QStringLiteral(":/style/wallgrid_style.qss"));
    // Without the style sheet the default style stays.
    if (styleSheet.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
}

std::optional<int> WallgridInit::startApplication(QtSingleApplication& app)
{
    // Makes the relative paths used later, WallgridDB and ./plugins, resolve against the program's
    // own folder.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    app.setWindowIcon(QIcon(QStringLiteral(":/logo/images/wallgrid.ico")));
    QCoreApplication::addLibraryPath(QStringLiteral("./plugins"));
    // Closing the main window alone does not end the program.
    app.setQuitOnLastWindowClosed(false);

    // Exactly two arguments, the invoker name and platform, besides the program path; otherwise it
    // exits quietly.
    if (QCoreApplication::arguments().size() != 3)
        return 0;
    if (app.isRunning() && !app.errorString().isEmpty()) {
        // Not another instance: handing it the message would wait for nobody.
        std::fprintf(stderr, "wallgrid: %s\n", qPrintable(app.errorString()));
        MessageBox::error(nullptr, QObject::tr("Prompt"),
                          QObject::tr("Wallgrid cannot start: it cannot make its single-instance lock in the "
                                      "temporary folder %1. Make the folder writable, or point TMPDIR (TEMP on "
                                      "Windows) to one that is.")
                              .arg(QDir::toNativeSeparators(QDir::tempPath())),
                          MessageBox::Ok);
        return 1;
    }
    if (app.isRunning()) {
        // Waits up to 5000 ms for the running instance to take the message.
        app.sendMessage(raiseWindowMessage, 5000);
        return 0;
    }

    crashDumpLock();
    installCrashHandler();
    // The channel-file watch refills the set-channels dialog, from the first read on.
    WallgridBusiness::setChannelTreeReloader(&SetCellChannelsDlg::reloadChannelTree);
    // Made after the reloader is set, so its constructor's first channel-tree reload reaches the
    // dialog.
    ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();

    // Deletes itself when closed; the program ends through its quit paths.
    auto* window = new MainWindow;
    connect(&app, &QtSingleApplication::messageReceived, window, &MainWindow::slotWallgridProjectRepeatedStart);
    const QRect desktop = QApplication::desktop()->geometry();
    // Centred; on a desktop smaller than the window, its title bar stays on the desktop.
    window->move(qMax(0, int((desktop.width() - window->width()) * 0.5)),
                 qMax(0, int((desktop.height() - window->height()) * 0.5)));
    window->show();
    return std::nullopt;
}

QPair<QString, QString> WallgridInit::invokerInfo() const
{
    const QStringList args = QCoreApplication::arguments();
    QString name = args.size() > 1 ? args.at(1) : QString();
    QString platform = args.size() > 2 ? args.at(2) : QString();
    // A random UUID text stands in for a missing name, so two calls differ.
    if (name.isEmpty())
        name = QUuid::createUuid().toString();
    if (platform.isEmpty())
        platform = QUuid::createUuid().toString();
    return qMakePair(name, platform);
}

} // namespace WALLGRID
