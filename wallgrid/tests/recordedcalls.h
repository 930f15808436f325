#pragma once
// The recording SDK's calls as Qt strings, for QCOMPARE against expected call lists.

#include "recordingwall.h"

#include <QString>
#include <QStringList>

inline QStringList recordedCalls()
{
    QStringList calls;
    for (const std::string& call : relaydesk_recording::calls())
        calls << QString::fromStdString(call);
    return calls;
}
