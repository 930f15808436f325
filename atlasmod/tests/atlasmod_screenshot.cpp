// Renders the map dialog as the host shows it - the plug-in loaded by the host, the Chinese
// translation - into DIR (scripts/screenshots): map-dialog.png with alarmhost's demo stores,
// map-world.png with the whole world in view, map-city.png with stores a few hundred metres
// apart, one of them with a very long name.
//   atlasmod_screenshot DIR
#include "alarmhost.h"
#include "basicdata.h"
#include "hostwindow.h"
#include "storedata.h"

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

// Opens a map dialog with the host's Map button, waits until the page shows every open store,
// runs `script` on the page and saves the dialog's picture as DIR/NAME; then closes it.
bool shoot(ALARMHOST::AlarmHost& host, const QString& file, const QString& script = QString())
{
    host.window()->findChild<QPushButton*>(QStringLiteral("mapBt"))->click();
    QWidget* dialog = mapDialog();
    if (!dialog) {
        std::fprintf(stderr, "atlasmod_screenshot: no map dialog opened\n");
        return false;
    }
    dialog->resize(900, 640);
    QWebFrame* page = dialog->findChild<QWebView*>(QStringLiteral("mapViewer"))->page()->mainFrame();
    const bool shown = QTest::qWaitFor(
        [page] {
            return page->evaluateJavaScript(QStringLiteral("window.atlasMap && atlasMap.received.length > 0 && !atlasMap.loading()")).toBool();
        },
        20000);
    if (!shown) {
        std::fprintf(stderr, "atlasmod_screenshot: the map page did not show the stores\n");
        return false;
    }
    if (!script.isEmpty())
        page->evaluateJavaScript(script);
    QTest::qWait(500);
    const bool saved = dialog->grab().save(file);
    if (saved)
        std::printf("%s\n", qPrintable(file));
    else
        std::fprintf(stderr, "atlasmod_screenshot: cannot write %s\n", qPrintable(file));
    dialog->close();
    return saved;
}

// Stores around People's Square in Shanghai, a few hundred metres apart.
void openCityStores()
{
    using TERN_DATA_MODULE::Tern_StoreInfo;
    const struct { const char* name; double lng; double lat; } city[] = {
        {"南京东路店", 121.4790, 31.2380},
        {"人民广场店", 121.4737, 31.2304},
        {"外滩店", 121.4900, 31.2400},
        {"新天地店", 121.4740, 31.2200},
        {"静安寺店", 121.4450, 31.2230},
    };
    QVector<Tern_StoreInfo> stores;
    for (const auto& place : city) {
        Tern_StoreInfo store;
        store.storeGuid = QStringLiteral("city-%1").arg(stores.size());
        store.storeName = QString::fromUtf8(place.name);
        store.longitude = place.lng;
        store.latitude = place.lat;
        stores << store;
    }
    stores[1].storeName += QString::fromUtf8(" 上海市黄浦区人民大道旗舰店").repeated(60);
    TERN_DATA_MODULE::BasicData::_instance().setRecords(stores, {}, {});
    TERN_DATA_MODULE::StoreData::_instance().closeAllStores();
    for (const Tern_StoreInfo& store : stores)
        TERN_DATA_MODULE::StoreData::_instance().openStore(store.storeGuid);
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

    const QDir out(outDir);
    if (!shoot(host, out.filePath(QStringLiteral("map-dialog.png")))
        || !shoot(host, out.filePath(QStringLiteral("map-world.png")), QStringLiteral("void atlasMap.map.fitWorld({animate: false})")))
        return 1;
    openCityStores();
    if (!shoot(host, out.filePath(QStringLiteral("map-city.png"))))
        return 1;
    return 0;
}
