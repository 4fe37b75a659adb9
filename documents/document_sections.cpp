/*
 * Saves and restores the parts of a document as matched writer and reader pairs over the program's
 * global records. The layouts have no field tags, so a reader must take values in the order,
 * widths and offsets its writer used, with version gates for older layouts. Saving the main
 * program's variables builds the numbering that the uncertainty writer uses in a purged save, and
 * loading them must come before the uncertainty entries, which refer to variables by number.
 * Module sections reuse the variable routines after a fixed-size head. Counts read from the file
 * are checked with Expect before the loops that rely on them.
 */
#include "documents/document_sections.h"

#include "compiler/problem_reset.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_records.h"
#include "documents/document_tables.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "runtime/string_values.h"
#include "runtime/text_encoding.h"
#include "runtime/text_utils.h"
#include "solver/analysis_settings.h"
#include "solver/tolerances.h"
#include "variables/default_var_info.h"
#include "variables/unit_system.h"

#include <cmath>
#include <cstring>

namespace kav {
namespace {

// A threshold, not the stored limit itself: an upper limit of 1E+99 becomes InfinityValue, while
// 5E+98 stays as it is.
constexpr real kOldLimit = 9E+98L;

// Limits of documents before infinity had its own value.
void UpgradeOldLimits(real& lower, real& upper)
{
    // Each bound is tested on its own side only, so a large positive lower limit or a large
    // negative upper limit is left alone.
    if (upper >= kOldLimit)
        upper = InfinityValue;
    if (lower <= -kOldLimit)
        lower = -InfinityValue;
}

} // namespace

// ---------------------------------------------------------------- settings

void WriteSettingsSections(DocumentWriteContext& c)
{
    c.out.Record(UnitSystem);
    c.out.Record(StopCriteria);
    // No length goes before the table. The reader takes exactly kDefaultVarInfoTableSize bytes, so
    // ToBytes must produce that many.
    const auto table = DefaultVarInfoTable.ToBytes();
    c.out.Bytes(table.data(), table.size());
}

void ReadSettingsSections(DocumentReadContext& c)
{
    // Everything is read into locals first. If any of the three reads fails, the current units,
    // stop criteria and default table all stay unchanged.
    TUnitSystemRec units;
    TStopCriteriaRec stop;
    std::uint8_t table[kDefaultVarInfoTableSize];
    if (!c.in.Record(units) || !c.in.Record(stop) || !c.in.Bytes(table, sizeof table))
        return;
    UnitSystem = units;
    StopCriteria = stop;
    DefaultVarInfoTable.FromBytes(table);
    // Upgrades run on the live table after FromBytes. The gates are independent: a document of
    // version 4.0 passes through both, one of version 4.5 only through the limit upgrade.
    for (TDefaultVarInfoRec& e : DefaultVarInfoTable.entries) {
        if (c.Below(4.3231))
            e.SetDisplayFormat(dvAutomatic);
        if (c.Below(4.72)) {
            // The limits go through accessors, so they are copied out, changed by reference and
            // set back.
            real lower = e.Lower(), upper = e.Upper();
            UpgradeOldLimits(lower, upper);
            e.SetLower(lower);
            e.SetUpper(upper);
        }
    }
}

// ---------------------------------------------------------------- variables

void WriteVariablesSection(DocumentWriteContext& c, TModuleRec& module, bool mainProgram)
{
    const int count = module.variableCount;
    // One entry more than count lets the 1-based variable number index directly; entry 0 stays 0.
    std::vector<std::int16_t> numbers(static_cast<std::size_t>(count) + 1, 0);
    // Variables that a diagram field or a stored Parametric table holds count
    // as used when purging, whatever the equations say.
    std::vector<std::uint8_t> diagramMark(numbers.size(), 0), tableMark(numbers.size(), 0);
    // Modules are written with mainProgram false, so their variables are not dropped even in a
    // purged save.
    const bool purging = mainProgram && c.purge;
    if (purging) {
        // Numbers from the diagram and the tables are range-checked because they index the mark
        // arrays.
        for (const TDiagramTextRec& item : DiagramTextItems)
            if ((item.Kind() == dtInput || item.Kind() == dtOutput) && item.VariableNumber() >= 1 &&
                item.VariableNumber() <= count)
                diagramMark[static_cast<std::size_t>(item.VariableNumber())] = 1;
        for (std::int16_t n : ParametricTableVariablesForPurge())
            if (n >= 1 && n <= count)
                tableMark[static_cast<std::size_t>(n)] = 1;
    }
    // The numbering pass must finish before any record is written, since a variable may refer to
    // one that comes later. With variables 1 to 3 and 2 unused, numbers becomes {0, 1, 0, 2}.
    std::int16_t kept = 0;
    for (int n = 1; n <= count; ++n) {
        TVariableRec* v = module.Variable(n);
        if (!v)
            continue;
        const bool used = !purging || v->listPosition != 0 || diagramMark[static_cast<std::size_t>(n)] ||
                          tableMark[static_cast<std::size_t>(n)];
        v->savedNumber = used ? ++kept : 0;
        numbers[static_cast<std::size_t>(n)] = v->savedNumber;
    }
    // WriteUncertaintySection looks these up through SaveNumber in a purged save, so this section
    // has to be written first.
    if (mainProgram)
        c.saveNumbers = numbers;
    // Maps an old reference to its new number. In the example above 3 gives 2, while a reference
    // to the dropped variable 2, or one out of range, gives 0.
    auto renumber = [&](std::int16_t ref) -> std::int16_t {
        return ref >= 1 && ref <= count ? numbers[static_cast<std::size_t>(ref)] : 0;
    };
    // Equals the number of records that follow, because the loop below skips exactly the variables
    // that got no number.
    c.out.CountI16(kept);
    for (int n = 1; n <= count; ++n) {
        TVariableRec* v = module.Variable(n);
        if (!v || numbers[static_cast<std::size_t>(n)] == 0)
            continue;
        // The changes below are made to this encoded copy, so saving does not alter the variable's
        // value or its sources in memory.
        StoredVariable b = EncodeStoredVariable(*v);
        // A string variable's value is an index into this run's string list,
        // which documents do not carry: readers take 1 ("??") for it.
        if (v->stringVariable) {
            PutReal80(&b[31], 1);
            PutReal80(&b[41], 1);
        }
        if (purging) {
            PutI16LE(&b[108], renumber(v->guessSource));
            PutI16LE(&b[110], renumber(v->lowerSource));
            PutI16LE(&b[112], renumber(v->upperSource));
            // The file marks a diagram field's variable as used; the
            // variable itself keeps its place in the compiled problem.
            if (diagramMark[static_cast<std::size_t>(n)])
                PutI16LE(&b[72], 999);
        }
        c.out.Bytes(b.data(), b.size());
    }
}

bool ReadVariablesSection(DocumentReadContext& c, TModuleRec& module)
{
    const std::int16_t count = c.in.I16();
    if (c.in.Failed())
        return false;
    // Tested before the module is touched, so a refused count leaves its present variables in
    // place. The stream is failed directly and damaged stays unset, unlike a refusal by Expect.
    if (count > kMaxVariables) {
        SetError(397, std::to_string(count));
        LastDocumentMessage = 397;
        ShowMessageBox(LoadMessageText(397), 0, false);
        c.in.Fail();
        return false;
    }
    // Documents below 3.2 have 118-byte records. The buffer is zeroed for each variable, so what a
    // short record does not supply starts as 0 before the defaults below are put in.
    const std::size_t recordSize = c.Below(3.2) ? 118 : kStoredVariableSize;
    if (!c.Expect(count, recordSize))
        return false;

    // With an equal count the existing records are reused, which keeps their addresses and their
    // listPosition. With another count they are disposed of and made anew.
    const bool inPlace = module.variableCount == count;
    if (!inPlace)
        DisposeModuleVariables(module);
    else
        ClearVariableIndex(module);  // the names are read anew
    const char programSeparator = LocaleDecimalSeparator;
    for (int n = 1; n <= count; ++n) {
        StoredVariable b{};
        c.in.Bytes(b.data(), recordSize);
        if (recordSize < kStoredVariableSize) {
            PutI16LE(&b[116], -32766);
            PutI16LE(&b[118], 0);
        }
        // Also applies to documents below 3.2, after the defaults for short records.
        if (c.Below(3.34))
            PutI16LE(&b[120], 1);

        std::unique_ptr<TVariableRec>& slot = module.variables[static_cast<std::size_t>(n)];
        // Decoding overwrites the whole use mark, so the one in memory is saved here and put back
        // afterwards. An empty slot in a reused module gets 0.
        std::int16_t keptUseMark = 0;
        if (inPlace && slot)
            keptUseMark = slot->listPosition;
        else
            slot = std::make_unique<TVariableRec>();
        TVariableRec& v = *slot;
        DecodeStoredVariable(b, v);
        if (inPlace)
            v.listPosition = keptUseMark;
        if (c.Below(4.72)) {
            real lower = v.lowerLimit, upper = v.upperLimit;
            UpgradeOldLimits(lower, upper);
            v.lowerLimit = lower;
            v.upperLimit = upper;
        }

        // Array names carry the list separator, which is ';' where the decimal sign is a comma.
        // X[1,2] saved under '.' becomes X[1;2] under ','. This must come before the name is added
        // to the index.
        if (DocumentSeparator != programSeparator) {
            for (char& ch : v.name) {
                if (programSeparator == ',' && ch == ',')
                    ch = ';';
                else if (programSeparator == '.' && ch == ';')
                    ch = ',';
            }
        }
        module.variableCount = static_cast<std::int16_t>(n);
        AddVariableToIndex(module, v, n, std::string());

        // A string variable is known by its name: A$ by the last character, A$[1] by "$[". Its
        // value and guess are forced to 1 whatever the record holds.
        if ((!v.upperName.empty() && v.upperName.back() == '$') || v.upperName.find("$[") != std::string::npos) {
            v.value = 1;
            v.guess = 1;
            v.displayKind = nfString;
            v.stringVariable = 1;
        } else {
            v.stringVariable = 0;
        }
        // Replaces a NaN or infinite guess.
        if (!std::isfinite(v.guess))
            v.guess = 1;
        // Compared with the full count, not with n, because a source may be a variable that has
        // not been read yet. An invalid reference becomes 0, as a dropped one does on saving.
        if (v.guessSource < 0 || v.guessSource > count)
            v.guessSource = 0;
        if (v.lowerSource < 0 || v.lowerSource > count)
            v.lowerSource = 0;
        if (v.upperSource < 0 || v.upperSource > count)
            v.upperSource = 0;
        // State of an earlier run is reset, which matters most for reused records. Uncertainties
        // start as not set; for the main program ReadUncertaintySection fills them in later.
        v.savedNumber = 0;
        v.blockNumber = 0;
        v.arrayFirstIndex = kArrayIndexUnknown;
        v.solutionRect = TLongRect{};
        v.uncertainty = NotSetValue;
        v.uncertaintyState = kNoUncertainty;
        v.uncertaintyRelative = 0;
        v.uncertaintyFieldA = 0;
        v.uncertaintyFlagD = 0;
    }
    // Needed for a count of 0, where the loop does not run.
    module.variableCount = count;
    return true;
}

// ---------------------------------------------------------------- Min/Max

void WriteMinMaxSection(DocumentWriteContext& c)
{
    c.out.Record(MinMaxSettings);
}

void ReadMinMaxSection(DocumentReadContext& c)
{
    // Read into a local so that a failed read leaves the current settings alone.
    TMinMaxSettingsRec s;
    if (c.in.Record(s))
        MinMaxSettings = s;
}

// ---------------------------------------------------------------- string list

void WriteStringListSection(DocumentWriteContext& c)
{
    // Writes an empty list as a length of 1 and a single zero byte. The reader cuts the text at
    // that byte, finds no line and passes on a map holding just entry 0.
    c.out.CountI32(1);
    c.out.U8(0);
}

void ReadStringListSection(DocumentReadContext& c)
{
    const std::int32_t length = c.in.I32();
    if (c.in.Failed() || length <= 0)
        return;
    if (!c.Expect(length, 1))
        return;
    std::string text = c.in.Text(static_cast<std::size_t>(length));
    // Text after the first zero byte is ignored; without one the whole text is kept.
    text = text.substr(0, text.find('\0'));
    // The read list, entry k for line k (1-based), each stored in StringValueList.
    std::vector<std::int32_t> indexOf{0};
    std::size_t start = 0;
    // Accepts CR, LF and CR LF as line ends. Blank lines inside the text keep their entry so that
    // later numbers do not shift: "a\r\n\r\nb" gives entries for "a", "" and "b". A final line end
    // adds no extra entry.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            if (!line.empty())
                indexOf.push_back(StoreStringValue(line));
            break;
        }
        indexOf.push_back(StoreStringValue(line));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    // The map turns the file's line numbers into this run's indices, so the table cells must
    // already be loaded.
    RemapTableStringCells(indexOf);
}

