// The sections of a document, each written from and read into the program's
// records. The writer and the reader (document_writer.h,
// document_reader.h) walk them in file order; tests call them one by one.
#pragma once

#include "compiler/problem_model.h"
#include "documents/byte_stream.h"
#include "documents/document_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kav {

struct DocumentWriteContext {
    ByteWriter out;
    bool olderFormat = false;  // the version 5.182 layout
    bool purge = false;        // unused variables of the main program are dropped
    std::string fileName;      // the document's full path
    // Save numbers of the main program's variables (entry n for variable n;
    // 0 for a variable the purge drops), filled by the variables section.
    std::vector<std::int16_t> saveNumbers;
    // Files written beside an older-format document (child-window pictures).
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> sideFiles;

    std::int16_t SaveNumber(int n) const
    {
        return n >= 1 && n < static_cast<int>(saveNumbers.size()) ? saveNumbers[static_cast<std::size_t>(n)] : 0;
    }
};

struct DocumentReadContext {
    explicit DocumentReadContext(const std::vector<std::uint8_t>& bytes) : in(bytes), bytes_(bytes) {}
    ByteReader in;
    // The whole file (readers of shared blocks take it with an offset).
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    double version = 0;
    bool hadKindLetter = true;
    std::string fileName;
    // A count or size in the file that the bytes left cannot hold: the
    // section stops and the reader reports the file as damaged at the end.
    bool damaged = false;

    bool Below(double gate) const { return version < gate; }
    // Whether count items of size bytes can follow; otherwise the file is
    // marked damaged and nothing more is read from it.
    bool Expect(std::int64_t count, std::size_t size)
    {
        if (in.Holds(count, size))
            return true;
        damaged = true;
        in.Fail();
        return false;
    }

private:
    const std::vector<std::uint8_t>& bytes_;
};

// ---- Sections 2 to 4: the settings.
void WriteSettingsSections(DocumentWriteContext& c);
void ReadSettingsSections(DocumentReadContext& c);

// ---- Section 5 and the variables of each module in section 13.
// Writes the module's variables; for the main program with purge set, only
// those in use (saveNumbers are filled either way for the main program).
void WriteVariablesSection(DocumentWriteContext& c, TModuleRec& module, bool mainProgram);
// False when the count is refused (message 397 shown, or a damaged file).
bool ReadVariablesSection(DocumentReadContext& c, TModuleRec& module);

// ---- Section 7: plots.
void WritePlotsSection(DocumentWriteContext& c);
void ReadPlotsSection(DocumentReadContext& c);

// ---- Section 8: Min/Max settings.
void WriteMinMaxSection(DocumentWriteContext& c);
void ReadMinMaxSection(DocumentReadContext& c);

// ---- Section 9: window layout. Reading keeps what the window restore needs.
struct WindowRestoreState {
    std::int32_t stacking[12] = {};  // by window kind 1..11
    bool maximized = false;
    std::int16_t activeWindow = 1;
    // The document was saved with its Solution window open over a solution
    // that stood: the variables hold that solution, and the window shows it.
    bool solutionStored = false;
    // The Solution window's record's flags, and what they say of that
    // solution: it is of equations that were edited before the save.
    std::int16_t solutionFlags = 0;
    bool solutionOfOtherEquations = false;
};
void WriteWindowLayoutSection(DocumentWriteContext& c);
void ReadWindowLayoutSection(DocumentReadContext& c, WindowRestoreState& restore);
// Shows the windows the layout asks for (skipped while a library is loaded).
void RestoreWindowsAfterRead(const WindowRestoreState& restore, bool document);

// ---- Section 10: the diagram; section 12: the diagram's objects.
void WriteDiagramSection(DocumentWriteContext& c);
// False after a fault (error 389 with %%1 "777" set).
bool ReadDiagramSection(DocumentReadContext& c);
void WriteDiagramObjectsSection(DocumentWriteContext& c);
void ReadDiagramObjectsSection(DocumentReadContext& c);
// After a document is read: every background picture becomes a picture object.
void ConvertBackgroundPictures();

// ---- Section 11: the string list.
void WriteStringListSection(DocumentWriteContext& c);
void ReadStringListSection(DocumentReadContext& c);

// ---- Section 13: the Modules' variables (head and variables of each).
void WriteModulesSection(DocumentWriteContext& c);
void ReadModulesSection(DocumentReadContext& c);

// ---- Section 14: uncertainty settings and the variables' uncertainties.
void WriteUncertaintySection(DocumentWriteContext& c);
void ReadUncertaintySection(DocumentReadContext& c);

// ---- Section 15: the custom colours.
void WriteColorsSection(DocumentWriteContext& c);
void ReadColorsSection(DocumentReadContext& c);

// ---- After section 15: blocks this version keeps where the sections have
// no place. A reader of the sections alone (an older version) stops after
// section 15 and never sees them. Each block is a four-letter tag, an i32
// length and that many bytes; a tag a reader does not know is skipped, and
// a block that the file cannot hold ends the reading of blocks.
// "ITBL": the Integral Table of the solution the document holds (written
// only while a solution stands): the slot, the rows, the window's stacking
// position (0 hidden), the columns (name, variable, format) and their
// values. Reading makes the Integral Table and its window again, and the
// window restore shows it in its place.
void WriteExtensionBlocks(DocumentWriteContext& c);
void ReadExtensionBlocks(DocumentReadContext& c, WindowRestoreState& restore);

// The 133 stored bytes of a Module's record.
constexpr std::size_t kStoredModuleHeadSize = 133;
std::vector<std::uint8_t> EncodeModuleHead(const TModuleRec& module);

} // namespace kav
