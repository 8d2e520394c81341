// Reads arbitrary bytes as a dot-decimal ini file (the form of configuration,
// identity and mask files) through both ini classes. Every key is read in
// each typed form; the in-memory class writes the file back and a new reading
// finds the same sections and entries; the direct class agrees with it and
// sees its own changes at once: a written key, a deleted key, an erased
// section. A crash, a sanitizer report or a disagreement is a fault.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "common/IniFileDot.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {

QString FileName()
{
    static std::unique_ptr<QTemporaryDir> d = [] {
        platform::UseHeadlessServices();
        return fuzzsupport::ScratchFolder();
    }();
    return d->filePath(QStringLiteral("fuzz.ini"));
}

void Check(bool condition)
{
    if (!condition) __builtin_trap();
}

// Sections in file order, each with its "key=value" lines.
QStringList Contents(const TCustomIniFile_Dot& ini)
{
    QStringList out;
    for (const QString& s : ini.ReadSections()) {
        out << QLatin1Char('[') + s + QLatin1Char(']');
        out += ini.ReadSectionValues(s);
    }
    return out;
}

} // namespace

// Configuration and mask files: a finely drawn mask is about 57 KB.
KESTRA_FUZZ_MAX_LEN(128 * 1024)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString name = FileName();
    {
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    try {
        TMemIniFile_Dot mem(name);
        const QStringList contents = Contents(mem);
        const QStringList sections = mem.ReadSections();
        for (const QString& s : sections)
            for (const QString& k : mem.ReadSection(s)) {
                (void)mem.ReadInteger(s, k, 0);
                (void)mem.ReadBool(s, k, false);
                (void)mem.ReadFloat(s, k, 0);
                Check(mem.ValueExists(s, k));
            }
        mem.UpdateFile();
        Check(Contents(TMemIniFile_Dot(name)) == contents);

        TIniFile_Dot direct(name);
        Check(Contents(direct) == contents);
        if (!sections.isEmpty()) {
            const QString s = sections.first();
            direct.WriteString(s, QStringLiteral("Fuzz Key"), QStringLiteral(" 1.5 "));
            Check(direct.ReadString(s, QStringLiteral("fuzz key"), QString()) == QLatin1String("1.5"));
            Check(TMemIniFile_Dot(name).ReadFloat(s, QStringLiteral("FUZZ KEY"), 0) == 1.5);
            direct.DeleteKey(s, QStringLiteral("fuzz key"));
            Check(!direct.ValueExists(s, QStringLiteral("Fuzz Key")));
            direct.EraseSection(s);
            Check(!direct.SectionExists(s));
            QStringList rest = sections;
            rest.removeAll(s);
            Check(TMemIniFile_Dot(name).ReadSections() == rest);
        }
    } catch (const EIniFileException&) {
    }
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
