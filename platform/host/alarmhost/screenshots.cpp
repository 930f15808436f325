// alarmhost_screenshots DIR: starts the host with the demo sites and the talkmod module
// (as alarmhost does), asks for a call that the demo chat manager builds and for one it
// refuses, then one with a store whose names are too long for the dialog, and saves the host
// window with the voice-call dialog in its corner as DIR/voicecall-connected.png,
// DIR/voicecall-failed.png and DIR/voicecall-long-name.png. Needs a real display (Xvfb).
#include "alarmhost.h"
#include "basicdata.h"
#include "hostwindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <cstdio>

using ALARMHOST::AlarmHost;

namespace {

QWidget* voiceCallDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && qstrcmp(widget->metaObject()->className(), "TALKMOD_MODULE::VoiceCallDlg") == 0)
            return widget;
    }
    return nullptr;
}

bool lampsShow(const QString& image)
{
    QWidget* dialog = voiceCallDialog();
    const QLabel* lamp = dialog ? dialog->findChild<QLabel*>("lamp_1") : nullptr;
    return lamp && lamp->pixmap(Qt::ReturnByValue).toImage() == QPixmap(image).toImage();
}

// Asks for a call, waits for its lamps and for the dialog's slide-in, and saves the screen
// area of the host window.
bool shoot(AlarmHost& host, const QString& device, int channel, const QString& lamp, const QString& path)
{
    if (!host.window()->selectChannel(device, channel))
        return false;
    host.window()->requestVoiceCall();
    if (!QTest::qWaitFor([&] { return lampsShow(lamp); }, 10000))
        return false;
    QTest::qWait(3500);  // the slide-in takes 3 s
    const QRect area = host.window()->frameGeometry();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    return shot.save(path);
}

// Adds store "store-long" with device "dev-long", whose channel 1 has a long name too.
void addLongNamedStore()
{
    using namespace TERN_DATA_MODULE;
    BasicData& data = BasicData::_instance();
    QVector<Tern_StoreInfo> stores = data.getAllStoresInfo();
    QVector<Tern_DeviceInfo> devices;
    QVector<Tern_ChannelInfo> channels;
    for (const Tern_StoreInfo& store : qAsConst(stores)) {
        for (const Tern_DeviceInfo& device : data.getDevicesOfStore(store.storeGuid)) {
            devices << device;
            channels << data.getChannelsOfDevice(device.deviceId);
        }
    }
    Tern_StoreInfo store;
    store.storeGuid = "store-long";
    store.storeName = QString::fromUtf8("上海浦东新区陆家嘴环路国际金融中心商场地下二层东侧旗舰店");
    Tern_DeviceInfo device;
    device.deviceId = "dev-long";
    device.deviceName = "NVR";
    device.storeGuid = store.storeGuid;
    Tern_ChannelInfo channel;
    channel.deviceId = device.deviceId;
    channel.channelIndex = 1;
    channel.channelName = QString::fromUtf8("地下停车场B2层东侧出入口通道摄像机");
    data.setRecords(stores << store, devices << device, channels << channel);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: alarmhost_screenshots DIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const QString programDir = QCoreApplication::applicationDirPath();

    AlarmHost::Options options;
    options.dataFile = QDir(programDir).filePath("hostdata/demo-sites.json");
    options.moduleDirectory = programDir;
    options.moduleNames = QStringList{"talkmod"};
    AlarmHost host;
    QString error;
    if (!host.start(options, &error)) {
        std::fprintf(stderr, "alarmhost_screenshots: %s\n", qPrintable(error));
        return 1;
    }
    host.loadModules();
    host.window()->setGeometry(40, 40, 900, 560);
    host.window()->show();
    if (!QTest::qWaitForWindowExposed(host.window()))
        return 1;

    const bool ok = shoot(host, "dev-001", 1, ":/images/images/lamp_green.png", out.filePath("voicecall-connected.png"))
        && shoot(host, "dev-004", 2, ":/images/images/lamp_red.png", out.filePath("voicecall-failed.png"));
    addLongNamedStore();
    const bool longName = ok
        && shoot(host, "dev-long", 1, ":/images/images/lamp_green.png", out.filePath("voicecall-long-name.png"));
    if (!longName)
        std::fprintf(stderr, "alarmhost_screenshots: a call did not reach its state\n");
    return longName ? 0 : 1;
}
