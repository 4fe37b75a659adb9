#include "solver/blocking.h"

#include "evaluator/interpreter.h"
#include "runtime/error_state.h"
#include "runtime/handles.h"
#include "runtime/number_text.h"

#include <algorithm>
#include <new>

namespace kav {

namespace {

// Sizes a work array; false after reporting error 75 when memory is short.
template <typename T>
bool AllocateWork(std::vector<T>& v, std::size_t n, T fill = T{})
{
    try {
        v.assign(n, fill);
        return true;
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return false;
    }
}

TVariableRec* SourceVariable(std::int16_t source)
{
    return source > 0 ? CurrentModule->Variable(source) : nullptr;
}

void FreeRowList(TSparseElementRec*& head)
{
    ++SparseStructureChanges;
    while (head) {
        TSparseElementRec* next = head->nextInRow;
        delete head;
        head = next;
    }
}

void SwapSparseRows(TModuleRec& m, std::vector<std::int32_t>& p, std::int32_t a, std::int32_t b)
{
    if (a == b)
        return;
    std::swap(p[a], p[b]);
    std::swap(m.RowHeads[a], m.RowHeads[b]);
    for (TSparseElementRec* e = m.RowHeads[a]; e; e = e->nextInRow)
        e->row = a;
    for (TSparseElementRec* e = m.RowHeads[b]; e; e = e->nextInRow)
        e->row = b;
}

// The rows of the module: one per equation not solved singly, each with an
// element for every unknown it uses (the unknowns its routines reach through
// COMMON and the unknowns that supply guesses included).
void BuildIncidenceLists(TModuleRec& m, std::int32_t n)
{
    for (std::int32_t r = 1; r <= n; ++r) {
        m.RowHeads[r] = nullptr;
        m.ColumnHeads[r] = nullptr;
        m.VisitMarks[r] = 0;
    }
    const std::int32_t maxRows = static_cast<std::int32_t>(m.RowHeads.size()) - 1;
    // Every unknown's blocking mark is clear at the start of each equation;
    // after the first, only the marks the previous equation set need clearing.
    for (std::int16_t k : m.unknownsList)
        if (TVariableRec* v = m.Variable(k))
            v->blockingMark = 0;
    std::vector<TVariableRec*> marked;
    std::int32_t r = 0;
    for (HEquation e = m.equationList; e; e = e->next) {
        if (e->solvedSingly)
            continue;
        if (r + 1 > maxRows) {
            ErrorNumber = 26;
            return;
        }
        ++r;
        m.RowHeads[r] = nullptr;
        for (TVariableRec* v : marked)
            v->blockingMark = 0;
        marked.clear();
        auto addIncidence = [&](std::int32_t k) {
            TVariableRec* v = m.Variable(k);
            if (!v || v->blockingMark || v->listPosition <= 0)
                return;
            AddSparseElement(m, r, v->listPosition, k, e);
            v->blockingMark = 1;
            marked.push_back(v);
        };
        // Held in locals: the element stores would otherwise make the
        // compiler read the code's bounds again at every word.
        const std::int32_t* code = e->code.data();
        const std::size_t size = e->code.size();
        for (std::size_t i = 0; i < size; ++i) {
            const std::int32_t w = code[i];
            if (w == -21)  // ModuleArgumentsBegin: the rest is data of a Module call
                break;
            if ((w == -2 || w == -12) && i + 1 < size) {
                const std::int32_t k = code[++i];
                addIncidence(k);
                if (const TVariableRec* v = m.Variable(k); v && v->guessSource > 0)
                    addIncidence(v->guessSource);
            }
        }
        for (const TReferenceRec* ref = e->functionReferences; ref; ref = ref->next) {
            const std::int32_t slot = ref->kind;
            const TFunctionRec* routine = slot > 0 && slot <= kMaxFunctions ? FunctionTable[slot] : nullptr;
            if (!routine || !routine->hasCommon)
                continue;
            for (const TLocalVarRec* local = routine->locals; local; local = local->next)
                if (local->number < 0)
                    addIncidence(-local->number);
        }
    }
}

// The augmenting-path search of the matching, written without recursion but
// visiting in the same order: from position c, first any unmatched row of
// column c (first in list order), else the unvisited rows of column c in list
// order, depth first. On success the rows along the path are swapped so that
// every position on it holds an element on its diagonal.
bool FindAugmentingRow(TModuleRec& m, std::int32_t t, std::vector<std::uint8_t>& matched,
                       std::vector<std::int32_t>& p, std::vector<std::int32_t>& visited)
{
    struct Frame {
        std::int32_t c;
        TSparseElementRec* cursor;
    };
    std::vector<Frame> stack;
    auto enter = [&](std::int32_t c) -> std::int32_t {
        m.VisitMarks[c] = 1;
        visited.push_back(c);
        for (TSparseElementRec* e = m.ColumnHeads[c]; e; e = e->nextInColumn)
            if (!matched[e->row])
                return e->row;
        stack.push_back({c, m.ColumnHeads[c]});
        return 0;
    };
    std::int32_t q = enter(t);
    if (q != 0) {
        SwapSparseRows(m, p, q, t);
        return true;
    }
    while (!stack.empty()) {
        Frame& f = stack.back();
        while (f.cursor && m.VisitMarks[f.cursor->row])
            f.cursor = f.cursor->nextInColumn;
        if (!f.cursor) {
            stack.pop_back();
            continue;
        }
        const std::int32_t child = f.cursor->row;
        f.cursor = f.cursor->nextInColumn;
        q = enter(child);
        if (q != 0) {
            SwapSparseRows(m, p, q, t);
            SwapSparseRows(m, p, child, t);
            for (std::size_t k = stack.size(); k-- > 1;)
                SwapSparseRows(m, p, stack[k].c, t);
            return true;
        }
    }
    return false;
}

// Frees the elements of each block that lie in other blocks' columns: those
// unknowns are known by the time the block is solved. Only row lists are
// unlinked; the relink that follows rebuilds the column lists.
void TrimBlocksToSquare(TModuleRec& m)
{
    for (std::int32_t k = 1; k <= m.BlockCount; ++k) {
        m.BlockFirstRow = static_cast<std::int16_t>(m.BlockEnds[k - 1] + 1);
        m.BlockLastRow = m.BlockEnds[k];
        m.BlockSize = m.BlockLastRow - m.BlockFirstRow + 1;
        for (std::int32_t r = m.BlockFirstRow; r <= m.BlockLastRow; ++r) {
            TSparseElementRec** link = &m.RowHeads[r];
            while (*link) {
                TSparseElementRec* e = *link;
                if (e->column < m.BlockFirstRow || e->column > m.BlockLastRow) {
                    *link = e->nextInRow;
                    ++SparseStructureChanges;
                    delete e;
                } else {
                    link = &e->nextInRow;
                }
            }
        }
    }
}

} // namespace

void FindStronglyConnectedBlocks(TModuleRec& m, std::int32_t n, std::vector<std::int32_t>& order)
{
    // Tarjan's search as the blocking describes it labels each vertex with the
    // root of its group and, on an edge back to a vertex still on the
    // component stack, relabels the stack from the top down to that vertex's
    // group. The groups are always whole runs at the top of the stack, each
    // labelled with its lowest entry, so the runs' starts (a stack of their
    // own) say the same: an edge back merges every run above the target's,
    // and a vertex is a root when its run starts with it.
    enum : std::int8_t { kUnvisited = 0, kOnStack = 1, kPlaced = -1 };
    std::vector<std::int8_t> state;
    std::vector<std::int32_t> place;  // index on the component stack
    std::vector<TSparseElementRec*> cursor;
    std::vector<std::int32_t> component, path, runs;
    try {
        state.assign(static_cast<std::size_t>(n) + 1, kUnvisited);
        place.assign(static_cast<std::size_t>(n) + 1, 0);
        cursor.assign(static_cast<std::size_t>(n) + 1, nullptr);
        component.reserve(static_cast<std::size_t>(n));
        path.reserve(static_cast<std::size_t>(n));
        runs.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        ReportOutOfMemory();
        return;
    }
    for (std::int32_t v = 1; v <= n; ++v)
        cursor[static_cast<std::size_t>(v)] = m.RowHeads[v];
    std::int32_t placed = 0;
    std::int32_t nextStart = 1;
    m.BlockCount = 0;
    auto visit = [&](std::int32_t a) {
        state[static_cast<std::size_t>(a)] = kOnStack;
        place[static_cast<std::size_t>(a)] = static_cast<std::int32_t>(component.size());
        runs.push_back(static_cast<std::int32_t>(component.size()));
        component.push_back(a);
        path.push_back(a);
    };
    while (placed < n) {
        while (nextStart <= n && state[static_cast<std::size_t>(nextStart)] != kUnvisited)
            ++nextStart;
        if (nextStart > n)
            break;
        visit(nextStart);
        while (!path.empty()) {
            const std::int32_t a = path.back();
            if (TSparseElementRec* e = cursor[static_cast<std::size_t>(a)]) {
                cursor[static_cast<std::size_t>(a)] = e->nextInRow;
                const std::int32_t j = e->column;
                if (j == a || j < 1 || j > n)
                    continue;
                if (state[static_cast<std::size_t>(j)] == kUnvisited) {
                    visit(j);
                } else if (state[static_cast<std::size_t>(j)] == kOnStack) {
                    while (runs.back() > place[static_cast<std::size_t>(j)])
                        runs.pop_back();
                }
                continue;
            }
            if (runs.back() == place[static_cast<std::size_t>(a)]) {
                // A root: the block is a, then the entries above it from the top down.
                ++m.BlockCount;
                order[static_cast<std::size_t>(++placed)] = a;
                state[static_cast<std::size_t>(a)] = kPlaced;
                while (component.back() != a) {
                    const std::int32_t v = component.back();
                    component.pop_back();
                    order[static_cast<std::size_t>(++placed)] = v;
                    state[static_cast<std::size_t>(v)] = kPlaced;
                }
                component.pop_back();
                runs.pop_back();
                m.BlockEnds[m.BlockCount] = static_cast<std::int16_t>(placed);
            }
            path.pop_back();
        }
    }
}

TSparseElementRec* AddSparseElement(TModuleRec& m, std::int32_t row, std::int32_t column, std::int32_t variable,
                                    HEquation equation)
{
    ++SparseStructureChanges;
    auto* e = new TSparseElementRec;
    e->row = row;
    e->column = column;
    e->variable = variable;
    e->equation = equation;
    e->nextInRow = m.RowHeads[row];
    m.RowHeads[row] = e;
    e->nextInColumn = m.ColumnHeads[column];
    m.ColumnHeads[column] = e;
    return e;
}

std::string ModuleVariableName(const std::string& name)
{
    if (name.empty() || name[0] != '@')
        return name;
    const std::size_t slash = name.find('\\');
    if (slash == std::string::npos)
        return name;
    std::int32_t number = 0;
    for (std::size_t i = 1; i < slash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return name;
        number = number * 10 + (name[i] - '0');
        if (number > 100000)
            return name;
    }
    if (slash == 1 || number < 0 || number >= static_cast<std::int32_t>(ModuleList.size()) || !ModuleList[number])
        return name;
    const std::string rest = name.substr(slash + 1);
    const std::size_t dot = rest.find('.');
    const std::string local = dot == std::string::npos ? rest : rest.substr(dot + 1);
    return local + " in module " + ModuleList[number]->name;
}

void CheckVariableGuessInLimits(std::int32_t v)
{
    TModuleRec* m = CurrentModule;
    TVariableRec* var = m ? m->Variable(v) : nullptr;
    if (!var || var->stringVariable)
        return;
    if (const TVariableRec* s = SourceVariable(var->lowerSource))
        var->lowerLimit = s->value;
    if (const TVariableRec* s = SourceVariable(var->upperSource))
        var->upperLimit = s->value;
    if (const TVariableRec* s = SourceVariable(var->guessSource))
        var->guess = s->value;
    var->value = var->guess;
    if (var->guess < var->lowerLimit || var->guess > var->upperLimit) {
        // Each value in the variable's own units, as the user gave them.
        const NumberFormat format = var->Format();
        const std::string units = var->units.empty() ? std::string() : " [" + var->units + "]";
        SetError(52, ModuleVariableName(var->name), FormatValueText(format, var->guess) + units,
                 FormatValueText(format, var->lowerLimit) + units, FormatValueText(format, var->upperLimit) + units);
        PendingHelpContext = 35;
        m->lastEquation = nullptr;
    }
}

void CheckGuessesInLimits()
{
    TModuleRec* saved = CurrentModule;
    for (TModuleRec* m : ModuleList) {
        if (!m)
            continue;
        CurrentModule = m;
        // The records of a large set are not in cache, and each check reads
        // four lines of its record: they are asked for a few unknowns ahead.
        constexpr std::size_t kAhead = 6;
        const std::vector<std::int16_t>& list = m->unknownsList;
        for (std::size_t k = 0; k < list.size() && ErrorNumber <= 0; ++k) {
            if (k + kAhead < list.size())
                if (const TVariableRec* ahead = m->Variable(list[k + kAhead]))
                    for (std::size_t line = 0; line < sizeof(TVariableRec); line += 64)
                        __builtin_prefetch(reinterpret_cast<const char*>(ahead) + line);
            CheckVariableGuessInLimits(list[k]);
        }
        if (ErrorNumber > 0)
            break;
    }
    CurrentModule = saved;
}

void FreeSparseLists()
{
    // Every row is walked, not only the current unknown count, so that rows
    // left from a larger set are not lost. When the elements counted are all
    // the arena holds, it takes them back at once; otherwise one by one.
    std::size_t count = 0;
    for (TModuleRec* m : ModuleList)
        if (m && m->HasSparseStructure())
            for (std::size_t r = 1; r < m->RowHeads.size(); ++r)
                for (const TSparseElementRec* e = m->RowHeads[r]; e; e = e->nextInRow)
                    ++count;
    ++SparseStructureChanges;
    const bool together = GiveAllElementRecords(count);
    for (TModuleRec* m : ModuleList) {
        if (!m || !m->HasSparseStructure())
            continue;
        if (together)
            std::fill(m->RowHeads.begin(), m->RowHeads.end(), nullptr);
        else
            for (std::size_t r = 1; r < m->RowHeads.size(); ++r)
                FreeRowList(m->RowHeads[r]);
        std::fill(m->ColumnHeads.begin(), m->ColumnHeads.end(), nullptr);
    }
    CurrentModule = MainModule;
}

void PermuteSparseRows(const std::vector<std::int32_t>& p)
{
    ++SparseStructureChanges;
    TModuleRec& m = *CurrentModule;
    const std::int32_t first = m.BlockFirstRow, last = m.BlockLastRow;
    std::vector<TSparseElementRec*> moved(static_cast<std::size_t>(last - first + 1));
    for (std::int32_t i = first; i <= last; ++i)
        moved[i - first] = m.RowHeads[p[i]];
    for (std::int32_t i = first; i <= last; ++i) {
        m.RowHeads[i] = moved[i - first];
        for (TSparseElementRec* e = m.RowHeads[i]; e; e = e->nextInRow)
            e->row = i;
    }
}

void PermuteSparseColumns(const std::vector<std::int32_t>& p)
{
    ++SparseStructureChanges;
    TModuleRec& m = *CurrentModule;
    const std::int32_t first = m.BlockFirstRow, last = m.BlockLastRow;
    std::vector<TSparseElementRec*> moved(static_cast<std::size_t>(last - first + 1));
    for (std::int32_t i = first; i <= last; ++i)
        moved[i - first] = m.ColumnHeads[p[i]];
    for (std::int32_t i = first; i <= last; ++i) {
        m.ColumnHeads[i] = moved[i - first];
        for (TSparseElementRec* e = m.ColumnHeads[i]; e; e = e->nextInColumn)
            e->column = i;
    }
}

void PermuteSparseStructure(const std::vector<std::int32_t>& p)
{
    PermuteSparseRows(p);
    PermuteSparseColumns(p);
}

void RelinkSparseLists()
{
    TModuleRec& m = *CurrentModule;
    const std::int32_t first = m.BlockFirstRow, last = m.BlockLastRow;
    // Each column list of the range in ascending row order: rows walked from
    // the last, each element put at the head of its column's list. Elements
    // whose column lies outside the range (a set with more unknowns than
    // equations keeps them) stay in their rows and in their own columns' lists.
    for (std::int32_t c = first; c <= last; ++c)
        m.ColumnHeads[c] = nullptr;
    std::vector<std::int32_t> outside;  // rows that hold such elements
    for (std::int32_t r = last; r >= first; --r) {
        bool any = false;
        for (TSparseElementRec* e = m.RowHeads[r]; e; e = e->nextInRow) {
            if (e->column >= first && e->column <= last) {
                e->nextInColumn = m.ColumnHeads[e->column];
                m.ColumnHeads[e->column] = e;
            } else {
                any = true;
            }
        }
        if (any)
            outside.push_back(r);
    }
    // Each row list in ascending column order: the elements outside the range
    // set aside, then the columns walked from the last.
    std::vector<std::vector<TSparseElementRec*>> kept(outside.size());
    for (std::size_t k = 0; k < outside.size(); ++k)
        for (TSparseElementRec* e = m.RowHeads[outside[k]]; e; e = e->nextInRow)
            if (e->column < first || e->column > last)
                kept[k].push_back(e);
    for (std::int32_t r = first; r <= last; ++r)
        m.RowHeads[r] = nullptr;
    for (std::int32_t c = last; c >= first; --c)
        for (TSparseElementRec* e = m.ColumnHeads[c]; e; e = e->nextInColumn) {
            e->nextInRow = m.RowHeads[e->row];
            m.RowHeads[e->row] = e;
        }
    for (std::size_t k = 0; k < outside.size(); ++k) {
        std::vector<TSparseElementRec*>& row = kept[k];
        for (TSparseElementRec* e = m.RowHeads[outside[k]]; e; e = e->nextInRow)
            row.push_back(e);
        std::sort(row.begin(), row.end(),
                  [](const TSparseElementRec* a, const TSparseElementRec* b) { return a->column < b->column; });
        TSparseElementRec* next = nullptr;
        for (std::size_t i = row.size(); i-- > 0;) {
            row[i]->nextInRow = next;
            next = row[i];
        }
        m.RowHeads[outside[k]] = next;
    }
}

void BlockEquationSet()
{
    TModuleRec& m = *CurrentModule;
    const std::int32_t n = UnknownCount(m);
    m.BlockSize = n;
    std::vector<std::int32_t> p, order;
    std::vector<std::uint8_t> matched;
    // An over-specified set (the Debug window blocks one) has more rows than
    // unknowns; the matching may move any of them, so the work arrays cover all.
    std::int32_t rows = 0;
    for (HEquation e = m.equationList; e; e = e->next)
        rows += e->solvedSingly ? 0 : 1;
    const std::size_t size = static_cast<std::size_t>(std::max(n, rows)) + 1;
    if (!AllocateWork(p, size) || !AllocateWork(order, size) || !AllocateWork(matched, size))
        return;
    m.BlockFirstRow = 1;
    m.BlockLastRow = static_cast<std::int16_t>(n);

    BuildIncidenceLists(m, n);
    if (ErrorNumber > 0)
        return;

    // Maximum matching: afterwards row position t holds a row with an element
    // in column t for every matched t.
    std::vector<std::int32_t> visited;
    for (std::size_t i = 1; i < size; ++i) {
        p[i] = static_cast<std::int32_t>(i);
        matched[i] = 0;
    }
    for (std::int32_t t = 1; t <= n; ++t) {
        if (FindAugmentingRow(m, t, matched, p, visited))
            matched[t] = 1;
        for (std::int32_t c : visited)
            m.VisitMarks[c] = 0;
        visited.clear();
    }

    FindStronglyConnectedBlocks(m, n, order);
    if (ErrorNumber > 0)
        return;

    // Block numbers: an equation's is its block; a variable's the first block it occurs in.
    m.BlockEnds[0] = 0;
    for (std::int32_t v = 1; v <= m.variableCount; ++v)
        if (TVariableRec* var = m.Variable(v))
            var->blockNumber = 0;
    for (std::int32_t k = 1; k <= m.BlockCount; ++k)
        for (std::int32_t i = m.BlockEnds[k - 1] + 1; i <= m.BlockEnds[k]; ++i)
            for (TSparseElementRec* e = m.RowHeads[order[i]]; e; e = e->nextInRow) {
                if (e->equation)
                    e->equation->blockNumber = k;
                if (TVariableRec* var = m.Variable(e->variable); var && var->blockNumber <= 0)
                    var->blockNumber = static_cast<std::int16_t>(k);
            }

    PermuteSparseStructure(order);

    if (m.equationCount == n) {
        TrimBlocksToSquare(m);
        m.BlockSize = n;
    }
    m.BlockFirstRow = 1;
    m.BlockLastRow = static_cast<std::int16_t>(n);
    RelinkSparseLists();

    // The iteration evaluates every equation of the blocks: their decoded
    // forms are made here, in one pass, so that the first evaluation neither
    // allocates nor touches new memory.
    if (m.complexMode == 0)
        for (HEquation e = m.equationList; e; e = e->next)
            if (e->blockNumber > 0)
                PrepareDecodedForm(*e);
}

void BlockAllEquationSets()
{
    if (UnknownCount(*CurrentModule) > kMaxVariables) {
        ErrorNumber = 26;
        ShowMessageBox(LoadMessageText(26), 0, true);
        return;
    }
    FreeSparseLists();
    for (TModuleRec* m : ModuleList) {
        if (ErrorNumber > 0)
            break;
        if (!m)
            continue;
        CurrentModule = m;
        if (m->HasSparseStructure())
            BlockEquationSet();
    }
    CurrentModule = MainModule;
}

} // namespace kav
