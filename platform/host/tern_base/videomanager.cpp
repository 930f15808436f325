/*
 * Tracks the sounding videos as a set of (device, channel) pairs and signals only when the set
 * actually changes.
 */
#include "videomanager.h"

// Together with the header's extern declaration, this puts the singleton's one instance in this
// library.
template class ZOCOMMON::ZoSingleton<TERN_BASE_MODULE::VideoManager>;

namespace TERN_BASE_MODULE {

void VideoManager::setVideoSound(const QString& deviceId, int channelIndex, bool on)
{
    const QPair<QString, int> key(deviceId, channelIndex);
    // Already in the wanted state: return, so listeners get no signal for a call that changes
    // nothing.
    if (m_sounding.contains(key) == on)
        return;
    if (on)
        m_sounding.insert(key);
    else
        m_sounding.remove(key);
    emit signalVideoSoundChanged();
}

bool VideoManager::isVideoSoundOn(const QString& deviceId, int channelIndex) const
{
    return m_sounding.contains(qMakePair(deviceId, channelIndex));
}

void VideoManager::closeAllVideosSound()
{
    if (m_sounding.isEmpty())
        return;
    m_sounding.clear();
    emit signalVideoSoundChanged();
}

} // namespace TERN_BASE_MODULE
