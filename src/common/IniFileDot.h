// Number text that always uses '.' as decimal separator, and ini files whose
// floating entries go through it, so files read the same on every machine.
//
// The ini classes follow the private-profile conventions: section and key
// names compare without regard to case and surrounding blanks, the first
// matching section and key win, values are returned raw (only surrounding
// blanks removed), a missing key gives the caller's default, and a write
// creates the file and the section when needed. Files are UTF-8; a file with a
// UTF-16 byte-order mark is read as UTF-16.
#pragma once

#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>

#include "platform/Errors.h"
#include "platform/FileAccess.h"

// ---- number text ------------------------------------------------------------

// Text to number with '.' as decimal separator (surrounding blanks allowed;
// "NAN", "INF" and "-INF" read back what DotFloatToStr writes for them).
// A text that is no number raises EConvertError.
double DotStrToFloat(const QString& Text);
// Like DotStrToFloat without raising; ok reports success.
double DotStrToFloatDef(const QString& Text, double Default, bool* ok = nullptr);

// General format with 15 significant digits: fixed notation for decimal
// exponents -4..14, otherwise "1E-5", "1E15", "2.5E20".
QString DotFloatToStr(double Value);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed };
// Formatted conversion with '.': ffGeneral uses Precision significant digits
// (shortest form, fixed for decimal exponents -4..Precision-1, else exponent
// "E" with a sign only when negative and at least Digits exponent digits);
// ffExponent "d.dddE+dd" with Precision significant digits and at least Digits
// exponent digits; ffFixed Digits decimals (exponent form from 10^Precision on).
// Not-a-number and infinities give "NAN", "INF" and "-INF" in every format.
QString DotFloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);

// One argument of DotFormat.
class TFormatArg {
public:
    enum TKind { fakInt, fakFloat, fakString };
    TFormatArg(int v) : FKind(fakInt), FInt(v) {}
    TFormatArg(long v) : FKind(fakInt), FInt(v) {}
    TFormatArg(long long v) : FKind(fakInt), FInt(v) {}
    TFormatArg(unsigned v) : FKind(fakInt), FInt(v) {}
    TFormatArg(unsigned long v) : FKind(fakInt), FInt(static_cast<long long>(v)) {}
    TFormatArg(unsigned long long v) : FKind(fakInt), FInt(static_cast<long long>(v)) {}
    TFormatArg(short v) : FKind(fakInt), FInt(v) {}
    TFormatArg(unsigned short v) : FKind(fakInt), FInt(v) {}
    TFormatArg(unsigned char v) : FKind(fakInt), FInt(v) {}
    TFormatArg(signed char v) : FKind(fakInt), FInt(v) {}
    TFormatArg(double v) : FKind(fakFloat), FFloat(v) {}
    TFormatArg(float v) : FKind(fakFloat), FFloat(v) {}
    TFormatArg(const QString& v) : FKind(fakString), FString(v) {}
    TFormatArg(const char* v) : FKind(fakString), FString(QString::fromUtf8(v)) {}
    TFormatArg(QChar v) : FKind(fakString), FString(v) {}

    TKind Kind() const { return FKind; }
    long long Int() const { return FInt; }
    double Float() const { return FFloat; }
    const QString& String() const { return FString; }

private:
    TKind FKind;
    long long FInt = 0;
    double FFloat = 0;
    QString FString;
};

// printf-style formatting with '.' as decimal separator: %d %u %x %X %e %E
// %f %g %G %s %%, with flags "-+ 0#", width and precision ('*' takes them
// from the next integer argument). An integer may
// fill a floating specifier; anything else that does not fit its specifier,
// or a missing argument, raises EConvertError.
QString DotFormatArgs(const QString& Pattern, std::initializer_list<TFormatArg> Args);
template <class... A>
QString DotFormat(const QString& Pattern, const A&... Args)
{
    return DotFormatArgs(Pattern, {TFormatArg(Args)...});
}

// A message text (GetS, or a user's language file) with each place in turn
// replaced by the next value, scanning on after the value put in, so that a
// place inside a value stays as it is. A place is "%s", "%d" or "%f" with an
// optional precision of up to two digits ("%.1f"); a number in a number place
// is written as the place asks (with '.'), anything else as its plain text.
// Unlike DotFormat it takes the text as found and never throws: a translated
// text may have more or fewer places than the English one, or a '%' of its
// own. Other '%' signs stay, a place left without a value stays, and a value
// left without a place is dropped. This is the one way message texts are
// filled.
QString FillPercentS(QString Text, std::initializer_list<TFormatArg> Values);
QString FillPercentS(QString Text, const QStringList& Values);

