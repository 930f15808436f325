// Renders the map dialog as the host shows it - alarmhost's demo stores, the plug-in loaded
// by the host, the Chinese translation - into DIR/map-dialog.png (scripts/screenshots).
//   atlasmod_screenshot DIR
#include "alarmhost.h"
#include "hostwindow.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWebFrame>
#include <QWebView>

#include <cstdio>

namespace {

QWidget* mapDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && QLatin1String(widget->metaObject()->className()) == QLatin1String("ATLASMOD_MODULE::MapViewerDlg"))
            return widget;
    }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: atlasmod_screenshot DIR\n");
        return 2;
    }
    const QString outDir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The plug-in keeps its MapConfig/ in the current directory: a scratch one.
    QTemporaryDir workDir;
    QDir::setCurrent(workDir.path());

    ALARMHOST::AlarmHost host;
    ALARMHOST::AlarmHost::Options options;
    options.dataFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("hostdata/demo-sites.json"));
    options.moduleDirectory = QCoreApplication::applicationDirPath();
    options.moduleNames = QStringList{QStringLiteral("atlasmod")};
    QString error;
    if (!host.start(options, &error)) {
        std::fprintf(stderr, "atlasmod_screenshot: %s\n", qPrintable(error));
        return 1;
    }
    host.loadModules();
    host.window()->findChild<QPushButton*>(QStringLiteral("mapBt"))->click();

    QWidget* dialog = mapDialog();
    if (!dialog) {
        std::fprintf(stderr, "atlasmod_screenshot: no map dialog opened\n");
        return 1;
    }
    dialog->resize(900, 640);
    QWebFrame* page = dialog->findChild<QWebView*>(QStringLiteral("mapViewer"))->page()->mainFrame();
    const bool shown = QTest::qWaitFor(
        [page] { return page->evaluateJavaScript(QStringLiteral("window.atlasMap ? atlasMap.received.length : 0")).toInt() > 0; },
        20000);
    if (!shown) {
        std::fprintf(stderr, "atlasmod_screenshot: the map page got no stores\n");
        return 1;
    }
    QTest::qWait(500);
    const QString file = QDir(outDir).filePath(QStringLiteral("map-dialog.png"));
    if (!dialog->grab().save(file)) {
        std::fprintf(stderr, "atlasmod_screenshot: cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("%s\n", qPrintable(file));
    return 0;
}
