#pragma once

#include <mutex>
#include <optional>

namespace WALLGRID {

// Hands values from one thread to another when only the newest matters: at most one value
// waits, and a value put while one waits replaces it. put() tells whether the caller must
// arrange a take() (it is the first since the last take), so one delivery at a time is
// ever queued, however fast values come.
template <typename T>
class NewestOnly
{
public:
    bool put(const T& value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const bool first = !m_value;
        m_value = value;
        return first;
    }
    std::optional<T> take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::optional<T> value;
        value.swap(m_value);
        return value;
    }
    void drop()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value.reset();
    }

private:
    std::mutex m_mutex;
    std::optional<T> m_value;
};

} // namespace WALLGRID
