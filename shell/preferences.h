// The user's preferences as the stored 254-byte record; fields are read and
// written through typed accessors so that bytes nobody interprets survive.
#pragma once

#include "runtime/byte_record.h"

namespace kav {

struct PreferencesRec : ByteRecord<254> {
    // Text typed into the Equations window is blue when above 0.
    std::uint8_t BlueTypingMode() const { return U8(1); }
    // Close the Solution window (and the other result windows) after the equations change.
    bool HideSolutionAfterChange() const { return U8(7) != 0; }
    bool DisplayWarningMessages() const { return U8(19) != 0; }
    void SetDisplayWarningMessages(bool on) { SetU8(19, on ? 1 : 0); }
    bool WrapLongLines() const { return U8(20) != 0; }
    void SetWrapLongLines(bool on) { SetU8(20, on ? 1 : 0); }
    bool LineBreakIndicator() const { return U8(21) != 0; }
    void SetLineBreakIndicator(bool on) { SetU8(21, on ? 1 : 0); }
    // Screen font 0..7 and its size code 0..6.
    std::int16_t ScreenFont() const { return I16(25); }
    std::int16_t ScreenFontSize() const { return I16(27); }
    // 8 when the recent-file list is kept, 0 when not.
    std::int16_t RecentFileCount() const { return I16(31); }
    // Colour index and style (0 plain, 1 italic, 2 bold, 3 underline) of
    // comments of kind 0 (ordinary) and kind 1 ("!").
    std::int16_t CommentColor(int kind) const { return I16(kind == 0 ? 124 : 126); }
    std::int16_t CommentStyle(int kind) const { return I16(kind == 0 ? 128 : 130); }
    bool HideToolBar() const { return U8(145) != 0; }
    void SetHideToolBar(bool on) { SetU8(145, on ? 1 : 0); }
    bool ComplexMode() const { return U8(146) != 0; }
    // The imaginary unit is "j" rather than "i".
    bool ImaginaryJ() const { return U8(147) != 0; }
    // Autosave interval in minutes, 0 = off.
    std::int16_t AutosaveMinutes() const { return I16(162); }
};

// The factory preferences: each field's start value where its description
// gives one, otherwise the first choice of its dialog; warnings are collected.
PreferencesRec FactoryPreferences();

// The current preferences.
inline PreferencesRec Preferences = FactoryPreferences();

} // namespace kav
