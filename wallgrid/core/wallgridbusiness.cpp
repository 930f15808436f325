/*
 * Carries the operator's requests to the Relaydesk SDK and brings its answers back to the GUI
 * thread. The constructor builds the signal hub, takes the SDK's wall object, opens the server
 * store and the WallStore beside it, and starts two timers: one retries a locked server list, the
 * other watches the channel file's modification time. SDK callbacks run on the SDK's thread and
 * reach the singleton rather than their context pointer; layout reports and refusals go through
 * NewestOnly slots and are emitted later on the GUI thread. Presets and remembered channels are
 * keyed by the uid of the server most recently passed to connectServer.
 */
#include "core/wallgridbusiness.h"

#include "core/channelentry.h"
#include "relaydesk.h"
#include "core/wallgridinit.h"
#include "core/wallgridsignals.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace WALLGRID {

const QString WallgridBusiness::dataDirectory = QStringLiteral("WallgridDB");
const QString WallgridBusiness::channelFile = QStringLiteral("WallgridDB/Channel.xml");

namespace {

constexpr int kMaxScreens = RELAYDESK_MAX_SCREENS;
constexpr int kChannelTableCapacity = RELAYDESK_MAX_CHANNELS;

// Built in the member initialiser, so the invoker must already be known when the business
// singleton is first made.
ServerStore makeStore()
{
    const auto invoker = ZOCOMMON::ZoSingleton<WallgridInit>::_instance().invokerInfo();
    return ServerStore(invoker.first, invoker.second);
}

// A function-local static, so a reloader can be installed before the business singleton exists and
// is seen by its constructor.
std::function<void()>& channelTreeReloader()
{
    static std::function<void()> reloader;
    return reloader;
}

// Example: screens[0].screenIndex 0 becomes screen number 1; an arrangeMode of any non-zero value
// selects page 2. A negative entryCount clamps to 0 and yields an empty list.
MatrixCellsLayoutInfo layoutInfo(const RelaydeskLayoutReport& report)
{
    MatrixCellsLayoutInfo info;
    info.layoutPage = report.arrangeMode != 0 ? 2 : 1;
    info.rows = report.rows;
    info.columns = report.columns;
    // Never past the report's table, whatever count it claims.
    const int count = std::clamp<int>(report.entryCount, 0, RELAYDESK_MAX_SCREENS);
    for (int i = 0; i < count; ++i) {
        ScreenSplitInfo split;
        split.screenNumber = report.screens[i].screenIndex + 1;
        split.splitCount = report.screens[i].splitCount;
        split.channelCount = report.screens[i].channelCount;
        info.screenSplits.append(split);
        info.screenNumbers.append(split.screenNumber);
    }
    info.screenCount = count;
    return info;
}

WallgridSignals& hub()
{
    return ZOCOMMON::ZoSingleton<WallgridSignals>::_instance();
}

// Screen numbers are 1-based here and 0-based on the wire. The one number whose index has
// no int value is not sent: it would arrive as another screen.
std::optional<int> screenIndex(int screenNumber)
{
    if (screenNumber == std::numeric_limits<int>::min())
        return std::nullopt;
    return screenNumber - 1;
}

} // namespace

// channelIndex is widened before adding 1, so the largest int index shows as one more instead of
// wrapping; index 0 shows as channel 1.
QString unsentText(const QList<UnsentChannel>& unsent)
{
    QStringList lines{QObject::tr("These channels were not sent:")};
    for (const UnsentChannel& u : unsent) {
        lines << QObject::tr("%1 (device %2, channel %3): %4")
                     .arg(u.channel.channelName, u.channel.deviceId)
                     .arg(qint64(u.channel.channelIndex) + 1)
                     .arg(u.reason);
    }
    return lines.join(QLatin1Char('\n'));
}

void WallgridBusiness::setChannelTreeReloader(std::function<void()> reloader)
{
    channelTreeReloader() = std::move(reloader);
}

