// The floating-point fault flags that evaluations turn into errors (invalid
// operation, division by zero, overflow), read as fetestexcept reads them but
// without a call: the solver reads them around every evaluation.
#pragma once

#include <cfenv>

namespace kav {

constexpr int kFaultFlagMask = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// The fault flags raised (the x87 and SSE status words together).
inline int RaisedFaultFlags()
{
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned short status = 0;
    unsigned int control = 0;
    __asm__ __volatile__("fnstsw %0" : "=am"(status));
    __asm__ __volatile__("stmxcsr %0" : "=m"(control));
    return static_cast<int>((status | control) & kFaultFlagMask);
#else
    return std::fetestexcept(kFaultFlagMask);
#endif
}

// The fault flags of the x87 unit alone: arithmetic on long double raises
// only these.
inline int RaisedX87FaultFlags()
{
#if defined(__x86_64__) && defined(__GNUC__)
    unsigned short status = 0;
    __asm__ __volatile__("fnstsw %0" : "=am"(status));
    return static_cast<int>(status & kFaultFlagMask);
#else
    return std::fetestexcept(kFaultFlagMask);
#endif
}

} // namespace kav
