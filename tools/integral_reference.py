#!/usr/bin/env python3
"""Equation-based integrals stepped with the automatic step, apart from the
program: the trapezoid rule with its step control by step doubling, each
point solved exactly (the program's Newton iteration stops within its
tolerances, so its values agree to about 1e-9). The expected values of the
integral tests and fixtures that depend on the step control come from here.

The step control, with the settings of Tolerances, Integration (check
interval 5, step fractions 0.0005 to 0.02, thresholds 1e-3 and 1e-5 unless
given):
- The fraction of the range starts at half the largest fraction.
- A lone integral counts the point at the lower limit as a step towards its
  first check; at a check the step just taken is redone in two halves; the
  relative difference of the halves from the full step grows the step
  fivefold (below the increase threshold, up to the largest fraction),
  doubles it (up to the reduce threshold), or else redoes the second half in
  two halves, unless the step is already below the smallest fraction, when
  it is accepted at the smallest fraction. Half increments of at most 1e-12
  double the step.
- Two or more integrals over one variable are one system: solved together,
  taken back together, judged by their largest error; the first step is
  checked, and a failed check takes both halves back and redoes the first.
- The integration stops at the upper limit within a hundredth of a step; a
  step is never taken beyond it.

Run by hand (python3 only, no packages):
  tools/integral_reference.py values    the values the tests and fixtures take
"""

import math
import sys


class Settings:
    def __init__(self, interval=5, smallest=0.0005, largest=0.02, reduce=1e-3, increase=1e-5):
        self.interval, self.smallest, self.largest = interval, smallest, largest
        self.reduce, self.increase = reduce, increase


class Integral:
    def __init__(self):
        self.reset()

    def reset(self):
        # Sum, integrands (previous and current), step, abscissa of the last
        # point, increments of the check and of the last step.
        self.sum = self.prev = self.cur = self.step = self.last = 0.0
        self.full = self.half = self.last_inc = self.before_last = 0.0
        self.steps, self.phase, self.since = 0, 0, 100

    def value(self, t):
        """The integral at the point t with the current integrand."""
        if self.steps == 0:
            self.step, self.last = 0.0, 0.0
            return self.sum
        self.step = t - self.last
        return self.sum + (self.prev + self.cur) * self.step / 2


class Slot:
    """One integration variable: its integrals, each with an offset (the
    value of the variable it gives is offset + integral) and an integrand
    g(t, values) of the point and of every such value."""

    def __init__(self, lo, hi, integrands, offsets, settings, fraction=None):
        self.lo, self.hi = float(lo), float(hi)
        self.g, self.offsets = integrands, offsets
        self.s = settings
        self.fraction = settings.largest / 2 if fraction is None else fraction
        self.integrals = [Integral() for _ in integrands]
        self.redo = False
        self.redo_from = 0.0

    def solve_point(self, t):
        """The integrands at t, with each value depending on them (the
        implicit trapezoid), solved by fixed point then Newton steps."""
        n = len(self.integrals)

        def values(cur):
            out = []
            for k, I in enumerate(self.integrals):
                I.cur = cur[k]
                out.append(self.offsets[k] + I.value(t))
            return out

        def residual(cur):
            v = values(cur)
            return [self.g[k](t, v) - cur[k] for k in range(n)]

        cur = [I.cur if I.steps else self.g[k](t, [o + I.sum for o, I in zip(self.offsets, self.integrals)])
               for k, I in enumerate(self.integrals)]
        for _ in range(200):
            r = residual(cur)
            if max(abs(x) for x in r) <= 1e-17 * max(1.0, max(abs(c) for c in cur)):
                break
            # Newton with a difference Jacobian.
            jac = []
            for j in range(n):
                h = 1e-7 * max(1.0, abs(cur[j]))
                c2 = list(cur)
                c2[j] += h
                r2 = residual(c2)
                jac.append([(r2[i] - r[i]) / h for i in range(n)])
            a = [[jac[j][i] for j in range(n)] + [-r[i]] for i in range(n)]
            for i in range(n):
                p = max(range(i, n), key=lambda q: abs(a[q][i]))
                a[i], a[p] = a[p], a[i]
                for q in range(n):
                    if q != i and a[i][i] != 0:
                        f = a[q][i] / a[i][i]
                        a[q] = [x - f * y for x, y in zip(a[q], a[i])]
            d = [a[i][n] / a[i][i] for i in range(n)]
            cur = [c + x for c, x in zip(cur, d)]
        return values(cur)

    def accumulate(self, t):
        s = self.s
        system = len(self.integrals) > 1
        for I in self.integrals:
            I.steps += 1
            I.last = t
            inc = (I.prev + I.cur) * I.step / 2
            I.sum += inc
            I.last_inc = inc
            I.before_last = I.prev
        C = self.integrals[-1]  # the last registered integral controls the step
        self.redo = False
        for I in self.integrals[:-1]:
            I.prev = I.cur
        check = False
        if C.phase != 0:
            check = True
        elif C.step > 0 or not system:
            C.since += 1
            check = C.since >= s.interval
            if check:
                C.since = 0
        if C.step > 0 and check:
            C.phase += 1
            if C.phase == 1:
                self.fraction /= 2
                for I in self.integrals:
                    I.full = I.last_inc
                    I.check_sum = I.sum - I.last_inc
                    I.check_at = I.last - I.step
                    I.check_integrand = I.before_last
                self.take_back()
            elif C.phase == 2:
                for I in self.integrals:
                    I.half = I.first_half = I.last_inc
            else:
                C.phase = 0
                flat, largest = True, 0.0
                for I in self.integrals:
                    I.half += I.last_inc
                    if abs(I.half) > 1e-12:
                        flat = False
                        largest = max(largest, abs((I.half - I.full) / I.half))
                if flat:
                    self.fraction *= 2
                elif largest < s.increase:
                    self.fraction = min(self.fraction * 5, s.largest)
                elif largest <= s.reduce:
                    self.fraction *= 2
                else:
                    C.since -= 1
                    if self.fraction < s.smallest:
                        self.fraction = s.smallest
                    else:
                        if system:
                            for I in self.integrals:
                                I.sum, I.last = I.check_sum, I.check_at
                                I.steps -= 2
                                I.prev = I.cur = I.check_integrand
                                I.full = I.first_half
                            self.redo, self.redo_from = True, C.last
                            C.phase = 1
                            self.fraction /= 2
                            return
                        for I in self.integrals:
                            I.full = I.last_inc
                        self.take_back()
                        C.phase = 1
                        self.fraction /= 2
                        return
        C.prev = C.cur

    def take_back(self):
        for I in self.integrals:
            I.sum -= I.last_inc
            I.last -= I.step
            I.steps -= 1
            I.prev = I.cur = I.before_last
        self.redo, self.redo_from = True, self.integrals[-1].last

    def run(self, each_point=None):
        """Steps from the lower to the upper limit; each_point(t) runs before
        each point is solved (a nested integration). The values at the last
        point solved."""
        for I in self.integrals:
            I.reset()
        t = self.lo
        self.solve_point(t)
        while True:
            if each_point:
                each_point(t)
            values = self.solve_point(t)
            self.accumulate(t)
            prev = t
            step = (self.hi - self.lo) * self.fraction
            if self.redo:
                if abs(t - self.hi) > 0.01 * abs(step):
                    t = self.redo_from + step
            else:
                t = prev + step
            if t > self.hi:
                t = self.hi
            if not (abs(prev - self.hi) >= 0.01 * abs(step)) or step == 0:
                return values


