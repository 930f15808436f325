/*
 * Keeps the open store guids as a set, emitting signalOpenedStoresChanged only when a call
 * actually changes it.
 */
#include "storedata.h"

#include "basicdata.h"

template class ZOCOMMON::ZoSingleton<TERN_DATA_MODULE::StoreData>;

namespace TERN_DATA_MODULE {

void StoreData::openStore(const QString& storeGuid)
{
    if (m_opened.contains(storeGuid))
        return;
    m_opened.insert(storeGuid);
    emit signalOpenedStoresChanged();
}

void StoreData::closeStore(const QString& storeGuid)
{
    // QSet::remove reports whether the guid was there, so closing a store that is not open emits
    // nothing.
    if (m_opened.remove(storeGuid))
        emit signalOpenedStoresChanged();
}

void StoreData::closeAllStores()
{
    if (m_opened.isEmpty())
        return;
    m_opened.clear();
    emit signalOpenedStoresChanged();
}

QVector<Tern_StoreInfo> StoreData::getAllOpenedStoresInfo() const
{
    QVector<Tern_StoreInfo> opened;
    for (const Tern_StoreInfo& store : ZOCOMMON::ZoSingleton<BasicData>::_instance().getAllStoresInfo()) {
        // Guids that are open but absent from BasicData are left out of the result.
        if (m_opened.contains(store.storeGuid))
            opened.append(store);
    }
    return opened;
}

} // namespace TERN_DATA_MODULE
