#pragma once

#include "zosingleton.h"

#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>

namespace TERN_BASE_MODULE {
class VideoManager;
}

// The one instance is in this library (also for modules built with hidden symbols).
extern template class ZOCOMMON_SHARED_INSTANCE ZOCOMMON::ZoSingleton<TERN_BASE_MODULE::VideoManager>;

namespace TERN_BASE_MODULE {

// Which of the host's playing videos have their sound on. A voice call silences them all,
// so the operator hears the device and not a camera's microphone.
class VideoManager : public QObject, public ZOCOMMON::ZoSingleton<VideoManager>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<VideoManager>;

public:
    void setVideoSound(const QString& deviceId, int channelIndex, bool on);
    bool isVideoSoundOn(const QString& deviceId, int channelIndex) const;
    int soundingVideoCount() const { return m_sounding.size(); }
    void closeAllVideosSound();

signals:
    void signalVideoSoundChanged();

private:
    VideoManager() = default;

    QSet<QPair<QString, int>> m_sounding;
};

} // namespace TERN_BASE_MODULE
