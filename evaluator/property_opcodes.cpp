#include "evaluator/property_opcodes.h"

#include "evaluator/interpreter.h"
#include "evaluator/math_runtime.h"
#include "properties/substance.h"
#include "properties/substance_factory.h"
#include "runtime/arithmetic.h"
#include "runtime/error_state.h"
#include "variables/property_units.h"

#include <algorithm>

namespace kav {

namespace {

// The node that serves the opcode at the frame's position. Each call's node
// is bound to its opcode's place in the code, so nested calls of one opcode
// keep their own substances. Nodes that no opcode has bound are found as
// the list order and the opcode say: the node at the cursor when its opcode
// matches, else the first node of the list with that opcode.
TPropertyCallNode* ChooseNode(EvaluationFrame& f, std::int32_t w)
{
    const std::int32_t position = static_cast<std::int32_t>(f.position);
    TPropertyCallNode* cursor = f.propertyCursor;
    if (cursor && cursor->CodePosition == position)
        return cursor;
    for (TPropertyCallNode* n = f.equation->propertyCalls; n; n = n->Next)
        if (n->CodePosition == position)
            return n;
    if (cursor && cursor->CodePosition < 0 && cursor->Opcode == w)
        return cursor;
    for (TPropertyCallNode* n = f.equation->propertyCalls; n; n = n->Next)
        if (n->CodePosition < 0 && n->Opcode == w)
            return n;
    return nullptr;
}

// Rebinds the node when the substance value passed differs from the one it
// was made for; a placeholder still unbound afterwards names no substance.
bool BindSubstance(EvaluationFrame& f, std::int64_t value, TSubstance*& s)
{
    if (value != s->NameIndex) {
        BindSubstanceByName(static_cast<std::int32_t>(value), f.equation->propertyCalls, s);
        if (ErrorNumber > 0)
            return false;
    }
    if (s->SubstanceNo == 0) {
        SetError(29, "DEFER");
        return false;
    }
    return true;
}

// Pops the substance value, binds the node, and moves the node's arguments
// into the block; the depth is left at the slot of the first argument.
bool GatherPropertyArguments(EvaluationFrame& f, TSubstance*& s, TPropertyArgs& block)
{
    UnitSettingsUsed = true;
    const std::int32_t n = s->ArgCount;
    if (!HasOperands(f, n + 1))
        return false;
    const std::int64_t v = RoundedOperand(f, 0);
    --f.depth;
    if (!BindSubstance(f, v, s))
        return false;
    for (std::int32_t k = n; k >= 1; --k)
        block[static_cast<std::size_t>(k - 1)] = f.values[static_cast<std::size_t>(f.depth - (n - k))];
    f.depth -= n;
    f.depth += 1;
    PropertyConversionOn = true;
    return true;
}

HandlerOutcome RunPropertyOpcode(EvaluationFrame& f, std::int32_t w)
{
    if (w == opPropertyUnused)
        return HandlerOutcome::Continue;
    TPropertyCallNode* found = ChooseNode(f, w);
    if (!found) {
        ErrorNumber = 328;
        if (f.depth >= 1)
            f.Top() = ErrorMarkerValue;
        return HandlerOutcome::Continue;
    }
    f.propertyCursor = found->Next;
    TSubstance* s = AsSubstance(found);

    if (w == opConstant) {
        if (!HasOperands(f, 2))
            return HandlerOutcome::Continue;
        const std::int64_t v = RoundedOperand(f, 0);
        const std::int64_t subCode = RoundedOperand(f, 1);
        // A constant function's node is rebound whenever a name comes with
        // it; binding to the substance it already serves would only make
        // the same object again.
        if (!BindSubstance(f, v > 0 ? v : s->NameIndex, s))
            return HandlerOutcome::Continue;
        --f.depth;
        const std::int32_t slot = PropertySlotOf(opConstant, static_cast<std::int32_t>(subCode));
        if (ErrorNumber <= 0 && slot > 0) {
            TPropertyArgs none{};
            f.Top() = CallPropertySlot(*s, slot, none);
        }
    } else {
        TPropertyArgs block{};
        if (!GatherPropertyArguments(f, s, block))
            return HandlerOutcome::Continue;
        if (w == opTransport) {
            if (f.depth < 2) {
                ErrorNumber = 9;
                return HandlerOutcome::Continue;
            }
            const std::int64_t subCode = RoundToInt64(f.values[static_cast<std::size_t>(f.depth - 1)]);
            --f.depth;
            const std::int32_t slot = PropertySlotOf(opTransport, static_cast<std::int32_t>(subCode));
            if (slot > 0)
                f.Top() = CallPropertySlot(*s, slot, block);
        } else if (w == opDensity) {
            // Through the door, which holds the volume above 0.
            const real volume = CallPropertySlot(*s, PropertySlotOf(opDensity, 0), block);
            if (ErrorNumber <= 0)
                f.Top() = 1 / volume;
        } else {
            f.Top() = CallPropertySlot(*s, PropertySlotOf(w, 0), block);
        }
        // Kept for the message: which of the equation's variables gave the
        // values refused (only on a refusal; the call itself costs nothing).
        if (ErrorNumber > 0) {
            LastPropertyRefusal.equation = f.equation;
            LastPropertyRefusal.position = static_cast<std::int64_t>(f.position);
            LastPropertyRefusal.count = std::min<std::int32_t>(s->ArgCount, static_cast<std::int32_t>(block.size()));
            LastPropertyRefusal.arguments = block;
        }
    }
    if (f.complex)
        f.FinishRealResultInComplex();
    return HandlerOutcome::Continue;
}

} // namespace

void InstallPropertyHandlers()
{
    for (std::int32_t w = opTemperature; w <= opDensity; ++w)
        OpcodeHandlers[static_cast<std::size_t>(w)] = RunPropertyOpcode;
}

} // namespace kav
