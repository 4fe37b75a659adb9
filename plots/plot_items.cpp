#include "plots/plot_items.h"

#include "plots/plot_window.h"
#include "runtime/display_names.h"
#include "runtime/error_state.h"
#include "runtime/number_text.h"
#include "settings/preferences.h"
#include "settings/shell_state.h"
#include "tables/table_variables.h"

#include <algorithm>

namespace kav {

namespace {

std::int16_t I16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767)); }

TSmallRect Square(int x, int y) { return {I16(x - 3), I16(y - 3), I16(x + 3), I16(y + 3)}; }

std::vector<TPlotTextRec>* Items()
{
    TPlotRec* plot = PlotWindow().Current();
    return plot ? &plot->TextItemList : nullptr;
}

} // namespace

// ---- Symbol grids and escapes.

const std::array<std::array<unsigned char, 24>, 3> PlotSymbolGrids{{
    {'a', 'b', 'g', 'd', 'e', 'z', 'h', 'q', 'i', 'k', 'l', 'm', 'n', 'x', 'o', 'p', 'r', 's', 't', 'u', 'f', 'c', 'y', 'w'},
    {'A', 'B', 'G', 'D', 'E', 'Z', 'H', 'Q', 'I', 'K', 'L', 'M', 'N', 'X', 'O', 'P', 'R', 'S', 'T', 'U', 'F', 'C', 'Y', 'W'},
    {177, 165, 213, 229, 242, 168, 176, 182, 183, 185, 187, 163, 171, 172, 173, 174, 175, 179, 219, 222, 208, 22, 23, 24},
}};

std::string InsertGridSymbol(const std::string& text, std::size_t& caret, int grid, int cell)
{
    if (grid < 1 || grid > 3 || cell < 1 || cell > 24)
        return text;
    caret = std::min(caret, text.size());
    std::string insert;
    if (grid == 3 && cell == 7) {
        insert = std::string(1, static_cast<char>(176));
    } else if (grid == 3 && cell >= 22) {
        static const char* const kAccents[3] = {"\\.", "\\_", "\\^"};
        insert = kAccents[cell - 22];
    } else {
        insert = "\\s" + std::string(1, static_cast<char>(PlotSymbolGrids[static_cast<std::size_t>(grid - 1)][static_cast<std::size_t>(cell - 1)])) + "\\";
    }
    std::string out = text;
    out.insert(caret, insert);
    caret += insert.size();
    return out.substr(0, 80);
}

std::string WrapSelection(const std::string& text, std::size_t start, std::size_t length, bool superscript)
{
    if (length == 0 || start >= text.size())
        return text;
    length = std::min(length, text.size() - start);
    return text.substr(0, start) + (superscript ? "\\u" : "\\d") + text.substr(start, length) + "\\" +
           text.substr(start + length);
}

bool InclinedAllowed(const std::string& text)
{
    return text.find('\\') == std::string::npos && text.find('_') == std::string::npos;
}

// ---- The text dialog.

void TextItemDialog::VariableList(std::vector<std::string>& names, std::vector<std::int32_t>& numbers)
{
    names.clear();
    numbers.clear();
    std::vector<std::int32_t> order;
    if (TableVariables.ordered)
        order = TableVariables.ordered();
    for (std::int32_t n : order) {
        TableVariableInfo v;
        if (GetTableVariable(n, v)) {
            names.push_back(v.name);
            numbers.push_back(n);
        }
    }
}

int TextItemDialog::NewTextIndex(const TextItemFields* settings, int below)
{
    std::vector<TPlotTextRec>* items = Items();
    if (!items)
        return -1;
    int color = 0, font = Preferences.AxisFont(paLowerX), style = 0, size = 10;
    if (items->size() >= 3) {
        const TPlotTextRec& last = items->back();
        color = last.Color();
        font = last.FontIndex();
        style = last.Style();
        size = last.Size();
    }
    TPlotTextRec& t = PlotWindow().NewText(0, "New Text", 0, 0, font, size, style, color, true);
    t.SetState(-1);
    if (settings) {
        t.SetVariableNumber(settings->variable ? settings->variableNumber : 0);
        t.SetShowVarName(settings->showName);
        t.SetShowVarUnits(settings->showUnits);
        t.SetAutoUpdateValue(settings->autoUpdate);
    }
    if (below >= 0 && below < static_cast<int>(items->size()) - 1) {
        const TSmallRect b = (*items)[static_cast<std::size_t>(below)].Bounds();
        t.SetBounds({b.left, I16(b.top + 20), 999, 999});
    }
    return static_cast<int>(Items()->size()) - 1;
}

