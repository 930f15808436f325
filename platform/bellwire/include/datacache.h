#pragma once

class IChatMgr;

// Entry point of the Bellwire SDK: the process-wide cache of its services.
class DataCache
{
public:
    static DataCache* Instance();

    // The chat manager; lives as long as the process.
    IChatMgr* GetChatMgrPtr();

    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

private:
    DataCache();
    ~DataCache();
};