def lone(lo, hi, g, offset=0.0, settings=None):
    return Slot(lo, hi, [lambda t, v: g(t, v[0])], [offset], settings or Settings()).run()[0]


def values():
    rows = []
    rows.append(("q = integral(t^2, t, 0, 1)", lone(0, 1, lambda t, y: t * t)))
    rows.append(("y = integral(2*t+1, t, 0, 2)", lone(0, 2, lambda t, y: 2 * t + 1)))
    rows.append(("y = 1 + integral(-y, t, 0, 1)", lone(0, 1, lambda t, y: -y, 1.0)))
    rows.append(("y = 1 + integral(-2*t*y, t, 0, 1)", lone(0, 1, lambda t, y: -2 * t * y, 1.0)))
    rows.append(("h = 4 + integral(-0.5*sqrt(h), t, 0, 4)", lone(0, 4, lambda t, h: -0.5 * math.sqrt(h), 4.0)))
    # A Module called twice: its slot keeps the step fraction of the first call.
    decay = Slot(0, 1, [lambda t, v: -1 * v[0]], [1.0], Settings())
    rows.append(("Module, k = 1: y = 1 + integral(-k*y, t, 0, 1)", decay.run()[0]))
    decay.g = [lambda t, v: -2 * v[0]]
    rows.append(("Module, k = 2, after k = 1", decay.run()[0]))
    # v' = g - c v^2 over t, with A = integral(sin(s), s, 0, pi) stepped over
    # its whole range at every point of t (its slot's fraction carried on).
    inner = Slot(0, 3.14159265359, [lambda s, v: math.sin(s)], [0.0], Settings())
    last = {}
    outer = Slot(0, 5, [lambda t, v: 9.81 - 0.0025 * v[0] ** 2], [0.0], Settings())
    last["v"] = outer.run(each_point=lambda t: last.__setitem__("A", inner.run()[0]))[0]
    rows.append(("v = integral(9.81 - 0.0025*v^2, t, 0, 5)", last["v"]))
    rows.append(("A = integral(sin(s), s, 0, pi), nested in t", last["A"]))
    return rows


def main():
    if sys.argv[1:] != ["values"]:
        print(__doc__)
        return 2
    for what, value in values():
        print("%-50s %.12g" % (what, value))
    return 0


if __name__ == "__main__":
    sys.exit(main())