// ---------------------------------------------------------------- modules

std::vector<std::uint8_t> EncodeModuleHead(const TModuleRec& m)
{
    // The name is a length byte and up to 30 characters, so longer names are cut and the flags
    // always start at offset 31.
    std::vector<std::uint8_t> b(kStoredModuleHeadSize, 0);
    const std::size_t n = m.name.size() > 30 ? 30 : m.name.size();
    b[0] = static_cast<std::uint8_t>(n);
    std::memcpy(&b[1], m.name.data(), n);
    b[31] = m.fromLibrary;
    b[32] = m.calledMark;
    b[33] = m.headerHasColon;
    b[34] = m.inlineCallMark;
    PutI16LE(&b[35], m.moduleNumber);
    PutI16LE(&b[37], m.caller);
    PutI16LE(&b[39], m.inputCount);
    PutI16LE(&b[41], m.outputCount);
    PutI16LE(&b[43], m.equationCount);
    PutI16LE(&b[45], m.variableCount);
    PutI32LE(&b[47], m.headerStart);
    PutI32LE(&b[51], m.endStart);
    // Slots count from 1: slot 1 has its flag at 55, its number at 61 and its value at 73. This
    // layout has room for six slots, the sixth value ending at byte 132; a seventh would overlap
    // the numbers and run past the end.
    for (int k = 1; k <= kMaxIntegrationSlots; ++k) {
        b[54 + static_cast<std::size_t>(k)] = m.integrationFlags[static_cast<std::size_t>(k)];
        PutI16LE(&b[59 + 2 * static_cast<std::size_t>(k)], m.integrationNumbers[static_cast<std::size_t>(k)]);
        PutReal80(&b[63 + 10 * static_cast<std::size_t>(k)], m.integrationValues[static_cast<std::size_t>(k)]);
    }
    return b;
}

