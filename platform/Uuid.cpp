#include "platform/Uuid.h"

#include <QRandomGenerator>

#include <array>
#include <cstdint>

namespace {

// xoshiro256**: four words of state, a few cycles per draw, and 2^256 - 1 draws before it repeats.
class Xoshiro256 {
public:
    Xoshiro256()
    {
        // An all-zero state would only ever give zeros; the system source never yields one in practice,
        // but the guard costs nothing.
        do
            QRandomGenerator::system()->fillRange(m_state.data(), m_state.size());
        while ((m_state[0] | m_state[1] | m_state[2] | m_state[3]) == 0);
    }

    std::uint64_t next()
    {
        const std::uint64_t result = rotate(m_state[1] * 5, 7) * 9;
        const std::uint64_t t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotate(m_state[3], 45);
        return result;
    }

private:
    static std::uint64_t rotate(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    std::array<quint64, 4> m_state {};
};

} // namespace

QString uuidText()
{
    thread_local Xoshiro256 generator;
    std::uint64_t high = generator.next();
    std::uint64_t low = generator.next();
    high = (high & ~std::uint64_t(0xF000)) | 0x4000;                       // version 4
    low = (low & ~(std::uint64_t(0xC) << 60)) | (std::uint64_t(0x8) << 60); // variant 10xx

    static constexpr char digits[] = "0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    QChar* out = text.data();
    int position = 0;
    const auto put = [&](std::uint64_t word, int nibbles) {
        for (int shift = (nibbles - 1) * 4; shift >= 0; shift -= 4) {
            if (position == 8 || position == 13 || position == 18 || position == 23)
                out[position++] = QLatin1Char('-');
            out[position++] = QLatin1Char(digits[(word >> shift) & 0xF]);
        }
    };
    put(high, 16);
    put(low, 16);
    return text;
}
