#pragma once

#include "chanbook.h"
#include "core/newestonly.h"
#include "core/serverstore.h"
#include "core/wallgridrecords.h"
#include "core/wallstore.h"
#include "relaydesk.h"
#include "zosingleton.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class QTimer;

namespace WALLGRID {

// A channel that setScreenChannels could not send, and why (a text for the operator).
struct UnsentChannel
{
    ChannelInfo channel;
    QString reason;
};

// "These channels were not sent:" and a line per channel, for the operator.
QString unsentText(const QList<UnsentChannel>& unsent);

// The one object through which Wallgrid keeps its servers and talks to a matrix server.
// Widgets call it directly; it answers through the WallgridSignals hub.
//
// Matrix-server operations take 1-based screen numbers and pass them to the Relaydesk SDK
// as 0-based indexes. Their outcome is not reported: the connection state and the wall
// layout come back through the hub. signalServerConnectState is emitted on the SDK's thread
// and delivered queued to the GUI thread. signalMatrixCellsLayoutInfo is emitted on the GUI
// thread with the newest report only: reports that arrive faster than the GUI thread takes
// them replace each other instead of queueing up, so a server that floods reports cannot
// grow memory or starve the event loop. An operation the server refuses comes back the same
// way as signalServerRefused (the newest refusal, if several wait).
class WallgridBusiness : public QObject, public ZOCOMMON::ZoSingleton<WallgridBusiness>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<WallgridBusiness>;

public:
    static const QString dataDirectory; // "WallgridDB", relative to the program directory
    static const QString channelFile;   // "WallgridDB/Channel.xml"
    static constexpr int channelFileCheckIntervalMs = 10000;

    // What reloads the channel tree: called at start-up and whenever the channel file's
    // modification time changes (including its disappearance and reappearance). Until the
    // channel tree exists nothing is installed; set it before the first _instance() to see
    // the start-up call too.
    static void setChannelTreeReloader(std::function<void()> reloader);

    // Server store
    int serverCount() const { return m_store.serverCount(); }
    QList<MatrixServerInfo> allServers() const { return m_store.allServers(); }
    MatrixServerInfo firstServer() const { return m_store.firstServer(); }
    MatrixServerInfo serverByName(const QString& serverName) const
    {
        return m_store.serverByName(serverName);
    }
    // Each returns true once the change is saved; otherwise nothing changed, and
    // serverSaveError() says why (empty for a refused duplicate).
    bool addServer(const MatrixServerInfo& server) { return saved(m_store.addServer(server)); }
    // A rename of the current server renames it here too: its connection reports carry the
    // new name.
    bool updateServer(const MatrixServerInfo& server);
    bool deleteServer(const QString& serverName) { return saved(m_store.deleteServer(serverName)); }
    QString serverSaveError() const { return m_store.lastError(); }
    // Whether servers can be added, edited and deleted now, and what the operator should know
    // about the server list's file when not (empty when all is well).
    bool canSaveServers() const { return m_store.canSave(); }
    ServerStore::State serverStoreState() const { return m_store.state(); }
    QString serverStoreNotice() const { return m_store.notice(); }
    static constexpr int serverStoreRetryIntervalMs = 2000;

    // Matrix server
    void connectServer(const QString& serverName);
    void disconnectServer();
    // The wall's layout again, through signalMatrixCellsLayoutInfo.
    void requestLayout();
    void setWallEnabled(bool enabled);
    void setArrangeMode(bool on);
    void setWallSize(int rows, int columns);
    void setScreenOrder(const QList<int>& screenNumbers); // the whole wall's, up to the SDK's limit
    // Changes between on and off reach the server as one batch; calls nest, and only the
    // outermost pair is sent.
    void setBatchUpdate(bool on);
    void splitScreen(int screenNumber, int splitCount);
    // Sends the channels that can be sent (at most 108), in list order and numbered from 1,
    // and returns the others; nothing is sent when none can be.
    QList<UnsentChannel> setScreenChannels(int screenNumber, const QList<ChannelInfo>& channels);
    void clearScreenChannels(int screenNumber);

    // The current server's saved walls and the channels this workstation put on its
    // screens (WallStore). Writes report whether they reached the file.
    QList<WallPreset> presets() const;
    bool savePreset(const WallPreset& preset);
    bool renamePreset(const QString& name, const QString& newName);
    bool deletePreset(const QString& name);
    ScreenChannels rememberedChannels() const;

signals:
    // Channels sent to a screen (empty: cleared), whoever sent them: what its windows now
    // show, as far as this workstation knows.
    void signalScreenChannelsSent(int screenNumber, const QList<WALLGRID::ChannelInfo>& channels);
    // The server list's file became readable or writable, or stopped being so, after a try
    // in the background: the list and canSaveServers() may have changed.
    void signalServerStoreChanged();

public slots:
    // The channel-file watch; the timer calls it every channelFileCheckIntervalMs.
    void slotDetectChannelXMLTimerTimeout();

private:
    WallgridBusiness();
    ~WallgridBusiness() override;

    static void connectStateCallback(void* context, int status);
    static void layoutCallback(void* context, const RelaydeskLayoutReport* report);
    static void refusedCallback(void* context, const char* request, const char* reason);
    // GUI thread: emit what is still waiting, if anything.
    void deliverLayout();
    void deliverRefusal();
    static QDateTime channelFileTime();
    void reloadChannelTree();
    QString currentServerName() const;
    QString currentServerUid() const;
    // A save can find the file locked: then it is tried again in the background.
    bool saved(bool done)
    {
        startStoreRetries();
        return done;
    }
    void startStoreRetries();
    void retryServerStore();
    // The presets and remembered channels live beside a server list that saves.
    void openWallStore();
    void rememberChannels(int screenNumber, const QList<ChannelInfo>& channels);

    ServerStore m_store;
    MatrixWallControl* m_wall = nullptr; // owned by the SDK; null when it yields none
    // Written on the GUI thread, read by the SDK's callbacks: hence the lock.
    mutable std::mutex m_currentServerNameMutex;
    QString m_currentServerName;
    // Set on the SDK's thread, taken on the GUI thread.
    struct Refusal
    {
        QString request;
        QString reason;
    };
    NewestOnly<RelaydeskLayoutReport> m_pendingLayout;
    NewestOnly<Refusal> m_pendingRefusal;
    QTimer* m_channelFileTimer;
    QTimer* m_storeRetryTimer; // runs while another program holds the server list locked
    QDateTime m_channelFileTime; // invalid while the file does not exist
    std::unique_ptr<WallStore> m_wallStore;
    int m_batchDepth = 0;
};

} // namespace WALLGRID