void WriteModulesSection(DocumentWriteContext& c)
{
    // Collected first because the count precedes the heads. List entry 0, library modules and
    // those without definedMark are left out.
    std::vector<TModuleRec*> written;
    for (std::size_t k = 1; k < ModuleList.size(); ++k)
        if (TModuleRec* m = ModuleList[k]; m && m->definedMark && m->fromLibrary == 0)
            written.push_back(m);
    c.out.CountI16(static_cast<std::int16_t>(written.size()));
    for (TModuleRec* m : written) {
        c.out.Bytes(EncodeModuleHead(*m));
        WriteVariablesSection(c, *m, false);
    }
}

void ReadModulesSection(DocumentReadContext& c)
{
    const std::int16_t count = c.in.I16();
    // The least a module can take is its head plus the two-byte count of its variables.
    if (c.in.Failed() || !c.Expect(count, kStoredModuleHeadSize + 2))
        return;
    for (int k = 0; k < count && !c.in.Failed(); ++k) {
        std::uint8_t b[kStoredModuleHeadSize];
        if (!c.in.Bytes(b, sizeof b))
            return;
        const std::size_t n = b[0] > 30 ? 30 : b[0];
        const std::string name(reinterpret_cast<const char*>(b + 1), n);
        // Cleared so that the test below sees only an error raised by this call.
        ErrorNumber = 0;
        TModuleRec* m = FindOrCreateModule(name);
        if (!m || ErrorNumber != 0)
            return;
        // Only part of the head is taken over. The stored counts, module numbers and text
        // positions are ignored, and variableCount comes from the variables that follow.
        m->headerHasColon = b[33];
        m->inlineCallMark = b[34];
        for (int s = 1; s <= kMaxIntegrationSlots; ++s) {
            m->integrationFlags[static_cast<std::size_t>(s)] = b[54 + s];
            m->integrationNumbers[static_cast<std::size_t>(s)] = GetI16LE(&b[59 + 2 * s]);
            m->integrationValues[static_cast<std::size_t>(s)] = GetReal80(&b[63 + 10 * s]);
        }
        // In use until the next compile says otherwise, so that a save before
        // compiling keeps the Module's variable information.
        m->definedMark = 1;
        m->calledMark = 0;
        if (!ReadVariablesSection(c, *m))
            return;
    }
}

