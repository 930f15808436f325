#pragma once

#include "zosingleton.h"

#include <QObject>
#include <QString>

namespace TERN_CONTACT_MODULE {
class ModuleAccessSignals;
}

// The one instance is in this library (also for modules built with hidden symbols).
extern template class ZOCOMMON_SHARED_INSTANCE ZOCOMMON::ZoSingleton<TERN_CONTACT_MODULE::ModuleAccessSignals>;

namespace TERN_CONTACT_MODULE {

// Requests from the host to its modules. Each module's business connects to the signal it
// serves when it is created; the host emits them from its operator's actions.
class ModuleAccessSignals : public QObject, public ZOCOMMON::ZoSingleton<ModuleAccessSignals>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<ModuleAccessSignals>;

signals:
    // A voice call with channel channelIndex of device deviceId.
    void signalVoiceCall(const QString& deviceId, int channelIndex);
    // The map of the open stores.
    void signalMapView();

private:
    ModuleAccessSignals() = default;
};

} // namespace TERN_CONTACT_MODULE
