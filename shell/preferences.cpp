#include "shell/preferences.h"

namespace kav {

PreferencesRec FactoryPreferences()
{
    PreferencesRec p;
    p.SetDisplayWarningMessages(true);
    return p;
}

} // namespace kav