// ---------------------------------------------------------------- uncertainty

void WriteUncertaintySection(DocumentWriteContext& c)
{
    c.out.I32(30);
    // The integration settings are packed into a copy, leaving the global block unchanged.
    TUncertaintySettingsRec block = UncertaintySettings;
    PutIntegrationSettings(block.bytes.data(), block.bytes.size(), IntegrationSettings);
    c.out.Record(block);
    struct Entry {
        std::int32_t number;
        const TVariableRec* v;
    };
    std::vector<Entry> entries;
    if (MainModule)
        for (int n = 1; n <= MainModule->variableCount; ++n) {
            const TVariableRec* v = MainModule->Variable(n);
            if (!v || IsNotSet(v->uncertainty))
                continue;
            // A purged save numbers them as its variables section did.
            const std::int32_t number = c.purge ? c.SaveNumber(n) : n;
            if (number > 0)
                entries.push_back({number, v});
        }
    // Each entry takes 4 + 10 + 2 + 2 + 1 + 1 = 20 bytes, the size the reader checks against.
    c.out.CountI32(static_cast<std::int32_t>(entries.size()));
    for (const Entry& e : entries) {
        c.out.I32(e.number);
        c.out.Real80(e.v->uncertainty);
        c.out.I16(e.v->uncertaintyFieldA);
        c.out.I16(e.v->uncertaintyState);
        c.out.U8(e.v->uncertaintyRelative);
        c.out.U8(e.v->uncertaintyFlagD);
    }
    c.out.I32(0);
}

