/*
 * Resolves a screen element number to its name, layer and colour, and converts between the colour
 * formats in use. Names and layers sit in gElements and default colours in gDefaults, while
 * current colours come from handlers in the command tree, kept in gColorHandlers.
 * InitScrElementColorTable has to run before a colour setting is looked up, because the setting's
 * path is built from the element's name. Until the program is ready, or where a handler is
 * missing, the default colour answers.
 */
#include "waveforms/ScreenElements.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/Rounding.h"
#include "framework/CommandTree.h"
#include "framework/EditHandlers.h"
#include "platform/Errors.h"
#include "framework/LanguageStrings.h"
#include "framework/Languages.h"
#include "framework/ProgramState.h"
#include "waveforms/BaseTypes.h"
#include "framework/TreeLookup.h"

namespace {

// Names are empty until the table is initialised, and an empty name in element 0 is what marks
// that state.
TScrElementColorAndOpacity gElements[kScreenElementCount];

// Not constant: InitZoomDefaultColors overwrites entries 32..43 with colours derived from 0..11.
uint32_t gDefaults[kScreenElementCount] = {
    // 0..11: channels, functions, memories
    0x0080FFFF, 0x00FFFF80, 0x0092FF6C, 0x00C58AFF,
    0x0000FFFF, 0x00FFFF00, 0x0045FF06, 0x008811FF,
    0x0000C4C4, 0x00AAAA00, 0x00289F00, 0x005E00BB,
    // 12 Database, 13 XY, 14 Eye Markers, 15 Histogram, 16 Mask Template,
    // 17 Mask Errors, 18 Graticule
    0x3280F0B0, 0x00B0F000, 0x004F6F00, 0x320000FF, 0x16FFFFFF, 0x000000FF, 0x001F2F00,
    // 19..31
    0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF,
    0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF,
    // 32..43 zoom copies (filled by InitZoomDefaultColors), 44..47
    0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF,
    0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF,
    // 48 Overlays, 49..53
    0x60FF80FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF,
    // 54 Constant, 55 None, 56..62, 63 Screen
    0x005555FF, 0x00AAAAAA, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF,
    0x000000FF, 0x00000000,
};

// Guards the functions that index the tables directly; a number outside 0..63 throws ERangeError.
void CheckElement(int element)
{
    if (element < 0 || element >= kScreenElementCount) throw ERangeError();
}

// The colour handlers of the elements as found in the current command tree:
// the screens ask for colours on every acquisition, and a lookup by path text
// would build and search the path each time. A handler not found (yet) is
// looked up again on the next call.
struct TColorHandlers {
    int Generation = -1;
    std::array<TIntEditApplHandler*, kScreenElementCount> Handler{};
};
TColorHandlers gColorHandlers;

// The element must already be known to lie in 0..63, since the array is indexed before anything
// here checks it. Both callers test their argument first.
TIntEditApplHandler* ColorHandler(int element)
{
    const int generation = RootTreeGeneration();
    // The pointers belong to one command tree. When its generation number changes, they are all
    // dropped together, so that no handler of an earlier tree is used.
    if (gColorHandlers.Generation != generation) {
        gColorHandlers = TColorHandlers();
        gColorHandlers.Generation = generation;
    }
    // A reference to the slot, so that a handler found below is kept for the next call.
    TIntEditApplHandler*& h = gColorHandlers.Handler[size_t(element)];
    if (!h)
        h = HandlerAt<TIntEditApplHandler>(QStringLiteral("Displ:TransColor:") +
                                                   GetScrElementCommandName(element));
    return h;
}

// The elements named by message texts, and those texts' keys.
struct TTextElement {
    int Element;
    const char* Key;
};
constexpr TTextElement kTextElements[] = {
    {15, "Histogram"}, {18, "Graticule"}, {54, "Constant"}, {55, "None"}, {63, "Screen"}};

// The names and layer numbers of all elements, those of texts as the table
// gives them now.
void FillElements(TScrElementColorAndOpacity (&elements)[kScreenElementCount])
{
    for (int e = 0; e < kScreenElementCount; ++e) {
        // A placeholder that the lines below replace for elements with a name of their own. The
        // number keeps the rest distinct: element 19 stays "tse19" and element 56 becomes "tsf56".
        elements[e].ElementMnemonic = e < 56 ? QStringLiteral("tse%1").arg(e) : QStringLiteral("tsf%1").arg(e);
        elements[e].LayerNumber = kNoLayer;
    }
    for (int i = 0; i < 4; ++i) {
        // The three families take consecutive layers: channels 18..21, functions 22..25 and
        // memories 26..29.
        elements[i] = {QStringLiteral("Ch%1").arg(i + 1), uint8_t(18 + i)};
        elements[4 + i] = {QStringLiteral("F%1").arg(i + 1), uint8_t(22 + i)};
        elements[8 + i] = {QStringLiteral("M%1").arg(i + 1), uint8_t(26 + i)};
    }
    elements[12] = {QStringLiteral("Database"), 30};
    elements[13] = {QStringLiteral("XY"), 18};
    elements[14] = {QStringLiteral("Eye Markers"), 12};
    // Only the layer is set here, as for element 18; their names come from the message table in
    // the last step.
    elements[15].LayerNumber = 16;
    elements[16] = {QStringLiteral("Mask Template"), 31};
    elements[17] = {QStringLiteral("Mask Errors"), 15};
    elements[18].LayerNumber = 47;
    elements[48] = {QStringLiteral("Overlays"), 46};
    // Runs last, so the message texts replace the placeholders. Elements 54, 55 and 63 get just a
    // name here and keep kNoLayer.
    for (const TTextElement& t : kTextElements) elements[t.Element].ElementMnemonic = GetS(QLatin1String(t.Key));
}

QString CommandNameOfElementName(QString name)
{
    // The name is a by-value copy, so the element's mnemonic keeps its blanks: "Eye Markers" gives
    // the path word "EyeMarkers".
    name.remove(QLatin1Char(' '));
    name.remove(QLatin1Char('.'));
    return name;
}

} // namespace

