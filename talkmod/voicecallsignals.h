#pragma once

#include "zosingleton.h"

#include <QObject>

namespace TALKMOD_MODULE {

// Hub between the chat manager's callback, which may run on an SDK thread, and the
// business on the GUI thread: connections across threads are queued by the toolkit.
class VoiceCallSignals : public QObject, public ZOCOMMON::ZoSingleton<VoiceCallSignals>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<VoiceCallSignals>;

signals:
    // The built voice channel was lost.
    void signalVoiceCallDisconnected();
    // The answer to a request to build the voice channel, with the SDK's result code
    // (0 when built), so that the dialog can say why it failed.
    void signalBuildVoiceRequestResult(bool success, int resultCode);

private:
    explicit VoiceCallSignals(QObject* parent = nullptr);
};

} // namespace TALKMOD_MODULE