bool TextItemDialog::Open(bool newItem, int index)
{
    TPlotWindow& w = PlotWindow();
    if (!w.Current())
        return false;
    w.MPRFreshen(CurrentPlotNo);
    newItem_ = newItem;
    applyPending_ = false;
    selectedCount_ = 0;
    if (newItem) {
        index_ = firstAdded_ = NewTextIndex(nullptr, -1);
    } else {
        selectedCount_ = w.NTextItemsSelected();
        index_ = index;
        const TPlotRec* plot = w.Current();
        if (selectedCount_ > 1 && plot->FirstSelectedText >= 0 &&
            plot->FirstSelectedText < static_cast<int>(plot->TextItemList.size()))
            index_ = plot->FirstSelectedText;
        firstAdded_ = -1;
    }
    std::vector<TPlotTextRec>* items = Items();
    if (!items || index_ < 0 || index_ >= static_cast<int>(items->size()))
        return false;
    TPlotTextRec& item = (*items)[static_cast<std::size_t>(index_)];
    if (item.Orientation() == 2 && (item.Angle() < -90 || item.Angle() > 90))
        item.SetAngle(0);
    backup_ = item;
    return true;
}

TextItemFields TextItemDialog::Fields() const
{
    TextItemFields f;
    const std::vector<TPlotTextRec>* items = Items();
    if (!items || index_ < 0 || index_ >= static_cast<int>(items->size()))
        return f;
    const TPlotTextRec& t = (*items)[static_cast<std::size_t>(index_)];
    f.text = selectedCount_ > 1 ? std::string() : t.Text();
    f.variable = t.VariableNumber() > 0;
    f.variableNumber = t.VariableNumber();
    f.showName = t.ShowVarName();
    f.showUnits = t.ShowVarUnits();
    f.autoUpdate = t.AutoUpdateValue();
    f.color = t.Color();
    f.size = std::to_string(t.Size());
    f.font = t.FontIndex();
    f.orientation = t.Orientation();
    f.angle = t.Angle();
    if (f.orientation == 2 && !InclinedAllowed(t.Text()))
        f.orientation = 1;
    f.legend = std::max<int>(0, t.LegendSymbol());
    f.opaque = t.Opaque();
    f.framed = t.Framed();
    UnpackStyleCode(t.Style(), f.bold, f.italic, f.underline);
    return f;
}

bool TextItemDialog::Store(TPlotTextRec& item, const TextItemFields& f, bool single)
{
    bool ok = false;
    const std::int32_t size = TextToInteger(f.size, ok);
    if (!ok) {
        SoundBeep();
        return false;
    }
    if (single) {
        if (f.variable) {
            // A newly chosen variable shows its value at the next drawing (a tilde stands for it).
            if (item.VariableNumber() != f.variableNumber || item.Text().empty())
                item.SetText("~");
            item.SetVariableNumber(f.variableNumber);
            item.SetShowVarName(f.showName);
            item.SetShowVarUnits(f.showUnits);
            item.SetAutoUpdateValue(f.autoUpdate);
        } else {
            item.SetText(f.text.substr(0, 80));
            item.SetVariableNumber(0);
        }
        item.SetLegendSymbol(static_cast<std::int16_t>(f.legend));
    }
    item.SetColor(static_cast<std::int16_t>(f.color));
    item.SetSize(I16(size));
    item.SetFontIndex(static_cast<std::int16_t>(f.font));
    item.SetOrientation(static_cast<std::uint8_t>(f.orientation));
    if (f.orientation == 2)
        item.SetAngle(static_cast<std::int16_t>(std::clamp(f.angle, -90, 90)));
    item.SetState(0);
    item.SetOpaque(f.opaque);
    item.SetFramed(f.framed);
    item.SetStyle(PackStyleCode(f.bold, f.italic, f.underline));
    item.SetI32(89, 0);
    TSmallRect b = item.Bounds();
    b.right = 999;
    b.bottom = 999;
    item.SetBounds(b);
    return true;
}