void InitScrElementColorTable()
{
    if (!gElements[0].ElementMnemonic.isEmpty()) return;
    // The handlers' paths follow the element names set here.
    gColorHandlers = TColorHandlers();
    FillElements(gElements);
}

void CheckScrElementWords(std::vector<TUnusableText>& unusable)
{
    // A local table is filled afresh, so the check sees the message texts as they are now and
    // leaves gElements, on which the handler paths depend, untouched.
    TScrElementColorAndOpacity elements[kScreenElementCount];
    FillElements(elements);
    std::vector<TTextWord> made;
    QStringList fixed;
    for (int e = 0; e < kScreenElementCount; ++e) {
        const auto text = std::find_if(std::begin(kTextElements), std::end(kTextElements),
                                       [e](const TTextElement& t) { return t.Element == e; });
        const QString word = CommandNameOfElementName(elements[e].ElementMnemonic);
        // Words made from message texts go with their key, so that an unusable one can be named by
        // it; the remaining words are fixed in the code and are passed as plain names.
        if (text != std::end(kTextElements))
            made.push_back({QLatin1String(text->Key), word});
        else
            fixed << word;
    }
    CheckNodeWords(made, fixed, unusable);
}

void FinalizeScrElementColorTable()
{
    // Emptying the names also lets a later InitScrElementColorTable fill the table again.
    for (auto& e : gElements) e = TScrElementColorAndOpacity();
    gColorHandlers = TColorHandlers();
}

const TScrElementColorAndOpacity& ScrElement(int element)
{
    CheckElement(element);
    return gElements[element];
}

uint32_t DefaultScrElementColor(int element)
{
    CheckElement(element);
    return gDefaults[element];
}

void InitZoomDefaultColors()
{
    // Reads only entries 0..11 and writes only 32..43, so running it again gives the same colours.
    // Before the first run the zoom entries hold just their initial values.
    for (int e = 0; e <= kLastYtSignal; ++e) gDefaults[e + kZoomElementOffset] = ScaleColorForZoom(gDefaults[e]);
}

int ScrElementOfSource(int source)
{
    if (source >= 0 && source <= kLastYtSignal) return source;
    switch (source) {
    case snXY: return 13;
    case snDB: return 12;
    case snHist: return 15;
    case snConst: return 54;
    default: return 55;
    }
}

int ZoomElementOfElement(int element)
{
    KASSERT(element >= 0 && element <= kLastYtSignal, QStringLiteral("ZoomElementOfElement: element %1").arg(element));
    return element + kZoomElementOffset;
}

int BaseElementOfZoomElement(int element)
{
    KASSERT(element >= kZoomElementOffset && element <= kZoomElementOffset + kLastYtSignal,
            QStringLiteral("BaseElementOfZoomElement: element %1").arg(element));
    return element - kZoomElementOffset;
}

QString GetScrElementCommandName(int element) { return CommandNameOfElementName(ScrElement(element).ElementMnemonic); }

uint32_t GetScrElementStoredColor(int element)
{
    CheckElement(element);
    // Readiness is tested first, so no handler is looked up during start-up.
    if (ProgramReady())
        if (TIntEditApplHandler* h = ColorHandler(element)) return uint32_t(h->GetValueForProgram());
    return gDefaults[element];
}

