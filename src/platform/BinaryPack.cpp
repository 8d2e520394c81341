/*
 * Converts numbers to and from little-endian bytes by shifting, so the result does not depend on
 * the byte order of the machine. Signed and floating-point values travel as the unsigned integer
 * of the same width. Sequential reads pass through a bounds check that moves the cursor and
 * latches failure, while the Peek functions check a given offset and keep no state.
 */
#include "platform/BinaryPack.h"

#include <bit>
#include <cstring>

namespace {

// The lowest byte goes first: 0x1234 as uint16_t becomes 34 12.
template <class U>
void PackLE(QByteArray& out, U v)
{
    char b[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) b[i] = char((v >> (8 * i)) & 0xFF);
    out.append(b, qsizetype(sizeof(U)));
}

template <class U>
U LoadLE(const char* p)
{
    U v = 0;
    // Without the unsigned char step a byte such as 0xFF could be sign-extended and set all higher
    // bits. Widening to U before the shift makes room for shifts up to 56.
    for (std::size_t i = 0; i < sizeof(U); ++i) v |= U(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

template <class U>
bool PeekLE(const QByteArray& data, qsizetype pos, U& v)
{
    // Compares the remaining length instead of computing pos + size, which could overflow for a
    // huge pos.
    if (pos < 0 || pos > data.size() || data.size() - pos < qsizetype(sizeof(U))) return false;
    v = LoadLE<U>(data.constData() + pos);
    return true;
}

} // namespace

void PackInt8(QByteArray& out, int8_t v) { out.append(char(v)); }
void PackUInt8(QByteArray& out, uint8_t v) { out.append(char(v)); }
void PackInt16(QByteArray& out, int16_t v) { PackLE<uint16_t>(out, uint16_t(v)); }
void PackUInt16(QByteArray& out, uint16_t v) { PackLE<uint16_t>(out, v); }
void PackInt32(QByteArray& out, int32_t v) { PackLE<uint32_t>(out, uint32_t(v)); }
void PackUInt32(QByteArray& out, uint32_t v) { PackLE<uint32_t>(out, v); }
void PackInt64(QByteArray& out, int64_t v) { PackLE<uint64_t>(out, uint64_t(v)); }
void PackUInt64(QByteArray& out, uint64_t v) { PackLE<uint64_t>(out, v); }
// The bit pattern is kept as it is, so infinities and NaNs pass through too.
void PackFloat(QByteArray& out, float v) { PackLE<uint32_t>(out, std::bit_cast<uint32_t>(v)); }
void PackDouble(QByteArray& out, double v) { PackLE<uint64_t>(out, std::bit_cast<uint64_t>(v)); }
void PackBytes(QByteArray& out, const QByteArray& bytes) { out.append(bytes); }

// Copies n bytes and advances, or changes nothing but FOk. After one failure all later calls fail,
// even where enough bytes remain.
bool TBinaryReader::Take(void* dst, qsizetype n)
{
    if (!FOk || n < 0 || FPos < 0 || FPos > FData.size() || FData.size() - FPos < n) {
        FOk = false;
        return false;
    }
    std::memcpy(dst, FData.constData() + FPos, std::size_t(n));
    FPos += n;
    return true;
}

// Reads into a local buffer first, so v keeps its value on failure. bit_cast compiles only when T
// and U have the same size.
#define KESTRA_READ_LE(Name, T, U)                              \
    bool TBinaryReader::Name(T& v)                              \
    {                                                           \
        char b[sizeof(U)];                                      \
        if (!Take(b, qsizetype(sizeof(U)))) return false;       \
        v = std::bit_cast<T>(LoadLE<U>(b));                     \
        return true;                                            \
    }

KESTRA_READ_LE(ReadInt8, int8_t, uint8_t)
KESTRA_READ_LE(ReadUInt8, uint8_t, uint8_t)
KESTRA_READ_LE(ReadInt16, int16_t, uint16_t)
KESTRA_READ_LE(ReadUInt16, uint16_t, uint16_t)
KESTRA_READ_LE(ReadInt32, int32_t, uint32_t)
KESTRA_READ_LE(ReadUInt32, uint32_t, uint32_t)
KESTRA_READ_LE(ReadInt64, int64_t, uint64_t)
KESTRA_READ_LE(ReadUInt64, uint64_t, uint64_t)
KESTRA_READ_LE(ReadFloat, float, uint32_t)
KESTRA_READ_LE(ReadDouble, double, uint64_t)
#undef KESTRA_READ_LE

bool TBinaryReader::ReadBytes(qsizetype count, QByteArray& v)
{
    // A cursor past the end makes the difference negative, so even a count of 0 fails.
    if (!FOk || count < 0 || FData.size() - FPos < count) {
        FOk = false;
        return false;
    }
    v = FData.mid(FPos, count);
    FPos += count;
    return true;
}

// Moves forward only, as a negative count fails; going back takes Seek.
bool TBinaryReader::Skip(qsizetype count)
{
    if (!FOk || count < 0 || FData.size() - FPos < count) {
        FOk = false;
        return false;
    }
    FPos += count;
    return true;
}

// The position just after the last byte is allowed. Seek does not revive a reader that has already
// failed.
bool TBinaryReader::Seek(qsizetype pos)
{
    if (!FOk || pos < 0 || pos > FData.size()) {
        FOk = false;
        return false;
    }
    FPos = pos;
    return true;
}

bool PeekUInt16(const QByteArray& data, qsizetype pos, uint16_t& v) { return PeekLE(data, pos, v); }
bool PeekUInt32(const QByteArray& data, qsizetype pos, uint32_t& v) { return PeekLE(data, pos, v); }
bool PeekInt32(const QByteArray& data, qsizetype pos, int32_t& v)
{
    // Read unsigned and then converted: FF FF FF FF gives -1.
    uint32_t u;
    if (!PeekLE(data, pos, u)) return false;
    v = int32_t(u);
    return true;
}
bool PeekDouble(const QByteArray& data, qsizetype pos, double& v)
{
    uint64_t u;
    if (!PeekLE(data, pos, u)) return false;
    v = std::bit_cast<double>(u);
    return true;
}
