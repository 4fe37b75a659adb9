#include "windows/display_style.h"

#include <cstdlib>

namespace kav {

int PackDisplayStyleCode(int complexForm, int foreground, int background, int highlight)
{
    return complexForm * 1000 + foreground * 100 + background * 10 + highlight;
}

void UnpackDisplayStyleCode(int code, int& complexForm, int& foreground, int& background, int& highlight)
{
    complexForm = code / 1000;
    foreground = (code % 1000) / 100;
    background = (code - 1000 * complexForm - 100 * foreground) / 10;
    highlight = code - 1000 * complexForm - 100 * foreground - 10 * background;
}

RGBColor ForegroundCodeColor(int code)
{
    static const RGBColor kColors[10] = {0x000000, 0x0000FF, 0xFF0000, 0x008000, 0x800080,
                                         0x000080, 0x808080, 0xC0C0C0, 0xFF00FF, 0x800000};
    return code >= 0 && code <= 9 ? kColors[code] : kBlack;
}

RGBColor BackgroundCodeColor(int code)
{
    static const RGBColor kColors[10] = {0xFFFFFF, 0xFFFF00, 0xC0C0C0, 0x008080, 0x00FFFF,
                                         0xFF00FF, 0xFF0000, 0x008000, 0x808000, 0x000080};
    return code >= 0 && code <= 9 ? kColors[code] : kWhite;
}

void ApplyFormatSelection(std::int32_t variable, const TVariableRec& snapshot, const FormatChoice& choice,
                          std::vector<FormatUndoEntry>& undoList)
{
    TModuleRec* current = CurrentModule;
    TVariableRec* own = current ? current->Variable(variable) : nullptr;
    if (!own)
        return;

    // 1. The undo list: every selected variable and the dialog's own.
    undoList.clear();
    for (TModuleRec* unit : ModuleList) {
        if (!unit)
            continue;
        for (std::int16_t n : unit->firstUseList) {
            TVariableRec* v = unit->Variable(n);
            if (!v)
                continue;
            if (v->displayStyle < 0 || (unit == current && n == variable))
                undoList.push_back({unit->moduleNumber, n, static_cast<std::int16_t>(std::abs(v->displayStyle)), v->Format()});
        }
    }

    // 2. The dialog's variable.
    own->displayKind = choice.format.kind;
    own->digits = choice.format.digits;
    own->displayStyle = static_cast<std::int16_t>(
        PackDisplayStyleCode(choice.complexForm, choice.foreground, choice.background, choice.highlight));
    own->units = choice.units.substr(0, kMaxNameLength);
    own->unitsAutomatic = 0;

    // 3. The new values.
    const NumberFormat newFormat = own->Format();
    const std::int16_t newCode = static_cast<std::int16_t>(std::abs(own->displayStyle));
    const std::string newUnits = own->units;
    const NumberFormat oldFormat = snapshot.Format();
    const int oldCode = std::abs(snapshot.displayStyle);

    // 4. The companion part and every other selected variable.
    for (TModuleRec* unit : ModuleList) {
        if (!unit)
            continue;
        for (std::int16_t n : unit->firstUseList) {
            TVariableRec* v = unit->Variable(n);
            if (!v)
                continue;
            if (unit == current && n == variable) {
                if (ComplexModeOn())
                    if (TVariableRec* companion = unit->Variable(v->partner); companion && companion != v) {
                        companion->displayKind = newFormat.kind;
                        companion->digits = newFormat.digits;
                        companion->displayStyle = newCode;
                    }
                continue;
            }
            if (v->displayStyle >= 0)
                continue;
            if (newUnits != snapshot.units) {
                v->units = newUnits;
                v->unitsAutomatic = 0;
            }
            if (newFormat.kind != oldFormat.kind || newFormat.digits != oldFormat.digits) {
                v->displayKind = newFormat.kind;
                v->digits = newFormat.digits;
            }
            if (oldCode != newCode)
                v->displayStyle = newCode;
        }
    }
}

} // namespace kav