// Order matters: the store is opened before openWallStore, which needs canSave(), and before
// startStoreRetries, which needs its state.
WallgridBusiness::WallgridBusiness()
    : m_store(makeStore())
    , m_channelFileTimer(new QTimer(this))
    , m_storeRetryTimer(new QTimer(this))
{
    // The hub must outlive the SDK's callbacks, which emit on it until the SDK is released
    // in our destructor: built first, it is destroyed after us.
    hub();

    InitRelaydeskSdk();
    m_wall = GetWallgrid();
    if (m_wall)
        m_wall->setCallbacks(m_wall, &connectStateCallback, &refusedCallback, &layoutCallback, nullptr, nullptr);

    QDir().mkpath(dataDirectory);
    m_store.open(dataDirectory + QStringLiteral("/Wallgrid.db"));
    connect(m_storeRetryTimer, &QTimer::timeout, this, &WallgridBusiness::retryServerStore);
    startStoreRetries();
    openWallStore();

    // The time is taken before the first reload, so a change made during start-up is caught by the
    // next timer tick.
    m_channelFileTime = channelFileTime();
    reloadChannelTree();
    connect(m_channelFileTimer, &QTimer::timeout, this, &WallgridBusiness::slotDetectChannelXMLTimerTimeout);
    m_channelFileTimer->start(channelFileCheckIntervalMs);
}

WallgridBusiness::~WallgridBusiness()
{
    // The connection is closed before the SDK object is released; after release no callback can
    // touch this half-destroyed object.
    if (m_wall) {
        m_wall->disconnectServer();
        ReleaseWallgrid(m_wall); // no callback runs once this returns
        m_wall = nullptr;
    }
    ReleaseRelaydeskSdk();
}

bool WallgridBusiness::updateServer(const MatrixServerInfo& server)
{
    // The old name is looked up before saving, since afterwards the map holds only the new one.
    const QList<MatrixServerInfo> servers = allServers();
    const auto old = std::find_if(servers.begin(), servers.end(), [&server](const MatrixServerInfo& stored) {
        return stored.serverUid == server.serverUid;
    });
    if (!saved(m_store.updateServer(server)))
        return false;
    // Only a successful save renames the current server; the lock keeps callbacks from reading a
    // half-written name.
    std::lock_guard<std::mutex> lock(m_currentServerNameMutex);
    if (old != servers.end() && old->serverName == m_currentServerName)
        m_currentServerName = server.serverName;
    return true;
}

void WallgridBusiness::connectServer(const QString& serverName)
{
    {
        std::lock_guard<std::mutex> lock(m_currentServerNameMutex);
        // Set before connecting, so the state callback reports under the name being connected.
        m_currentServerName = serverName;
    }
    if (!m_wall) {
        // Without an SDK object no callback will ever come: say "failed" at once, but only
        // after the caller has set up its wait for the answer.
        QMetaObject::invokeMethod(&hub(), [serverName] {
            emit hub().signalServerConnectState(serverName, false);
        }, Qt::QueuedConnection);
        return;
    }
    m_pendingLayout.drop(); // it belongs to the connection given up on
    const MatrixServerInfo server = serverByName(serverName);
    m_wall->connectServer(server.serverIp.toLocal8Bit().constData(), server.serverPort);
}

void WallgridBusiness::disconnectServer()
{
    if (m_wall)
        m_wall->disconnectServer();
    m_pendingLayout.drop();
}

void WallgridBusiness::requestLayout()
{
    if (m_wall)
        m_wall->requestLayout();
}

void WallgridBusiness::setWallEnabled(bool enabled)
{
    if (m_wall)
        m_wall->setWallEnabled(0, enabled);
}

void WallgridBusiness::setArrangeMode(bool on)
{
    if (!m_wall)
        return;
    // The wall is enabled first so the mode change has a wall to act on.
    m_wall->setWallEnabled(0, true);
    m_wall->setArrangeMode(on);
}

void WallgridBusiness::setWallSize(int rows, int columns)
{
    if (!m_wall)
        return;
    // Enable and resize reach the server as one batch, nested inside any batch the caller already
    // holds.
    setBatchUpdate(true);
    m_wall->setWallEnabled(0, true);
    m_wall->setWallSize(rows, columns);
    setBatchUpdate(false);
}

