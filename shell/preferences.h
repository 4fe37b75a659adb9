// The user's preferences as the stored 254-byte record; fields are read and
// written through typed accessors so that bytes nobody interprets survive.
#pragma once

#include "runtime/byte_record.h"

namespace kav {

struct PreferencesRec : ByteRecord<254> {
    bool DisplayWarningMessages() const { return U8(19) != 0; }
    void SetDisplayWarningMessages(bool on) { SetU8(19, on ? 1 : 0); }
};

// The factory preferences: warnings are collected.
PreferencesRec FactoryPreferences();

// The current preferences.
inline PreferencesRec Preferences = FactoryPreferences();

} // namespace kav
