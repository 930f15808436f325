#pragma once

// Helpers shared by the Talkmod tests: the host's records, the open dialog and what its
// image labels show.
#include "basicdata.h"
#include "voicecalldlg.h"

#include <QApplication>
#include <QLabel>
#include <QMovie>
#include <QPixmap>

namespace VoiceCallTesting {

// Store "Store One" with device A (channels 1 "Gate", 2 "Till"); store "Store Two" with
// device B (channel 1 "Yard"); store s3, named thirdStore, with device C (channel 1 named
// thirdChannel).
inline void setHostRecords(const QString& thirdStore = QStringLiteral("Store Three"),
                           const QString& thirdChannel = QStringLiteral("Porch"))
{
    using namespace TERN_DATA_MODULE;
    Tern_StoreInfo one;
    one.storeGuid = "s1";
    one.storeName = "Store One";
    Tern_StoreInfo two;
    two.storeGuid = "s2";
    two.storeName = "Store Two";
    Tern_StoreInfo three;
    three.storeGuid = "s3";
    three.storeName = thirdStore;
    Tern_DeviceInfo a;
    a.deviceId = "A";
    a.storeGuid = "s1";
    Tern_DeviceInfo b;
    b.deviceId = "B";
    b.storeGuid = "s2";
    Tern_DeviceInfo c;
    c.deviceId = "C";
    c.storeGuid = "s3";
    auto channel = [](const QString& device, int index, const QString& name) {
        Tern_ChannelInfo c;
        c.deviceId = device;
        c.channelIndex = index;
        c.channelName = name;
        return c;
    };
    BasicData::_instance().setRecords({one, two, three}, {a, b, c},
                                      {channel("A", 1, "Gate"), channel("A", 2, "Till"), channel("B", 1, "Yard"),
                                       channel("C", 1, thirdChannel)});
}

// The voice-call dialog on screen, or null.
inline TALKMOD_MODULE::VoiceCallDlg* openDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<TALKMOD_MODULE::VoiceCallDlg*>(widget))
            return dialog;
    }
    return nullptr;
}

inline QLabel* label(QWidget* dialog, const char* name)
{
    return dialog->findChild<QLabel*>(QLatin1String(name));
}

// Whether the label shows the image of the resource (and not a movie).
inline bool shows(const QLabel* label, const QString& image)
{
    const QPixmap shown = label->pixmap(Qt::ReturnByValue);
    return !label->movie() && !shown.isNull() && shown.toImage() == QPixmap(image).toImage();
}

inline QString lampImage(const char* colour)
{
    return QStringLiteral(":/images/images/lamp_%1.png").arg(QLatin1String(colour));
}

inline bool lampsShow(QWidget* dialog, const QStringList& colours)
{
    const char* names[] = {"lamp_1", "lamp_2", "lamp_3", "lamp_4"};
    for (int i = 0; i < 4; ++i) {
        if (!shows(label(dialog, names[i]), lampImage(colours.at(i).toLatin1().constData())))
            return false;
    }
    return true;
}

} // namespace VoiceCallTesting
