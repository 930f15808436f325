#pragma once

// Marks the one instantiation of ZoSingleton<T> that a library holds for the whole process:
//   extern template class ZOCOMMON_SHARED_INSTANCE ZOCOMMON::ZoSingleton<T>;
// Other libraries, even when built with hidden symbols, then refer to that library's
// instance instead of making a copy of their own.
#if defined(__GNUC__)
#define ZOCOMMON_SHARED_INSTANCE __attribute__((visibility("default")))
#else
#define ZOCOMMON_SHARED_INSTANCE
#endif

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
