#pragma once

namespace ZOCOMMON {

// Process-wide instance of T, built on first use and destroyed at process exit
// (in reverse order of construction, as for any function-local static).
// T keeps its constructor private and befriends ZoSingleton<T>.
template <typename T>
class ZoSingleton
{
public:
    static T& _instance()
    {
        static T instance;
        return instance;
    }

protected:
    ZoSingleton() = default;
    ~ZoSingleton() = default;

private:
    ZoSingleton(const ZoSingleton&) = delete;
    ZoSingleton& operator=(const ZoSingleton&) = delete;
};

} // namespace ZOCOMMON
