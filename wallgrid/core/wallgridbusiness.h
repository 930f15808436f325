#pragma once

#include "serverstore.h"
#include "wallgridrecords.h"
#include "zosingleton.h"

#include <QObject>

namespace WALLGRID {

// The one object through which Wallgrid keeps its servers and talks to a matrix server.
// Widgets call it directly; it answers through the WallgridSignals hub.
class WallgridBusiness : public QObject, public ZOCOMMON::ZoSingleton<WallgridBusiness>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<WallgridBusiness>;

public:
    static const QString dataDirectory; // "WallgridDB", relative to the program directory

    // Server store
    int serverCount() const { return m_store.serverCount(); }
    QList<MatrixServerInfo> allServers() const { return m_store.allServers(); }
    MatrixServerInfo firstServer() const { return m_store.firstServer(); }
    MatrixServerInfo serverByName(const QString& serverName) const
    {
        return m_store.serverByName(serverName);
    }
    void addServer(const MatrixServerInfo& server) { m_store.addServer(server); }
    void updateServer(const MatrixServerInfo& server) { m_store.updateServer(server); }
    void deleteServer(const QString& serverName) { m_store.deleteServer(serverName); }

private:
    WallgridBusiness();
    ~WallgridBusiness() override;

    ServerStore m_store;
};

} // namespace WALLGRID