void WallgridBusiness::setBatchUpdate(bool on)
{
    // An off with no matching on is ignored, so the depth never goes negative.
    if (!m_wall || (!on && m_batchDepth == 0))
        return;
    m_batchDepth += on ? 1 : -1;
    // Example: on, on, off, off sends true at depth 1 and false at depth 0; the inner pair sends
    // nothing.
    if (m_batchDepth == (on ? 1 : 0))
        m_wall->setBatchUpdate(on);
}

void WallgridBusiness::setScreenOrder(const QList<int>& screenNumbers)
{
    if (!m_wall)
        return;
    // The whole order: a shorter one would leave the server to place the other screens its
    // own way, and the wall would then differ from the grid the operator sees.
    const int count = std::min<int>(screenNumbers.size(), kMaxScreens);
    std::vector<int> order(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        const std::optional<int> index = screenIndex(screenNumbers.at(i));
        // One unusable number cancels the whole order rather than sending a shorter one.
        if (!index)
            return;
        order[size_t(i)] = *index;
    }
    m_wall->setScreenOrder(order.data(), count);
}

void WallgridBusiness::splitScreen(int screenNumber, int splitCount)
{
    const std::optional<int> index = screenIndex(screenNumber);
    if (m_wall && index)
        m_wall->splitScreen(*index, splitCount);
}

QList<UnsentChannel> WallgridBusiness::setScreenChannels(int screenNumber, const QList<ChannelInfo>& channels)
{
    const std::optional<int> index = screenIndex(screenNumber);
    if (!m_wall || !index)
        return {};
    const QString invokerName = ZOCOMMON::ZoSingleton<WallgridInit>::_instance().invokerInfo().first;
    // Only the first sent.size() entries are filled; the SDK is told that count, not the capacity.
    std::vector<RelaydeskChannelEntry> table(kChannelTableCapacity); // zeroed
    QList<UnsentChannel> unsent;
    QList<ChannelInfo> sent;
    // Only the first kChannelTableCapacity channels are looked at.
    for (const ChannelInfo& channel : channels.mid(0, kChannelTableCapacity)) {
        // Never cut short or changed: the operator is told instead.
        if (const QString problem = channelEntryProblem(channel); !problem.isEmpty()) {
            unsent.append({channel, problem});
            continue;
        }
        // Entries are packed and numbered by position among the sent ones. Example: A refused, B
        // and C valid gives B as entry 1 in table[0], C as entry 2.
        table[size_t(sent.size())] = *makeChannelEntry(channel, sent.size() + 1, invokerName);
        sent.append(channel);
    }
    if (sent.isEmpty())
        return unsent;
    m_wall->setScreenChannels(*index, table.data(), sent.size());
    // Only what was actually sent is remembered and announced.
    rememberChannels(screenNumber, sent);
    emit signalScreenChannelsSent(screenNumber, sent);
    return unsent;
}

void WallgridBusiness::clearScreenChannels(int screenNumber)
{
    const std::optional<int> index = screenIndex(screenNumber);
    if (!m_wall || !index)
        return;
    m_wall->clearScreenChannels(*index, 0);
    // An empty list records the screen as cleared.
    rememberChannels(screenNumber, {});
    emit signalScreenChannelsSent(screenNumber, {});
}

void WallgridBusiness::openWallStore()
{
    // Only beside a server list that saves: a file that cannot be read is never written,
    // and one that another program holds is not waited for.
    if (!m_wallStore && m_store.canSave())
        m_wallStore = std::make_unique<WallStore>(dataDirectory + QStringLiteral("/Wallgrid.db"));
}

QList<WallPreset> WallgridBusiness::presets() const
{
    // Every preset call uses the current server's uid; without a WallStore reads are empty and
    // writes report false.
    return m_wallStore ? m_wallStore->presets(currentServerUid()) : QList<WallPreset>();
}

bool WallgridBusiness::savePreset(const WallPreset& preset)
{
    return m_wallStore && m_wallStore->savePreset(currentServerUid(), preset);
}

bool WallgridBusiness::renamePreset(const QString& name, const QString& newName)
{
    return m_wallStore && m_wallStore->renamePreset(currentServerUid(), name, newName);
}

