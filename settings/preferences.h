// The user's preferences as the stored 254-byte record; fields are read and
// written through typed accessors so that bytes nobody interprets survive.
// Colour codes are colour indexes (runtime/display_names.h).
#pragma once

#include "runtime/byte_record.h"

namespace kav {

struct PreferencesRec : ByteRecord<254> {
    // Offsets of the fields.
    enum Offset : std::size_t {
        kOldTableHighlight = 0,
        kBlueTyping = 1,
        kFunctionNameCase = 2,
        kUniformVariableCase = 3,
        kOldPrintedComment = 4,
        kAllowEqualsInRoutines = 5,
        kKeywordCase = 6,
        kHideSolutionAfterChange = 7,
        kPrintLineSpacing = 8,
        kPrinterFont = 10,
        kPrinterFontSize = 12,
        kArraysWindow = 14,
        kShowRoutineValues = 15,
        kSumRow = 16,
        kSubscripts = 17,
        kClearedByOK = 18,
        kDisplayWarnings = 19,
        kWrapLines = 20,
        kLineBreakIndicator = 21,
        kScreenFont = 25,
        kScreenFontSize = 27,
        kRecentFileCount = 31,
        kPlotWidth = 33,
        kPlotHeight = 35,
        kPlotLeft = 37,
        kPlotTop = 39,
        kAxisColors = 41,
        kAxisStyles = 49,
        kAxisFonts = 57,
        kAxisFontSizes = 65,
        kBorderColor = 73,
        kThickBorder = 75,
        kGridStyle = 76,
        kGridColor = 78,
        kMajorTick = 80,
        kMinorTick = 82,
        kCommentColor1 = 124,
        kCommentColor2 = 126,
        kCommentStyle1 = 128,
        kCommentStyle2 = 130,
        kPrintedCommentStyle1 = 132,
        kPrintedCommentStyle2 = 134,
        kEnteredTableColor = 136,
        kCalculatedTableColor = 138,
        kEnteredTableStyle = 140,
        kCalculatedTableStyle = 142,
        kPrintInColor = 144,
        kHideToolBar = 145,
        kComplexMode = 146,
        kImaginaryJ = 147,
        kCopyPlotInColor = 149,
        kCopyPlotAsBitmap = 150,
        kClipboardPrompt = 151,
        kPrintedEnteredTableStyle = 154,
        kPrintedCalculatedTableStyle = 156,
        kClipboardResolution = 158,
        kAutosaveMinutes = 162,
    };

    bool Flag(std::size_t offset) const { return U8(offset) != 0; }
    void SetFlag(std::size_t offset, bool on) { SetU8(offset, on ? 1 : 0); }