bool TextItemDialog::OK(const TextItemFields& f)
{
    std::vector<TPlotTextRec>* items = Items();
    if (!items || index_ < 0 || index_ >= static_cast<int>(items->size()))
        return true;
    if (applyPending_) {
        // The hidden item of the last Apply goes; the others stand as applied.
        items->pop_back();
    } else {
        TPlotTextRec& item = (*items)[static_cast<std::size_t>(index_)];
        if (!Store(item, f, selectedCount_ <= 1))
            return false;
        if (selectedCount_ > 1) {
            const TPlotTextRec& edited = (*items)[static_cast<std::size_t>(index_)];
            for (std::size_t i = 0; i < items->size(); ++i) {
                if (static_cast<int>(i) == index_ || !(*items)[i].Selected())
                    continue;
                TPlotTextRec& t = (*items)[i];
                if (edited.Color() != backup_.Color())
                    t.SetColor(edited.Color());
                if (edited.Size() != backup_.Size())
                    t.SetSize(edited.Size());
                if (edited.FontIndex() != backup_.FontIndex())
                    t.SetFontIndex(edited.FontIndex());
                if (edited.Orientation() != backup_.Orientation())
                    t.SetOrientation(edited.Orientation());
                if (edited.Framed() != backup_.Framed())
                    t.SetFramed(edited.Framed());
                if (edited.Opaque() != backup_.Opaque())
                    t.SetOpaque(edited.Opaque());
                t.SetStyle(edited.Style());
                t.SetI32(89, 0);
                TSmallRect b = t.Bounds();
                b.bottom = 999;
                t.SetBounds(b);
            }
        }
    }
    PlotWindow().View().Invalidate();
    PlotWindow().MPRFreshen(CurrentPlotNo);
    DocumentSaved = false;
    return true;
}

bool TextItemDialog::Apply(const TextItemFields& f)
{
    if (!newItem_)
        return false;
    std::vector<TPlotTextRec>* items = Items();
    if (!items || index_ < 0 || index_ >= static_cast<int>(items->size()))
        return false;
    if (!Store((*items)[static_cast<std::size_t>(index_)], f, true))
        return false;
    if (!applyPending_) {
        // A hidden item waits below the one just shown; later Applies store into the shown one again.
        TextItemFields hidden = f;
        hidden.legend = 0;
        NewTextIndex(&hidden, index_);
        applyPending_ = true;
    }
    PlotWindow().View().Invalidate();
    DocumentSaved = false;
    return true;
}

void TextItemDialog::Cancel()
{
    std::vector<TPlotTextRec>* items = Items();
    if (!items)
        return;
    if (newItem_) {
        if (firstAdded_ >= 0 && firstAdded_ < static_cast<int>(items->size()))
            items->erase(items->begin() + firstAdded_, items->end());
        DocumentSaved = false;
    } else if (selectedCount_ <= 1 && index_ >= 0 && index_ < static_cast<int>(items->size())) {
        (*items)[static_cast<std::size_t>(index_)] = backup_;
    }
    PlotWindow().View().Invalidate();
}

void TextItemDialog::Delete()
{
    std::vector<TPlotTextRec>* items = Items();
    if (!items || index_ < 0 || index_ >= static_cast<int>(items->size()))
        return;
    items->erase(items->begin() + index_);
    index_ = -1;
    PlotWindow().View().Invalidate();
    DocumentSaved = false;
}

TPlotTextRec TextItemDialog::PreviewItem(const TextItemFields& f) const
{
    TPlotTextRec t;
    TextItemFields g = f;
    bool ok = false;
    const std::int32_t size = TextToInteger(f.size, ok);
    g.size = std::to_string(!ok || size < 5 ? 12 : size);
    g.orientation = 0;
    const_cast<TextItemDialog*>(this)->Store(t, g, true);
    t.SetShowVarName(f.showName);
    t.SetShowVarUnits(f.showUnits);
    if (f.variable)
        t.SetAutoUpdateValue(true);
    return t;
}

// ---- Lines and boxes.

ObjectItemScope CurrentPlotObjects()
{
    ObjectItemScope scope;
    if (TPlotRec* plot = PlotWindow().Current())
        scope.list = &plot->ObjectItemList;
    return scope;
}

void RebuildObjectHandles(TObjectItemRec& o)
{
    const TSmallRect p = o.Points();
    if (o.ObjectKind() == okLine) {
        o.SetHandle(0, Square(p.left, p.top));
        o.SetHandle(1, Square(p.right, p.bottom));
        o.SetHandle(2, {});
        o.SetHandle(3, {});
        return;
    }
    const int cx = (p.left + p.right) / 2, cy = (p.top + p.bottom) / 2;
    o.SetHandle(0, Square(p.left, cy));
    o.SetHandle(1, Square(cx, p.top));
    o.SetHandle(2, Square(p.right, cy));
    o.SetHandle(3, Square(cx, p.bottom));
}

