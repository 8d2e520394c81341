// Reads arbitrary bytes as a language file, with keys that match exactly and
// without regard to case. A file the program writes back is read again to the
// same file (writing what was read is stable), and every text survives the
// quoting of the file format. A crash, a sanitizer report or a broken round
// trip is a fault.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "framework/Languages.h"
#include "platform/Services.h"

namespace {

QString FileName()
{
    static std::unique_ptr<QTemporaryDir> d = [] {
        platform::UseHeadlessServices();
        return fuzzsupport::ScratchFolder();
    }();
    return d->filePath(QStringLiteral("fuzz.lng"));
}

QByteArray ReadBack(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

} // namespace

// A language file holds every text of the program in UTF-16: a few hundred KB.
KESTRA_FUZZ_MAX_LEN(512 * 1024)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString name = FileName();
    for (const bool caseSensitive : {false, true}) {
        {
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
            f.write(bytes);
        }
        TLangIniFile first(name, caseSensitive);
        (void)first.LangReadString(QStringLiteral("Texts"), QStringLiteral("Ok"));
        (void)first.LangValueExists(QStringLiteral("Main Window"), QStringLiteral("Caption"));
        if (!first.UpdateFile()) return 0;
        const QByteArray written = ReadBack(name);
        TLangIniFile second(name, caseSensitive);
        Check(second.UpdateFile());
        Check(ReadBack(name) == written);
    }

    // The file's quoting keeps every text, control characters and quotes included.
    const QString text = QString::fromUtf8(bytes.left(4096));
    bool ok = false;
    Check(TLangIniFile::DecodeValue(TLangIniFile::EncodeValue(text), ok) == text && ok);
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
