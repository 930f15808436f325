#pragma once

#include "ternrecords.h"
#include "zosingleton.h"

#include <QObject>
#include <QSet>

namespace TERN_DATA_MODULE {
class StoreData;
}

// The one instance is in this library (also for modules built with hidden symbols).
extern template class ZOCOMMON_SHARED_INSTANCE ZOCOMMON::ZoSingleton<TERN_DATA_MODULE::StoreData>;

namespace TERN_DATA_MODULE {

// The stores the operator has open (being watched) in the host, a subset of BasicData's.
class StoreData : public QObject, public ZOCOMMON::ZoSingleton<StoreData>
{
    Q_OBJECT
    friend class ZOCOMMON::ZoSingleton<StoreData>;

public:
    void openStore(const QString& storeGuid);
    void closeStore(const QString& storeGuid);
    void closeAllStores();
    bool isStoreOpened(const QString& storeGuid) const { return m_opened.contains(storeGuid); }

    // The open stores in the order of the host's directory (BasicData).
    QVector<Tern_StoreInfo> getAllOpenedStoresInfo() const;

signals:
    void signalOpenedStoresChanged();

private:
    StoreData() = default;

    QSet<QString> m_opened;
};

} // namespace TERN_DATA_MODULE
