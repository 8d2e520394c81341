// Reads arbitrary bytes as a mask: a user mask file, a standard mask file in a
// standard directory, an older-family text mask and the current mask's text
// image. A refusal or a reported error is an answer; a crash, a read out of
// bounds or a sanitizer report is a fault. What loads is probed with points
// and its text image applied again.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "masks_eye_jitter/CurrentMask.h"
#include "masks_eye_jitter/MaskCommands.h"
#include "masks_eye_jitter/MaskFiles.h"
#include "masks_eye_jitter/MaskRaster.h"
#include "masks_eye_jitter/TextMasks.h"
#include "platform/Errors.h"
#include "platform/Services.h"

namespace {

QTemporaryDir& Folder()
{
    static std::unique_ptr<QTemporaryDir> d = [] {
        platform::UseHeadlessServices();
        auto t = fuzzsupport::ScratchFolder();
        QDir().mkpath(t->path() + QStringLiteral("/Standard/S"));
        SetStandardMasksFolder(t->path() + QStringLiteral("/Standard"));
        return t;
    }();
    return *d;
}

void Probe()
{
    if (const TMask_Image* img = MaskImage())
        for (int x = 0; x <= 4000; x += 97)
            for (int y = 0; y < 1024; y += 61) {
                (void)img->GetMaskOfPoint(x, uint16_t(y));
                (void)img->GetTypeOfPoint(uint16_t(x), uint16_t(y * 32));
            }
}

} // namespace

// A finely drawn user mask is about 57 KB.
KESTRA_FUZZ_MAX_LEN(128 * 1024)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString file = Folder().path() + QStringLiteral("/Standard/S/m.msk");
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(bytes);
    }
    TCurrentMask& m = CurrentMask();
    try {
        LoadUserMask(file);
        Probe();
    } catch (const EKestraError&) {
    }
    try {
        if (Standards().FillList()
            && MasksInCurrentStandard().FindMaskInDirOrFillListOfMasks(Standards().GetStdMaskDir(0), false))
            for (int margins : {0, 30, -30}) {
                m.SetMaskMargins(margins);
                LoadFromFileAndDrawStandardMask(0, 0);
                Probe();
            }
    } catch (const EKestraError&) {
    }
    TMaskRecord rec;
    (void)TListOfMasksInCurrentStandard::LoadMaskAsOVQ310(file, rec);
    m.DestroyMask();
    m.SetMaskMargins(40);
    (void)LoadOVQ310Polygons(file);
    m.DestroyMask();
    try {
        m.FromText(QString::fromUtf8(bytes));
        Probe();
        const QString image = m.ToText();
        m.DestroyMask();
        m.FromText(image);
        Probe();
    } catch (const EKestraError&) {
    }
    m.DestroyMask();
    m.SetMaskMargins(0);
    // Damaged masks show messages; they are not kept from one input to the next.
    fuzzsupport::ForgetHeadlessRecords();
    return 0;
}
