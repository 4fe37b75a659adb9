#include "compiler/variable_rename.h"

#include "compiler/check_solve.h"
#include "compiler/compiled_code.h"
#include "compiler/equation_records.h"
#include "compiler/text_scanning.h"
#include "compiler/variable_table.h"
#include "diagram/diagram_services.h"
#include "platform/services.h"
#include "runtime/error_state.h"
#include "runtime/text_encoding.h"
#include "runtime/text_search.h"

#include <algorithm>

namespace kav {

namespace {

bool IsNameCharacter(char c) { return !IsWordDelimiter(c); }

bool InComment(std::int32_t at, std::int32_t offset)
{
    for (const TCommentRec* c = CommentList; c; c = c->next)
        if (at >= c->start + offset && at < c->end + offset)
            return true;
    return false;
}

// Finds text case-insensitively from `from`; -1 when absent.
int FindText(const std::string& buffer, int from, const std::string& text, bool wholeWord)
{
    for (int at = from; at >= 0 && at < static_cast<int>(buffer.size());) {
        const int found = FindInEditorText(buffer, at, text, false, wholeWord);
        if (found < 0 || wholeWord || found == 0 || !IsNameCharacter(buffer[static_cast<std::size_t>(found - 1)]))
            return found;
        at = found + 1;
    }
    return -1;
}

void RemoveFromIndex(TModuleRec& m, const std::string& upperName, std::int32_t n)
{
    RemoveVariableFromIndex(m, upperName, n);
}

void AddToIndex(TModuleRec& m, TVariableRec& v, std::int32_t n, const std::string& formerUpperName)
{
    AddVariableToIndex(m, v, n, formerUpperName);
}

void Refuse(int number, const std::string& first, const std::string& second = {})
{
    SetMessageParam(1, first);
    SetMessageParam(2, second);
    ErrorNumber = number;
    ShowMessageBox(LoadMessageText(number), 0, true);
    ErrorNumber = 0;
}

void RenameInDropDownLists(const std::string& oldText, const std::string& newText)
{
    for (TDiagramTextRec& item : DiagramTextItems) {
        if (item.Kind() != dtInput || !item.HasDropDown())
            continue;
        for (std::string& entry : item.dropDownItems) {
            const auto marker = entry.find("//");
            if (marker == std::string::npos)
                continue;
            const int at = FindInEditorText(entry, static_cast<int>(marker + 2), oldText, false, false);
            if (at >= 0)
                entry.replace(static_cast<std::size_t>(at), oldText.size(), newText);
        }
    }
}

// Replaces the names in the Equations window's text.
void RenameInEquations(const TModuleRec& m, const std::string& oldText, const std::string& newText, bool wholeWord)
{
    platform::EquationEditor& editor = *platform::Current().editor;
    std::string text = editor.Text();
    const int start = editor.SelStart();
    if (ReplaceNameInText(text, ModuleTextRanges(m, static_cast<std::int32_t>(text.size())), oldText, newText,
                          wholeWord) == 0)
        return;
    editor.SetText(text);
    editor.SetSelection(std::min(start, static_cast<int>(text.size())), 0);
    ProblemCompiled = false;
}

} // namespace

void ReindexVariable(TModuleRec& m, std::int32_t n, const std::string& oldUpper)
{
    TVariableRec* v = m.Variable(n);
    if (!v || UpperCase(v->name) == oldUpper)
        return;
    RemoveFromIndex(m, oldUpper, n);
    AddToIndex(m, *v, n, oldUpper);
}

std::vector<bool> ArrayRepresentatives(const TModuleRec& m)
{
    std::vector<bool> first;
    std::vector<std::string> seen;
    for (std::int16_t n : m.firstUseList) {
        const TVariableRec* v = m.Variable(n);
        bool representative = false;
        if (v && !v->name.empty() && v->name.back() == ']' && v->name[0] != '@') {
            const std::string array = UpperCase(v->name.substr(0, v->name.find('[')));
            if (std::find(seen.begin(), seen.end(), array) == seen.end()) {
                seen.push_back(array);
                representative = true;
            }
        }
        first.push_back(representative);
    }
    return first;
}

bool IsLegalVariableName(const std::string& name)
{
    if (name.empty())
        return false;
    const char first = UpperChar(name[0]);
    if (first < 'A' || first > 'Z')
        return false;
    bool inIndex = false;
    for (char c : name) {
        if (inIndex) {
            if (!(c >= '0' && c <= '9') && c != ArgumentSeparator && c != ']')
                return false;
            continue;
        }
        if (c == '[') {
            inIndex = true;
            continue;
        }
        if (c != ArgumentSeparator && (OperatorString.find(c) != std::string::npos || c == '{' || c == '}' || c == '"'))
            return false;
    }
    return !inIndex || name.back() == ']';
}

std::vector<std::pair<std::int32_t, std::int32_t>> ModuleTextRanges(const TModuleRec& module, std::int32_t length)
{
    if (&module != MainModule)
        return {{std::max<std::int32_t>(0, module.headerStart), std::min(module.endStart, length)}};
    // The main program: the text less the Modules' parts.
    std::vector<std::pair<std::int32_t, std::int32_t>> modules;
    for (const TModuleRec* m : ModuleList)
        if (m && m != MainModule && !m->fromLibrary && m->endStart > m->headerStart && m->endStart <= length)
            modules.push_back({m->headerStart, m->endStart});
    std::sort(modules.begin(), modules.end());
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    std::int32_t from = 0;
    for (const auto& [a, b] : modules) {
        if (a > from)
            ranges.push_back({from, a});
        from = std::max(from, b);
    }
    if (from < length)
        ranges.push_back({from, length});
    return ranges;
}

int ReplaceNameInText(std::string& text, const std::vector<std::pair<std::int32_t, std::int32_t>>& ranges,
                      const std::string& oldText, const std::string& newText, bool wholeWord)
{
    if (oldText.empty())
        return 0;
    int replaced = 0;
    std::int32_t offset = 0;  // how far the replacements so far moved the positions after them
    const int step = newText.size() > 1 ? static_cast<int>(newText.size()) - 1 : static_cast<int>(newText.size());
    for (const auto& [from, to] : ranges) {
        int at = FindText(text, from + offset, oldText, wholeWord);
        while (at >= 0 && at + static_cast<int>(oldText.size()) <= to + offset) {
            const char before = at > 0 ? text[static_cast<std::size_t>(at - 1)] : ' ';
            const std::size_t afterAt = static_cast<std::size_t>(at) + oldText.size();
            const char after = afterAt < text.size() ? text[afterAt] : ' ';
            int next = at + 1;
            if (!InComment(at, offset) && before != '_' && after != '_') {
                text.replace(static_cast<std::size_t>(at), oldText.size(), newText);
                offset += static_cast<std::int32_t>(newText.size()) - static_cast<std::int32_t>(oldText.size());
                ++replaced;
                next = at + std::max(step, 1);
            }
            at = FindText(text, next, oldText, wholeWord);
        }
    }
    return replaced;
}

bool RenameModuleVariables(const ModuleRenameRequest& request,
                           std::vector<std::pair<std::string, std::string>>& renamedArrays, bool& anyRenamed)
{
    TModuleRec& m = *request.module;
    const std::vector<TVariableRec>& copies = *request.copies;
    int modules = 0;
    for (const TModuleRec* x : ModuleList)
        modules += x != nullptr;
    const std::string modulePhrase =
        modules <= 1 ? std::string() : &m == MainModule ? std::string(" in the main program") : " in Module " + m.name;
    bool all = false;
    bool marked = false;
    for (std::size_t k = 0; k < m.firstUseList.size() && k < copies.size(); ++k) {
        const std::int32_t n = m.firstUseList[k];
        TVariableRec* v = m.Variable(n);
        const TVariableRec& copy = copies[k];
        if (!v || v->name == copy.name)
            continue;
        const std::string typed = v->name;
        const bool arrayRow = !request.showArrayVariables && !typed.empty() && typed.back() == ']';
        if (arrayRow && !(request.representative && k < request.representative->size() && (*request.representative)[k]))
            continue;

        std::string oldText = copy.name, newText = typed;
        if (arrayRow) {
            const auto bracket = copy.name.find('[');
            const std::string oldForm = copy.name.substr(0, bracket == std::string::npos ? copy.name.size() : bracket) + "[]";
            const std::string newForm = typed.find('[') == std::string::npos ? typed + "[]" : typed;
            if (oldForm == newForm) {
                v->name = copy.name;
                continue;
            }
            oldText = oldForm;
            newText = newForm;
            // An array of the new name would merge with this one.
            const std::string newPrefix = UpperCase(newForm.substr(0, newForm.find('[') + 1));
            for (std::int32_t j = 1; j <= m.variableCount; ++j) {
                const TVariableRec* other = m.Variable(j);
                if (other && other->upperName.rfind(newPrefix, 0) == 0 &&
                    newPrefix != UpperCase(oldForm.substr(0, oldForm.size() - 1))) {
                    Refuse(473, oldForm, newForm);
                    return false;
                }
            }
        } else {
            const std::string key = UpperCase(typed);
            for (std::int32_t j = 1; j <= m.variableCount; ++j) {
                const TVariableRec* other = m.Variable(j);
                if (other && (j == n ? UpperCase(copy.name) : other->upperName) == key) {
                    Refuse(473, copy.name, typed);
                    return false;
                }
            }
        }
        if (!IsLegalVariableName(arrayRow ? newText : typed)) {
            Refuse(472, typed);
            return false;
        }

        if (!all) {
            const std::string question = std::string("Change every occurrence of ") + (arrayRow ? "array " : "variable ") +
                                         oldText + modulePhrase + " to " + newText + "?";
            const platform::MsgButton answer = ShowMessageBox(question, 7, false);
            if (answer == platform::MsgButton::All) {
                all = true;
            } else if (answer != platform::MsgButton::Yes) {
                v->name = copy.name;
                continue;
            }
        }
        if (!marked)
            // Compiled code names variables by number: an unchanged line must
            // not bring a renamed variable back under its old name.
            for (HEquation e = m.equationList; e; e = e->next)
                MarkEquationForRecompile(e);
        marked = true;
        anyRenamed = true;
        if (!arrayRow) {
            RemoveFromIndex(m, UpperCase(copy.name), n);
            AddToIndex(m, *v, n, UpperCase(copy.name));
            RenameInDropDownLists(copy.name, typed);
            RenameInEquations(m, copy.name, typed, true);
            continue;
        }
        // The array name with its "[": every element takes the new one.
        const std::string oldArray = oldText.substr(0, oldText.size() - 1);
        const std::string newArray = newText.substr(0, newText.size() - 1);
        const std::string oldUpper = UpperCase(oldArray);
        for (std::size_t j = 0; j < m.firstUseList.size(); ++j) {
            const std::int32_t e = m.firstUseList[j];
            TVariableRec* element = m.Variable(e);
            const std::string& before = j == k ? copy.name : element ? element->name : std::string();
            if (!element || before.empty() || before.back() != ']' || UpperCase(before).rfind(oldUpper, 0) != 0)
                continue;
            const std::string formerUpper = UpperCase(before);
            RemoveFromIndex(m, formerUpper, e);
            element->name = CutName(newArray + before.substr(before.find('[') + 1));
            AddToIndex(m, *element, e, formerUpper);
        }
        renamedArrays.push_back({oldArray, newArray});
        RenameInDropDownLists(oldArray, newArray);
        RenameInEquations(m, oldArray, newArray, false);
    }
    return true;
}

} // namespace kav