void ReadUncertaintySection(DocumentReadContext& c)
{
    // Read to move past it; the value is not checked. The same goes for the number after the
    // entries.
    c.in.I32();
    TUncertaintySettingsRec block;
    if (!c.in.Record(block))
        return;
    // From 5.146 on, the block also carries the integration settings. They replace the current
    // ones only if they can be extracted, but the two byte ranges are zeroed either way, and only
    // after the extraction.
    if (!c.Below(5.146)) {
        TIntegrationSettings settings;
        if (GetIntegrationSettings(block.bytes.data(), block.bytes.size(), settings))
            IntegrationSettings = settings;
        std::memset(block.bytes.data() + 402, 0, 50);
        std::memset(block.bytes.data() + 556, 0, 20);
    }
    // Stored before the entry count is checked, so the settings stay in force even if the entries
    // are refused.
    UncertaintySettings = block;
    const std::int32_t count = c.in.I32();
    if (c.in.Failed() || !c.Expect(count, 20))
        return;
    const int variables = MainModule ? MainModule->variableCount : 0;
    for (int k = 0; k < count; ++k) {
        const std::int32_t number = c.in.I32();
        const real uncertainty = c.in.Real80();
        const std::int16_t fieldA = c.in.I16();
        const std::int16_t state = c.in.I16();
        const std::uint8_t relative = c.in.U8();
        const std::uint8_t flagD = c.in.U8();
        // One bad number ends the section with message 636. Entries before it have already been
        // applied and stay.
        if (number < 1 || number > variables) {
            LastDocumentMessage = 636;
            ShowMessageBox(LoadMessageText(636), 0, false);
            return;
        }
        TVariableRec* v = MainModule->Variable(number);
        v->uncertainty = uncertainty;
        v->uncertaintyFieldA = fieldA;
        v->uncertaintyState = state;
        v->uncertaintyRelative = relative;
        v->uncertaintyFlagD = flagD;
    }
    c.in.I32();
}

// ---------------------------------------------------------------- colours

void WriteColorsSection(DocumentWriteContext& c)
{
    // Brings CustomColorStrings up to date before it is counted; the hook may be unset.
    if (DocumentWindows.fetchCustomColors)
        DocumentWindows.fetchCustomColors();
    c.out.CountI32(static_cast<std::int32_t>(CustomColorStrings.size()));
    for (const std::string& s : CustomColorStrings) {
        const std::size_t n = s.size() > 255 ? 255 : s.size();
        // The length includes the string's own length byte: "abc" is written as 4, then 3 and the
        // three characters.
        c.out.CountI32(static_cast<std::int32_t>(n + 1));
        c.out.ShortString(s.substr(0, n));
    }
}

void ReadColorsSection(DocumentReadContext& c)
{
    const std::int32_t count = c.in.I32();
    // A count of 0 keeps the present colours instead of clearing them.
    if (c.in.Failed() || count == 0)
        return;
    // The smallest entry is a four-byte length and the length byte of an empty string.
    if (!c.Expect(count, 5))
        return;
    // Gathered locally, so a damaged entry leaves the current colours untouched.
    std::vector<std::string> colors;
    for (int k = 0; k < count; ++k) {
        const std::int32_t length = c.in.I32();
        // A ShortString with its length byte: 1 to 256 bytes.
        if (!c.Expect(length >= 1 && length <= 256 ? length : -1, 1))
            return;
        const std::string s = c.in.Text(static_cast<std::size_t>(length));
        // The inner length is limited to the bytes present: for a stored length of 4, an inner
        // length of 9 gives 3 characters. The unsigned cast keeps lengths above 127 from turning
        // negative.
        const std::size_t n = static_cast<unsigned char>(s[0]) < s.size() ? static_cast<unsigned char>(s[0]) : s.size() - 1;
        colors.push_back(s.substr(1, n));
    }
    CustomColorStrings = colors;
    if (DocumentWindows.applyCustomColors)
        DocumentWindows.applyCustomColors();
}

} // namespace kav