int EditedLineIndex(const ObjectItemScope& scope)
{
    if (!scope.list)
        return -1;
    for (std::size_t i = 0; i < scope.list->size(); ++i) {
        const TObjectItemRec& o = (*scope.list)[i];
        if (scope.belongs(o) && o.Selected() && o.ObjectKind() == okLine)
            return static_cast<int>(i);
    }
    return -1;
}

int EditedBoxIndex(const ObjectItemScope& scope)
{
    if (!scope.list)
        return -1;
    for (std::size_t i = 0; i < scope.list->size(); ++i) {
        const TObjectItemRec& o = (*scope.list)[i];
        const int k = o.ObjectKind();
        if (scope.belongs(o) && o.Selected() && (k == okRectangle || k == okEllipse || (scope.diagram && k == okPicture)))
            return static_cast<int>(i);
    }
    return -1;
}

int SelectedObjectCount(const ObjectItemScope& scope)
{
    if (!scope.list)
        return 0;
    return static_cast<int>(std::count_if(scope.list->begin(), scope.list->end(),
                                          [&](const TObjectItemRec& o) { return scope.belongs(o) && o.Selected(); }));
}

LineFields OpenLineDialog(const ObjectItemScope& scope, int index)
{
    LineFields f;
    if (!scope.list || index < 0 || index >= static_cast<int>(scope.list->size()))
        return f;
    TObjectItemRec& o = (*scope.list)[static_cast<std::size_t>(index)];
    f.arrowSize = std::max<int>(1, o.Rounding());
    f.doubleArrow = !o.SingleArrow();
    f.arrowKind = std::clamp<int>(o.ArrowKind(), 0, 4);
    f.moveable = scope.diagram ? true : !o.Fixed();
    f.color = RGBFromStoredColor(o.LineColor());
    o.SetLineWidth(static_cast<std::int16_t>(std::clamp<int>(o.LineWidth(), 1, 3)));
    f.lineType = o.LineWidth() - 1;
    return f;
}

void ApplyLineDialog(const ObjectItemScope& scope, int index, const LineFields& f)
{
    if (!scope.list || index < 0 || index >= static_cast<int>(scope.list->size()))
        return;
    TObjectItemRec& o = (*scope.list)[static_cast<std::size_t>(index)];
    o.SetArrowKind(static_cast<std::uint8_t>(f.arrowKind));
    o.SetLineColor(StoredColorFromRGB(f.color));
    o.SetRounding(static_cast<std::int16_t>(f.arrowSize));
    o.SetSingleArrow(!f.doubleArrow);
    o.SetLineWidth(static_cast<std::int16_t>(f.lineType + 1));
    o.SetFixed(!f.moveable);
    const TObjectItemRec item = o;
    for (std::size_t i = 0; i < scope.list->size(); ++i) {
        TObjectItemRec& other = (*scope.list)[i];
        if (!scope.belongs(other))
            continue;
        if (scope.diagram)
            other.SetFixed(item.Fixed());
        if (static_cast<int>(i) == index || !other.Selected())
            continue;
        other.SetLineWidth(item.LineWidth());
        other.SetI16(3, item.I16(3));
        other.SetLineColor(item.LineColor());
        other.SetArrowKind(item.ArrowKind());
        other.SetFixed(item.Fixed());
        other.SetRounding(item.Rounding());
    }
    if (!scope.diagram)
        PlotWindow().UnselectAll();
    PlotWindow().View().Invalidate();
    DocumentSaved = false;
}

