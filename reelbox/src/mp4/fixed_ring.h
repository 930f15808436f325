// A first-in first-out queue of at most N elements kept in place, for the per-frame
// bookkeeping of the packager: no allocation and no moving of the other elements when one
// comes or goes.
#ifndef REELBOX_FIXED_RING_H
#define REELBOX_FIXED_RING_H

#include <array>
#include <cstddef>

namespace REELBOX {

template <typename T, size_t N>
class FixedRing
{
    static_assert(N > 0 && (N & (N - 1)) == 0, "a power of two keeps the index a mask");

public:
    bool empty() const { return m_size == 0; }
    bool full() const { return m_size == N; }
    size_t size() const { return m_size; }

    // i counts from the front; i < size().
    T &operator[](size_t i) { return m_items[(m_head + i) % N]; }
    const T &operator[](size_t i) const { return m_items[(m_head + i) % N]; }
    T &front() { return (*this)[0]; }
    T &back() { return (*this)[m_size - 1]; }
    const T &back() const { return (*this)[m_size - 1]; }

    // The caller keeps within N elements.
    void push_back(const T &item) { m_items[(m_head + m_size++) % N] = item; }
    void pop_front()
    {
        m_head = (m_head + 1) % N;
        --m_size;
    }

private:
    std::array<T, N> m_items{};
    size_t m_head = 0;
    size_t m_size = 0;
};

} // namespace REELBOX

#endif
