/*
 * Checks that packed values have a fixed little-endian byte layout and that a reader gets them
 * back in the same order. The reader keeps a position and an error state: a failed read changes
 * neither the position nor the output, and makes later reads fail. The Peek functions take an
 * explicit offset instead and share no state between calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/BinaryPack.h"

TEST(BinaryPack, WritesLittleEndianAndReadsBack)
{
    QByteArray b;
    PackInt8(b, -2);
    PackUInt8(b, 200);
    PackInt16(b, -2);
    PackUInt16(b, 0xBEEF);
    PackInt32(b, -2);
    PackUInt32(b, 0xDEADBEEF);
    PackInt64(b, std::numeric_limits<int64_t>::min());
    PackUInt64(b, 0x0102030405060708ull);
    PackFloat(b, 1.0f);
    PackDouble(b, -2.5);
    PackBytes(b, "xyz");
    EXPECT_EQ(b.size(), 1 + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8 + 3);
    // Covers the first five values, 10 bytes, and the low two bytes of 0xDEADBEEF.
    EXPECT_EQ(b.left(12), QByteArray("\xFE\xC8\xFE\xFF\xEF\xBE\xFE\xFF\xFF\xFF\xEF\xBE", 12));
    // The unsigned 64-bit value starts at 1 + 1 + 2 + 2 + 4 + 4 + 8 = 22.
    EXPECT_EQ(b.mid(22, 8), QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01", 8));
    // The explicit length is needed because the expected bytes contain zeros, which would end a
    // plain C string.
    EXPECT_EQ(b.mid(30, 4), QByteArray("\x00\x00\x80\x3F", 4));
    EXPECT_EQ(b.mid(34, 8), QByteArray("\x00\x00\x00\x00\x00\x00\x04\xC0", 8));

    TBinaryReader r(b);
    int8_t i8;
    uint8_t u8;
    int16_t i16;
    uint16_t u16;
    int32_t i32;
    uint32_t u32;
    int64_t i64;
    uint64_t u64;
    float f;
    double d;
    QByteArray rest;
    ASSERT_TRUE(r.ReadInt8(i8) && r.ReadUInt8(u8) && r.ReadInt16(i16) && r.ReadUInt16(u16) && r.ReadInt32(i32) &&
                r.ReadUInt32(u32) && r.ReadInt64(i64) && r.ReadUInt64(u64) && r.ReadFloat(f) && r.ReadDouble(d) &&
                r.ReadBytes(3, rest));
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(u8, 200);
    EXPECT_EQ(i16, -2);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(i32, -2);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(u64, 0x0102030405060708ull);
    EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(d, -2.5);
    EXPECT_EQ(rest, "xyz");
    EXPECT_TRUE(r.AtEnd());
    EXPECT_TRUE(r.Ok());

    double nan = std::numeric_limits<double>::quiet_NaN();
    QByteArray n;
    PackDouble(n, nan);
    TBinaryReader rn(n);
    ASSERT_TRUE(rn.ReadDouble(d));
    // NaN compares unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(d));
}

TEST(BinaryPack, ReadsPastTheEndFailCleanly)
{
    const QByteArray b("\x01\x02\x03", 3);
    TBinaryReader r(b);
    uint16_t u16 = 0;
    ASSERT_TRUE(r.ReadUInt16(u16));
    EXPECT_EQ(u16, 0x0201);
    uint32_t u32 = 77;
    EXPECT_FALSE(r.ReadUInt32(u32));  // one byte left
    EXPECT_EQ(u32, 77u);
    EXPECT_EQ(r.Pos(), 2);
    EXPECT_FALSE(r.Ok());
    uint8_t u8 = 0;
    // One byte is still left, so only the earlier failure can make this read fail.
    EXPECT_FALSE(r.ReadUInt8(u8));     // the failure sticks
    EXPECT_EQ(u8, 0);

    TBinaryReader r2(b);
    QByteArray bytes;
    EXPECT_FALSE(r2.ReadBytes(-1, bytes));
    // Each case gets a fresh reader, since an earlier failure would hide its own result.
    TBinaryReader r3(b);
    EXPECT_FALSE(r3.Skip(4));
    TBinaryReader r4(b);
    EXPECT_FALSE(r4.Seek(-1));
    TBinaryReader r5(b);
    EXPECT_TRUE(r5.Seek(3));
    EXPECT_TRUE(r5.AtEnd());
    EXPECT_FALSE(r5.ReadInt8(*reinterpret_cast<int8_t*>(&u8)));

    uint32_t v = 5;
    EXPECT_FALSE(PeekUInt32(b, 0, v));
    EXPECT_FALSE(PeekUInt16(b, -1, u16));
    // With this offset, adding the value size before comparing would overflow.
    EXPECT_FALSE(PeekUInt16(b, std::numeric_limits<qsizetype>::max(), u16));
    // Offset 1 is the last valid one: 1 + 2 equals the size of 3.
    EXPECT_TRUE(PeekUInt16(b, 1, u16));
    EXPECT_EQ(u16, 0x0302);
    EXPECT_EQ(v, 5u);
}