// ---- ini files -----------------------------------------------------------------

// The largest ini file read (configuration, masks, identities): larger files,
// and anything but a regular file, read as empty.
inline constexpr qint64 kMaxIniFileBytes = 16LL * 1024 * 1024;
// The most sections and lines a read takes from a file; the rest of a longer
// file is left unread (real files hold a few hundred lines).
inline constexpr qsizetype kMaxIniSections = 10000;
inline constexpr qsizetype kMaxIniLines = 200000;

// A file that could not be written.
class EIniFileException : public EKestraError {
public:
    explicit EIniFileException(const QString& message) : EKestraError(message) {}
};

enum class TIniEncoding { Utf8, Utf16LE };

struct TIniData;  // the parsed file, private to the implementation

// Common operations of both ini classes.
class TCustomIniFile_Dot {
public:
    explicit TCustomIniFile_Dot(const QString& FileName);
    virtual ~TCustomIniFile_Dot();
    TCustomIniFile_Dot(const TCustomIniFile_Dot&) = delete;
    TCustomIniFile_Dot& operator=(const TCustomIniFile_Dot&) = delete;

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) const;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value);
    // Decimal or "0x"/"$" hexadecimal; Default when missing or not a number.
    int ReadInteger(const QString& Section, const QString& Ident, int Default) const;
    void WriteInteger(const QString& Section, const QString& Ident, int Value);
    // "0" is false, any other number true; Default when missing or not a number.
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) const;
    void WriteBool(const QString& Section, const QString& Ident, bool Value);
    // Missing entry: Default. Present but no number (empty included): three
    // warning tones and 0.
    virtual double ReadFloat(const QString& Section, const QString& Name, double Default) const;
    virtual void WriteFloat(const QString& Section, const QString& Name, double Value);

    // Key names of a section, in file order (empty when the section is missing).
    QStringList ReadSection(const QString& Section) const;
    // Section names in file order.
    QStringList ReadSections() const;
    // "key=value" lines of a section.
    QStringList ReadSectionValues(const QString& Section) const;
    void EraseSection(const QString& Section);
    void DeleteKey(const QString& Section, const QString& Ident);
    bool SectionExists(const QString& Section) const;
    bool ValueExists(const QString& Section, const QString& Ident) const;
    // Writes pending changes (the in-memory class); nothing for TIniFile_Dot.
    virtual void UpdateFile() = 0;
    // How many times this object has read its file from disk.
    int DiskReads() const { return FDiskReads; }
    // Why the last read of the file found nothing (None when it was read).
    platform::TReadError ReadError() const { return FReadError; }

protected:
    // Gives the current contents for reading (TIniFile_Dot re-reads the file).
    virtual TIniData& DataForRead() const = 0;
    // Called after every change of the contents.
    virtual void Changed() = 0;
    void LoadFromDisk() const;
    void SaveToDisk() const;

    QString FFileName;
    mutable TIniEncoding FEncoding = TIniEncoding::Utf8;  // a read may detect UTF-16
    std::unique_ptr<TIniData> FData;
    mutable int FDiskReads = 0;
    mutable platform::TReadError FReadError = platform::TReadError::None;
};

// Acts on the file at once: every read sees the file as it is on disk and
// every write replaces it (through a temporary file renamed over it). The
// file is read once and read again only when it has changed on disk.
class TIniFile_Dot : public TCustomIniFile_Dot {
public:
    explicit TIniFile_Dot(const QString& FileName);
    void UpdateFile() override {}

protected:
    TIniData& DataForRead() const override;
    void Changed() override;

private:
    mutable bool FCached = false;
    mutable platform::TFileStamp FStamp;
};

// Reads the whole file on creation; changes stay in memory until UpdateFile.
class TMemIniFile_Dot : public TCustomIniFile_Dot {
public:
    explicit TMemIniFile_Dot(const QString& FileName, TIniEncoding Encoding = TIniEncoding::Utf8);
    void UpdateFile() override;
    // Encoding used by UpdateFile; a file read with a UTF-16 byte-order mark
    // keeps UTF-16 unless changed here.
    void SetEncoding(TIniEncoding Encoding) { FEncoding = Encoding; }
    TIniEncoding Encoding() const { return FEncoding; }
    // Forgets every section (the file is untouched until UpdateFile).
    void Clear();

protected:
    TIniData& DataForRead() const override;
    void Changed() override {}
};