BoxFields OpenBoxDialog(const ObjectItemScope& scope, int index)
{
    BoxFields f;
    if (!scope.list || index < 0 || index >= static_cast<int>(scope.list->size()))
        return f;
    TObjectItemRec& o = (*scope.list)[static_cast<std::size_t>(index)];
    TSmallRect p = o.Points();
    if (p.right < p.left)
        std::swap(p.left, p.right);
    if (p.bottom < p.top)
        std::swap(p.top, p.bottom);
    o.SetPoints(p);
    f.locationEnabled = SelectedObjectCount(scope) < 2;
    f.left = std::to_string(p.left);
    f.top = std::to_string(p.top);
    f.width = std::to_string(p.right - p.left);
    f.height = std::to_string(p.bottom - p.top);
    f.moveable = !o.Fixed();
    f.lineColor = RGBFromStoredColor(o.LineColor());
    o.SetLineWidth(static_cast<std::int16_t>(std::clamp<int>(o.LineWidth(), 1, 3)));
    f.lineType = o.LineWidth() - 1;
    f.fillColor = RGBFromStoredColor(o.FillColor());
    f.fillStyle = std::clamp<int>(o.FillStyle(), 0, 7);
    f.ellipse = o.ObjectKind() == okEllipse;
    f.picture = o.ObjectKind() == okPicture;
    f.rounding = f.ellipse ? 0 : o.Rounding();
    return f;
}

BoxField ApplyBoxDialog(const ObjectItemScope& scope, int index, const BoxFields& f)
{
    if (!scope.list || index < 0 || index >= static_cast<int>(scope.list->size()))
        return BoxField::None;
    TSmallRect points{};
    if (f.locationEnabled) {
        const std::string* texts[4] = {&f.left, &f.top, &f.width, &f.height};
        const BoxField fields[4] = {BoxField::Left, BoxField::Top, BoxField::Width, BoxField::Height};
        std::int32_t v[4] = {};
        for (int k = 0; k < 4; ++k) {
            bool ok = false;
            v[k] = TextToInteger(*texts[k], ok);
            if (!ok) {
                SoundBeep();
                return fields[k];
            }
        }
        points = {I16(v[0]), I16(v[1]), I16(static_cast<long long>(v[0]) + v[2]), I16(static_cast<long long>(v[1]) + v[3])};
    }
    TObjectItemRec& o = (*scope.list)[static_cast<std::size_t>(index)];
    const bool ellipse = o.ObjectKind() == okEllipse;
    o.SetArrowKind(0);
    o.SetI16(3, 0);
    o.SetLineColor(StoredColorFromRGB(f.lineColor));
    o.SetLineWidth(static_cast<std::int16_t>(f.lineType + 1));
    o.SetFixed(!f.moveable);
    o.SetFillColor(StoredColorFromRGB(f.fillColor));
    o.SetFillStyle(static_cast<std::int16_t>(f.fillStyle));
    o.SetRounding(static_cast<std::int16_t>(o.ObjectKind() == okRectangle ? f.rounding : 0));
    if (f.locationEnabled) {
        o.SetPoints(points);
        RebuildObjectHandles(o);
    }
    const TObjectItemRec item = o;
    if (SelectedObjectCount(scope) > 1)
        for (std::size_t i = 0; i < scope.list->size(); ++i) {
            TObjectItemRec& other = (*scope.list)[i];
            if (static_cast<int>(i) == index || !other.Selected() || !scope.belongs(other))
                continue;
            other.SetLineWidth(item.LineWidth());
            other.SetLineColor(item.LineColor());
            other.SetI16(3, item.I16(3));
            other.SetFillColor(item.FillColor());
            other.SetFillStyle(item.FillStyle());
            other.SetRounding(static_cast<std::int16_t>(ellipse ? 0 : item.Rounding()));
            other.SetArrowKind(0);
            other.SetFixed(item.Fixed());
        }
    if (!scope.diagram)
        PlotWindow().UnselectAll();
    else
        for (TObjectItemRec& other : *scope.list)
            if (scope.belongs(other))
                other.SetSelected(false);
    PlotWindow().View().Invalidate();
    DocumentSaved = false;
    return BoxField::None;
}

void DeleteSelectedLines(const ObjectItemScope& scope)
{
    if (!scope.list)
        return;
    std::erase_if(*scope.list, [&](const TObjectItemRec& o) {
        return scope.belongs(o) && o.Selected() && o.ObjectKind() == okLine;
    });
    PlotWindow().View().Invalidate();
    DocumentSaved = false;
}

void DeleteSelectedBoxes(const ObjectItemScope& scope)
{
    if (!scope.list)
        return;
    std::erase_if(*scope.list, [&](const TObjectItemRec& o) {
        const int k = o.ObjectKind();
        return scope.belongs(o) && o.Selected() &&
               (k == okRectangle || k == okEllipse || (scope.diagram && k == okPicture));
    });
    PlotWindow().View().Invalidate();
    DocumentSaved = false;
}

} // namespace kav