    // Text typed into the Equations window is blue when above 0.
    std::uint8_t BlueTypingMode() const { return U8(kBlueTyping); }
    // Case of function names and keywords: 0 as typed, 1 lower, 2 upper.
    std::uint8_t FunctionNameCase() const { return U8(kFunctionNameCase); }
    std::uint8_t KeywordCase() const { return U8(kKeywordCase); }
    bool UniformVariableCase() const { return Flag(kUniformVariableCase); }
    bool AllowEqualsInRoutines() const { return Flag(kAllowEqualsInRoutines); }
    // Close the Solution window (and the other result windows) after the equations change.
    bool HideSolutionAfterChange() const { return Flag(kHideSolutionAfterChange); }
    // Printed line spacing 0 single, 1 one and a half, 2 double.
    std::int16_t PrintLineSpacing() const { return I16(kPrintLineSpacing); }
    std::int16_t PrinterFont() const { return I16(kPrinterFont); }
    std::int16_t PrinterFontSize() const { return I16(kPrinterFontSize); }
    // Place array variables in the Arrays window.
    bool ArraysWindow() const { return Flag(kArraysWindow); }
    // Show function, procedure and module values in the Solution window.
    bool ShowRoutineValues() const { return Flag(kShowRoutineValues); }
    bool SumRow() const { return Flag(kSumRow); }
    // Display subscripts and Greek symbols.
    bool Subscripts() const { return Flag(kSubscripts); }
    bool DisplayWarningMessages() const { return Flag(kDisplayWarnings); }
    void SetDisplayWarningMessages(bool on) { SetFlag(kDisplayWarnings, on); }
    bool WrapLongLines() const { return Flag(kWrapLines); }
    void SetWrapLongLines(bool on) { SetFlag(kWrapLines, on); }
    bool LineBreakIndicator() const { return Flag(kLineBreakIndicator); }
    void SetLineBreakIndicator(bool on) { SetFlag(kLineBreakIndicator, on); }
    // Screen font 0..7 and its size code 0..6.
    std::int16_t ScreenFont() const { return I16(kScreenFont); }
    std::int16_t ScreenFontSize() const { return I16(kScreenFontSize); }
    // 8 when the recent-file list is kept, 0 when not.
    std::int16_t RecentFileCount() const { return I16(kRecentFileCount); }
    // Default plot size and place in plot units.
    std::int16_t PlotWidth() const { return I16(kPlotWidth); }
    std::int16_t PlotHeight() const { return I16(kPlotHeight); }
    std::int16_t PlotLeft() const { return I16(kPlotLeft); }
    std::int16_t PlotTop() const { return I16(kPlotTop); }
    // Default axis settings by axis index 0..3.
    std::int16_t AxisColor(int axis) const { return I16(kAxisColors + 2 * static_cast<std::size_t>(axis)); }
    std::int16_t AxisStyle(int axis) const { return I16(kAxisStyles + 2 * static_cast<std::size_t>(axis)); }
    std::int16_t AxisFont(int axis) const { return I16(kAxisFonts + 2 * static_cast<std::size_t>(axis)); }
    std::int16_t AxisFontSize(int axis) const { return I16(kAxisFontSizes + 2 * static_cast<std::size_t>(axis)); }
    std::int16_t BorderColor() const { return I16(kBorderColor); }
    bool ThickBorder() const { return Flag(kThickBorder); }
    // -1 no gridlines, 0 gridlines.
    std::int16_t GridStyle() const { return I16(kGridStyle); }
    std::int16_t GridColor() const { return I16(kGridColor); }
    std::int16_t MajorTick() const { return I16(kMajorTick); }
    std::int16_t MinorTick() const { return I16(kMinorTick); }
    // Colour index and style (0 plain, 1 italic, 2 bold, 3 underline) of
    // comments of kind 0 (ordinary) and kind 1 ("!").
    std::int16_t CommentColor(int kind) const { return I16(kind == 0 ? kCommentColor1 : kCommentColor2); }
    std::int16_t CommentStyle(int kind) const { return I16(kind == 0 ? kCommentStyle1 : kCommentStyle2); }
    // Printed comment style: 0 plain, 1 bold, 2 italic, 3 underline.
    std::int16_t PrintedCommentStyle(int kind) const
    {
        return I16(kind == 0 ? kPrintedCommentStyle1 : kPrintedCommentStyle2);
    }
    std::int16_t EnteredTableColor() const { return I16(kEnteredTableColor); }
    std::int16_t CalculatedTableColor() const { return I16(kCalculatedTableColor); }
    std::int16_t EnteredTableStyle() const { return I16(kEnteredTableStyle); }
    std::int16_t CalculatedTableStyle() const { return I16(kCalculatedTableStyle); }
    std::int16_t PrintedEnteredTableStyle() const { return I16(kPrintedEnteredTableStyle); }
    std::int16_t PrintedCalculatedTableStyle() const { return I16(kPrintedCalculatedTableStyle); }
    bool PrintInColor() const { return Flag(kPrintInColor); }
    bool HideToolBar() const { return Flag(kHideToolBar); }
    void SetHideToolBar(bool on) { SetFlag(kHideToolBar, on); }
    // "Do complex algebra".
    bool ComplexMode() const { return Flag(kComplexMode); }
    // The imaginary unit is "j" rather than "i".
    bool ImaginaryJ() const { return Flag(kImaginaryJ); }
    bool CopyPlotInColor() const { return Flag(kCopyPlotInColor); }
    bool CopyPlotAsBitmap() const { return Flag(kCopyPlotAsBitmap); }
    // 0 "Default", 1 "100 dpi", 2 "300 dpi", 3 "600 dpi", 4 "1200 dpi".
    std::int16_t ClipboardResolution() const { return I16(kClipboardResolution); }
    // Autosave interval in minutes, 0 = off.
    std::int16_t AutosaveMinutes() const { return I16(kAutosaveMinutes); }
};

// The factory preferences: each field's start value where its description
// gives one, otherwise the first choice of its dialog; warnings are collected.
PreferencesRec FactoryPreferences();

// The current preferences.
inline PreferencesRec Preferences = FactoryPreferences();

// Plot units are 0.875 x (screen pixels per inch) per inch: the default plot
// size shown in inches (English units) or centimetres, and back (rounded;
// 0 when the text is no number).
double PlotUnitsToLength(int plotUnits, int pixelsPerInch, bool english);
int LengthToPlotUnits(double length, int pixelsPerInch, bool english);

} // namespace kav