bool WallgridBusiness::deletePreset(const QString& name)
{
    return m_wallStore && m_wallStore->deletePreset(currentServerUid(), name);
}

ScreenChannels WallgridBusiness::rememberedChannels() const
{
    return m_wallStore ? m_wallStore->rememberedChannels(currentServerUid()) : ScreenChannels();
}

void WallgridBusiness::rememberChannels(int screenNumber, const QList<ChannelInfo>& channels)
{
    if (m_wallStore)
        m_wallStore->rememberChannels(currentServerUid(), screenNumber, channels);
}

void WallgridBusiness::slotDetectChannelXMLTimerTimeout()
{
    const QDateTime modified = channelFileTime();
    // A missing file gives an invalid time, so disappearance and reappearance both count as
    // changes.
    if (modified == m_channelFileTime)
        return;
    // Reloads before recording the new time.
    reloadChannelTree();
    m_channelFileTime = modified;
}

QDateTime WallgridBusiness::channelFileTime()
{
    const QFileInfo info(channelFile);
    return info.exists() ? info.lastModified() : QDateTime();
}

void WallgridBusiness::reloadChannelTree()
{
    // Does nothing until a reloader is installed.
    if (const auto& reloader = channelTreeReloader())
        reloader();
}

void WallgridBusiness::startStoreRetries()
{
    // A running timer is left alone, so repeated failed saves do not keep postponing the next try.
    if (m_store.needsRetry() && !m_storeRetryTimer->isActive())
        m_storeRetryTimer->start(serverStoreRetryIntervalMs);
}

void WallgridBusiness::retryServerStore()
{
    const bool changed = m_store.retry();
    // The timer stops once the file is readable and writable, or found unreadable.
    if (!m_store.needsRetry())
        m_storeRetryTimer->stop();
    // A store that just became writable gets its WallStore now.
    openWallStore();
    if (changed)
        emit signalServerStoreChanged();
}

QString WallgridBusiness::currentServerName() const
{
    std::lock_guard<std::mutex> lock(m_currentServerNameMutex);
    return m_currentServerName;
}

QString WallgridBusiness::currentServerUid() const
{
    // Goes through the store each time, so a renamed or deleted current server is reflected at
    // once.
    return m_store.serverByName(currentServerName()).serverUid;
}

// Runs on the SDK's thread; the context pointer is unused and the singleton is reached directly.
void WallgridBusiness::connectStateCallback(void*, int status)
{
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    const bool connectOK = status == 0;
    // Asks for the layout at once on success, so a fresh connection is followed by its layout
    // report.
    if (connectOK)
        business.m_wall->requestLayout();
    emit hub().signalServerConnectState(business.currentServerName(), connectOK);
}

void WallgridBusiness::layoutCallback(void*, const RelaydeskLayoutReport* report)
{
    if (!report)
        return;
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    // A delivery is posted only when put returns true; otherwise the report replaces the one
    // waiting, and the delivery already queued carries it.
    if (business.m_pendingLayout.put(*report))
        QMetaObject::invokeMethod(&business, &WallgridBusiness::deliverLayout, Qt::QueuedConnection);
}

void WallgridBusiness::deliverLayout()
{
    // Empty when the report was dropped by connectServer or disconnectServer before delivery.
    if (const std::optional<RelaydeskLayoutReport> report = m_pendingLayout.take())
        emit hub().signalMatrixCellsLayoutInfo(layoutInfo(*report));
}

void WallgridBusiness::refusedCallback(void*, const char* request, const char* reason)
{
    auto& business = ZOCOMMON::ZoSingleton<WallgridBusiness>::_instance();
    // Null strings from the SDK become empty texts.
    const Refusal refusal{QString::fromUtf8(request ? request : ""), QString::fromUtf8(reason ? reason : "")};
    if (business.m_pendingRefusal.put(refusal))
        QMetaObject::invokeMethod(&business, &WallgridBusiness::deliverRefusal, Qt::QueuedConnection);
}

void WallgridBusiness::deliverRefusal()
{
    if (const std::optional<Refusal> refusal = m_pendingRefusal.take())
        emit hub().signalServerRefused(currentServerName(), refusal->request, refusal->reason);
}

} // namespace WALLGRID
