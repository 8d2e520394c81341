// Little-endian packing of binary file and wire formats. Appends grow a
// QByteArray; reads go through a cursor that refuses to run past the end.
#pragma once

#include <QByteArray>
#include <cstdint>

void PackInt8(QByteArray& out, int8_t v);
void PackUInt8(QByteArray& out, uint8_t v);
void PackInt16(QByteArray& out, int16_t v);
void PackUInt16(QByteArray& out, uint16_t v);
void PackInt32(QByteArray& out, int32_t v);
void PackUInt32(QByteArray& out, uint32_t v);
void PackInt64(QByteArray& out, int64_t v);
void PackUInt64(QByteArray& out, uint64_t v);
void PackFloat(QByteArray& out, float v);
void PackDouble(QByteArray& out, double v);
void PackBytes(QByteArray& out, const QByteArray& bytes);

// Reads values one after another from a byte array it does not own. A read
// that would pass the end fails: it returns false, leaves the value and the
// position untouched, and marks the reader as failed (Ok() turns false and
// stays false), so a caller may read a whole record and check once.
class TBinaryReader {
public:
    explicit TBinaryReader(const QByteArray& data, qsizetype pos = 0) : FData(data), FPos(pos) {}

    bool ReadInt8(int8_t& v);
    bool ReadUInt8(uint8_t& v);
    bool ReadInt16(int16_t& v);
    bool ReadUInt16(uint16_t& v);
    bool ReadInt32(int32_t& v);
    bool ReadUInt32(uint32_t& v);
    bool ReadInt64(int64_t& v);
    bool ReadUInt64(uint64_t& v);
    bool ReadFloat(float& v);
    bool ReadDouble(double& v);
    // count bytes; fails for a negative count or one past the end.
    bool ReadBytes(qsizetype count, QByteArray& v);
    bool Skip(qsizetype count);
    bool Seek(qsizetype pos);

    qsizetype Pos() const { return FPos; }
    qsizetype Remaining() const { return FData.size() - FPos; }
    bool AtEnd() const { return FPos >= FData.size(); }
    bool Ok() const { return FOk; }

private:
    bool Take(void* dst, qsizetype n);
    const QByteArray& FData;
    qsizetype FPos;
    bool FOk = true;
};

// Single reads at a byte offset; false when the value does not fit.
bool PeekUInt16(const QByteArray& data, qsizetype pos, uint16_t& v);
bool PeekUInt32(const QByteArray& data, qsizetype pos, uint32_t& v);
bool PeekInt32(const QByteArray& data, qsizetype pos, int32_t& v);
bool PeekDouble(const QByteArray& data, qsizetype pos, double& v);
