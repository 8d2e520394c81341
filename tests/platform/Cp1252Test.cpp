/*
 * Checks the Cp1252 encoder against literal bytes, then decodes all 256 byte values and encodes
 * them back.
 */
#include <gtest/gtest.h>

#include "platform/Cp1252.h"

TEST(Cp1252, EncodesByTheTableAndReplacesTheRest)
{
    const QString text = QString::fromUtf8("A\u20ac\u201a\u0192\u00e9\u00ff\u0416\u2122") + QChar(0xD83D) + QChar(0xDE00) + "z";
    // U+0416 has no byte and becomes '?'; the surrogate pair becomes one '?', not two.
    EXPECT_EQ(Cp1252Encode(text), QByteArray("A\x80\x82\x83\xE9\xFF?\x99?z"));
    EXPECT_EQ(Cp1252Encode(QString()), QByteArray());
    EXPECT_EQ(Cp1252Encode(QString(QChar(0x0081))), QByteArray("\x81"));
}

TEST(Cp1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(char(b));
    const QString decoded = Cp1252Decode(all);
    ASSERT_EQ(decoded.size(), 256);
    EXPECT_EQ(decoded[0x80], QChar(0x20AC));
    EXPECT_EQ(decoded[0x9F], QChar(0x0178));
    EXPECT_EQ(decoded[0xE4], QChar(0x00E4));
    // Windows-1252 gives these five no character; each keeps its own number.
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(decoded[b], QChar(b));
    EXPECT_EQ(Cp1252Encode(decoded), all);
}