uint32_t OpacityToAlpha(uint32_t storedColor)
{
    const uint32_t opacity = storedColor >> 24;
    if (opacity == 0) return 255;
    // Percentages above 100 count as 100, which keeps the result within a byte: 20 gives 51, while
    // 100 and 150 both give 255.
    return uint32_t(NearestInt((opacity < 100 ? opacity : 100) * 2.55));
}

uint32_t GetScrElementColor(int element)
{
    const uint32_t stored = GetScrElementStoredColor(element);
    // The percentage in the top byte is replaced by alpha, not kept beside it: 0x140000FF, opacity
    // 20, becomes 0x330000FF.
    return (stored & 0x00FFFFFFu) | (OpacityToAlpha(stored) << 24);
}

uint32_t GetSignalColor(int signal, bool zoom)
{
    int element = ScrElementOfSource(signal);
    // With zoom the source must be one of 0..11. The database, XY and the other special sources
    // have no zoom copy and fail the assertion in ZoomElementOfElement.
    if (zoom) element = ZoomElementOfElement(element);
    return GetScrElementColor(element);
}

uint32_t GetSignalColorOpaque(int signal, bool zoom) { return (GetSignalColor(signal, zoom) & 0x00FFFFFFu) | 0xFF000000u; }

uint64_t GetSourceColorBits(int source, bool flag, bool zoom)
{
    const int bit = zoom ? source + kZoomElementOffset : source;
    // Shifting by a negative count or by 64 and more is undefined in C++, so such a source adds no
    // bit. Source 2 with zoom sets bit 34.
    uint64_t mask = (bit >= 0 && bit < 64) ? uint64_t(1) << bit : 0;
    if (!flag) mask |= uint64_t(1) << 63;
    return mask;
}

uint64_t GetColorBitOfIndex(int n)
{
    const uint64_t bit = (n >= 0 && n < 64) ? uint64_t(1) << n : 0;
    // Bit 63 is set whatever n is, so ColorOfColorBits answers with the background colour for this
    // mask as long as that bit stays.
    return bit | (uint64_t(1) << 63);
}

uint32_t ColorOfColorBits(uint64_t mask)
{
    // Tested before the others because bit 63 overrides any source bit in the same mask.
    if (mask & (uint64_t(1) << 63)) return GetScrElementStoredColor(kScreenElementBackground) & 0x00FFFFFFu;
    // The search runs upwards, so with bits 3 and 34 both set element 3 gives the colour.
    for (int b = 0; b < 63; ++b)
        if (mask & (uint64_t(1) << b)) return GetScrElementStoredColor(b) & 0x00FFFFFFu;
    return 0xFFFF;
}

uint32_t ScaleColorForZoom(uint32_t color)
{
    uint32_t out = 0;
    // Each byte is halved separately, so nothing carries over into its neighbour: 0x00FFFF80
    // becomes 0x00808040. The loop stops before the top byte, which stays 0.
    for (int shift = 0; shift < 24; shift += 8) out |= uint32_t(NearestInt(((color >> shift) & 0xFFu) * 0.5)) << shift;
    return out;
}

void DeriveZoomColor(int element)
{
    KASSERT(element >= 0 && element <= kLastYtSignal, QStringLiteral("DeriveZoomColor: element %1").arg(element));
    TIntEditApplHandler* base = ColorHandler(element);
    TIntEditApplHandler* zoom = ColorHandler(element + kZoomElementOffset);
    // Without both handlers the zoom colour is left as it is.
    if (!base || !zoom) return;
    // The base's opacity is not carried over: the derived word has 0 in its top byte, which counts
    // as fully opaque.
    zoom->ChangeValueFromProgram(double(ScaleColorForZoom(uint32_t(base->GetValueForProgram()))));
}

QRgb ColorWordToQRgb(uint32_t c)
{
    // The top byte is taken as alpha without conversion. A stored word with opacity 0 would come
    // out fully transparent, so it has to pass through GetScrElementColor first.
    const uint32_t r = c & 0xFFu, g = (c >> 8) & 0xFFu, b = (c >> 16) & 0xFFu, a = c >> 24;
    return qRgba(int(r), int(g), int(b), int(a));
}

uint32_t QRgbToColorWord(QRgb rgb)
{
    // The result carries alpha 0..255 in its top byte, not an opacity percentage, so it is not in
    // the form in which colour settings are stored.
    return uint32_t(qRed(rgb)) | (uint32_t(qGreen(rgb)) << 8) | (uint32_t(qBlue(rgb)) << 16) |
           (uint32_t(qAlpha(rgb)) << 24);
}
