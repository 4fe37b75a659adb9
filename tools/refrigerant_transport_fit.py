#!/usr/bin/python3
"""Fits the viscosity and conductivity blocks of the classic refrigerant
records (entries 66-78 and 82-94) to reference tables of transport
properties, and writes them into the records data/refrigerants/<fluid>.tsv.

Usage:
    tools/refrigerant_transport_fit.py [TRANSPORT_TABLES_DIR [REPOSITORY]]

TRANSPORT_TABLES_DIR holds one table per fluid (T_K, liquid_viscosity_Pa_s,
vapour_viscosity_Pa_s, liquid_conductivity_W_mK, vapour_conductivity_W_mK;
"#" lines name each column's source): saturated-liquid values and dilute-gas
(low-pressure) values; by default ../shared/data/refrigerant_transport, the
folder shared/data/refrigerant_transport beside the repository's. Run by hand after tools/refrigerant_fit.py, which
writes the records anew with the transport blocks the family does not give
absent; the program and its tests use the written data only. Needs
python3-numpy and python3-scipy (Debian packages).

The family's forms, T in K:
    liquid viscosity      1e-6 (b0 + b1 T + b2 T^2 + b3 T^3) Pa s
    dilute-gas viscosity  form 1: 1e-12 sqrt(T) / (a0 + a1/T + a2/T^2) Pa s
                          form 2: 1e-12 (a0 + a1 T + a2 T^2 + a3 T^3) Pa s
    liquid conductivity   b0 + b1 T + b2 T^2 + b3 T^3 W/m-K
    dilute-gas conductivity as the viscosity, without the scale factors.
Each block is fitted so that its largest relative deviation from the table is
as small as the form allows (a minimax fit, solved as a linear programme);
the vapour blocks take the form that deviates less. The blocks' temperature
limits are the range the table's column covers, except the liquid viscosity:
a cubic in T cannot follow it from the triple point to the critical point,
so its lower limit is the lowest temperature of the table from which the
cubic holds the column within LIQUID_VISCOSITY_TOLERANCE.

With --fixture it prints the expected values of
tests/fixtures/refrigerants_classic_transport.txt instead (fixture_expectations).

Each record's header gets the sources, the limits, the largest deviation of
each block, and a machine-readable line "# transport deviation limits:" that
tests/refrigerants/transport_test.cpp reads; the tool also writes
tests/refrigerants/transport_states.tsv, the table values at three
temperatures of every block, and the saturated-vapour values of the VDI Heat
Atlas against which the dense-gas term of the family is checked.
"""

import math
import os
import sys

import numpy as np
from scipy.interpolate import PchipInterpolator
from scipy.optimize import linprog

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from refrigerant_fit import KPA_PER_PSIA, MartinHou, read_record  # noqa: E402
import shared_data  # noqa: E402

# Fluid numbers and molar masses of the family's object types (kg/kmol).
FLUIDS = {
    "R11": (1, 137.38), "R12": (2, 120.91), "R13": (3, 104.47), "R14": (4, 88.01),
    "R22": (5, 86.476), "R114": (6, 170.94), "R500": (7, 99.31), "Ammonia": (10, 17.031),
    "R123": (11, 152.93), "Propane": (15, 44.097),
}

BLOCKS = ("mu_l", "mu_v", "k_l", "k_v")
COLUMNS = {"mu_l": 1, "mu_v": 2, "k_l": 3, "k_v": 4}
NAMES = {"mu_l": "liquid viscosity", "mu_v": "vapour viscosity",
         "k_l": "liquid conductivity", "k_v": "vapour conductivity"}
# First entry of each block: form (vapour only), lower limit, upper limit, four coefficients.
VAPOUR_FORM = {"mu_v": 66, "k_v": 82}
FIRST = {"mu_v": 67, "mu_l": 73, "k_v": 83, "k_l": 89}
FIELDS = {
    66: "Visc.vapourForm", 67: "Visc.vapourTmin_K", 68: "Visc.vapourTmax_K", 69: "Visc.vapour_a0",
    70: "Visc.vapour_a1", 71: "Visc.vapour_a2", 72: "Visc.vapour_a3", 73: "Visc.liquidTmin_K",
    74: "Visc.liquidTmax_K", 75: "Visc.liquid_b0", 76: "Visc.liquid_b1", 77: "Visc.liquid_b2",
    78: "Visc.liquid_b3", 82: "Cond.vapourForm", 83: "Cond.vapourTmin_K", 84: "Cond.vapourTmax_K",
    85: "Cond.vapour_a0", 86: "Cond.vapour_a1", 87: "Cond.vapour_a2", 88: "Cond.vapour_a3",
    89: "Cond.liquidTmin_K", 90: "Cond.liquidTmax_K", 91: "Cond.liquid_b0", 92: "Cond.liquid_b1",
    93: "Cond.liquid_b2", 94: "Cond.liquid_b3",
}
# The scale of each block's result: the coefficients give the value times this.
SCALE = {"mu_l": 1e6, "mu_v": 1e12, "k_l": 1.0, "k_v": 1.0}

# The blocks the family's records leave out (R14's liquid viscosity, R500's
# vapour conductivity): written absent whatever the tables hold.
KEPT_ABSENT = {("R14", "mu_l"), ("R500", "k_v")}

LIQUID_VISCOSITY_TOLERANCE = 0.02

# R22's saturated-liquid viscosity, VDI Heat Atlas 2nd ed. (2010), saturation
# table of R22 (as listed in the transport tables' README.md): the PPDS row of
# the R22 table lies 5-24 % below the Heat Atlas's own table, so the block is
# fitted to these values instead. T in K, Pa s.
R22_LIQUID_VISCOSITY = [(200, 544e-6), (225, 379.4e-6), (250, 279.6e-6), (275, 211.7e-6),
                        (300, 161.0e-6), (325, 120.1e-6), (350, 83.1e-6)]

# Saturated-vapour viscosity (Pa s) and conductivity (W/m-K) of the VDI Heat
# Atlas 2nd ed. (2010) saturation tables, as carried in the repository
# CalebBell/chemicals, chemicals/Misc/VDI Saturation Compounds Data.json
# (keys 75-45-6, 7664-41-7, 74-98-6, 306-83-2; the critical-point rows left
# out). Against them the dilute-gas blocks plus the family's dense-gas term
# are checked at the saturated vapour. T in K.
SATURATED_VAPOUR = {
    "R22": [(200, 8.37e-6, 0.00554), (225, 9.4e-6, 0.00668), (232.34, 9.7e-6, 0.00705),
            (250, 10.41e-6, 0.00799), (275, 11.44e-6, 0.00953), (300, 12.61e-6, 0.01151),
            (325, 14.21e-6, 0.01452), (350, 17.33e-6, 0.02129)],
    "Ammonia": [(195.5, 6.84e-6, None), (239.75, 8.05e-6, 0.01753), (270, 8.96e-6, 0.02134),
                (290, 9.58e-6, 0.02478), (310, 10.22e-6, 0.02867), (330, 10.93e-6, 0.03319),
                (350, 11.79e-6, 0.03914), (370, 13.05e-6, 0.0482), (390, 15.53e-6, 0.06474),
                (400, 18.45e-6, 0.08152)],
    "Propane": [(200, 5.51e-6, 0.00897), (225, 6.15e-6, 0.01104), (231.04, 6.31e-6, 0.01157),
                (250, 6.8e-6, 0.01332), (275, 7.5e-6, 0.01595), (300, 8.34e-6, 0.01924),
                (325, 9.51e-6, 0.02389), (350, 11.63e-6, 0.03273)],
    "R123": [(166, 5.57e-6, 0.00499), (210, 7.39e-6, 0.00661), (255, 9.17e-6, 0.00842),
             (301, 10.89e-6, 0.0105), (325, 11.65e-6, 0.01174), (350, 12.58e-6, 0.01319),
             (375, 13.73e-6, 0.01489), (400, 15.33e-6, 0.01696), (425, 17.96e-6, 0.01971),
             (447, 23.28e-6, 0.02306)],
}
# The saturated vapour is held to the stated deviation up to this fraction of
# Tc; nearer the critical point the dense-gas term is reported, not held.
SATURATED_CHECK_TO = 0.9

SOURCES = {
    "R11": "VDI PPDS", "R12": "VDI PPDS", "R13": "VDI PPDS", "R14": "VDI PPDS", "R22": "VDI PPDS",
    "R114": "VDI PPDS", "R500": "R500 estimate", "Ammonia": "Perry's/DIPPR", "Propane": "Perry's/DIPPR",
    "R123": "VDI table",
}
SOURCE_TEXT = {
    "VDI PPDS": "the VDI Heat Atlas PPDS equations (2nd ed., 2010, chapter D3.1)",
    "Perry's/DIPPR": "Perry's Chemical Engineers' Handbook 8th ed., Tables 2-312 to 2-315 (DIPPR equations)",
    "R500 estimate": "a mixing-rule estimate from R12 (VDI PPDS) and R152a (Perry's/DIPPR) at 73.8/26.2 mass %",
    "VDI table": "the VDI Heat Atlas saturation table of R123 (the dilute-gas columns derived from its saturated vapour)",
}

BLOCK_MARK = "# Transport entries 66-94"
LIMITS_MARK = "# transport deviation limits: "


# ---------------------------------------------------------------------------
# Tables
# ---------------------------------------------------------------------------

def read_table(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or line.startswith("T_K") or not line.strip():
                continue
            cells = line.rstrip("\n").split("\t")
            cells += [""] * (5 - len(cells))
            rows.append([float(c) if c else None for c in cells])
    return rows


def column(rows, block):
    i = COLUMNS[block]
    pts = [(r[0], r[i]) for r in rows if r[i] is not None]
    return np.array([p[0] for p in pts]), np.array([p[1] for p in pts])


# ---------------------------------------------------------------------------
# Forms and fits
# ---------------------------------------------------------------------------

def evaluate(block, form, c, T):
    """The block's value as the program computes it (SI units)."""
    T = np.asarray(T, float)
    if block in ("mu_l", "k_l") or form == 2:
        v = c[0] + c[1] * T + c[2] * T * T + c[3] * T * T * T
    else:
        v = np.sqrt(T) / (c[0] + c[1] / T + c[2] / (T * T))
    return v / SCALE[block]


def minimax(basis, target):
    """Coefficients of sum c_k basis_k that minimise max |fit/target - 1|."""
    A = basis / target[:, None]
    n = basis.shape[1]
    ones = np.ones(len(target))
    A_ub = np.vstack([np.hstack([A, -ones[:, None]]), np.hstack([-A, -ones[:, None]])])
    b_ub = np.concatenate([ones, -ones])
    r = linprog(np.r_[np.zeros(n), 1.0], A_ub=A_ub, b_ub=b_ub,
                bounds=[(None, None)] * n + [(0, None)], method="highs")
    assert r.success, r.message
    return r.x[:n]


def rounded(c):
    return [float("%.10g" % x) for x in c]


def fit(block, form, T, y):
    """A block's coefficients (rounded as written) for the table (T, y)."""
    s = 100.0  # powers of T/100 keep the programme well scaled
    target = y * SCALE[block]
    if block in ("mu_l", "k_l") or form == 2:
        x = T / s
        c = minimax(np.vstack([x ** k for k in range(4)]).T, target) / s ** np.arange(4)
    else:
        u = s / T
        z = np.sqrt(T) / target
        c = minimax(np.vstack([u ** k for k in range(3)]).T, z) * s ** np.arange(3)
        c = np.r_[c, 0.0]
    return rounded(c)


def deviation(block, form, c, T, y):
    d = evaluate(block, form, c, T) / y - 1
    i = int(np.argmax(np.abs(d)))
    return d[i], T[i]


def check_positive(block, form, c, lo, hi):
    grid = np.arange(lo, hi + 0.25, 0.25)
    v = evaluate(block, form, c, grid)
    assert np.all(v > 0) and np.all(np.isfinite(v)), (block, lo, hi)
    if form == 1 and block in VAPOUR_FORM:
        assert np.all(c[0] + c[1] / grid + c[2] / grid ** 2 > 0)


def between_points(block, form, c, T, y):
    """Largest departure, between the temperatures of a sparse table, from a
    monotone interpolation of ln(value): how the fit behaves where the table
    says nothing."""
    spline = PchipInterpolator(T, np.log(y))
    grid = np.arange(T[0], T[-1] + 0.5, 0.5)
    d = evaluate(block, form, c, grid) / np.exp(spline(grid)) - 1
    return float(d[np.argmax(np.abs(d))])


class BlockFit:
    def __init__(self, fluid, block, T, y):
        self.fluid, self.block = fluid, block
        self.table_lo, self.table_hi = T[0], T[-1]
        if block == "mu_l":
            # The lowest table temperature from which the cubic holds the column.
            for lo in T:
                m = T >= lo
                c = fit(block, 2, T[m], y[m])
                if abs(deviation(block, 2, c, T[m], y[m])[0]) <= LIQUID_VISCOSITY_TOLERANCE:
                    T, y = T[m], y[m]
                    break
        self.T, self.y = T, y
        if block in VAPOUR_FORM:
            tries = [(f, fit(block, f, T, y)) for f in (1, 2)]
            self.form, self.c = min(tries, key=lambda t: abs(deviation(block, t[0], t[1], T, y)[0]))
        else:
            self.form, self.c = 2, fit(block, 2, T, y)
        self.lo, self.hi = float(T[0]), float(T[-1])
        self.dev, self.dev_at = deviation(block, self.form, self.c, T, y)
        check_positive(block, self.form, self.c, self.lo, self.hi)
        spacing = np.diff(T).max() if len(T) > 1 else 0
        self.between = between_points(block, self.form, self.c, T, y) if spacing > 5 else None

    def value(self, T):
        return float(evaluate(self.block, self.form, self.c, T))


# ---------------------------------------------------------------------------
# The family's dense-gas term (Stiel-Thodos), as the program adds it
# ---------------------------------------------------------------------------

def viscosity_term(rho_r):
    if rho_r <= 0.1:
        return 1.656 * rho_r ** 1.111
    if rho_r <= 0.9:
        return 0.0607 * (9.045 * rho_r + 0.63) ** 1.739
    if rho_r <= 2.2:
        return 10 ** (4 - 10 ** (0.6439 - 0.1005 * rho_r))
    return 10 ** (4 - 10 ** (0.6439 - 0.1005 * rho_r - 0.000475 * (rho_r ** 3 - 10.65) ** 2))


def conductivity_term(rho_r):
    if rho_r <= 0.5:
        return 5.8576e-5 * (math.exp(0.535 * rho_r) - 1)
    if rho_r <= 2:
        return 5.48104e-5 * (math.exp(0.67 * rho_r) - 1.069)
    return 1.2451584e-5 * (math.exp(1.155 * rho_r) + 2.016)


def dense_gas_terms(record, M, rho_r):
    """The family's dense-gas terms (Pa s, W/m-K) at the reduced density
    rho_r, with the record's critical constants."""
    TcK, Pc_atm = record[42] / 1.8, record[41] / 14.697
    xi = TcK ** (1 / 6) / (math.sqrt(M) * Pc_atm ** (2 / 3))
    Zc = record[41] * record[43] / (record[14] * record[42])
    G = Zc ** 5 * TcK ** (1 / 6) * math.sqrt(M) / Pc_atm ** (2 / 3)
    return viscosity_term(rho_r) / xi / 1e7, conductivity_term(rho_r) / G


def saturated_vapour(record, number, M, fits, T):
    """Viscosity and conductivity of the saturated vapour at T (K) as the
    program gives them: dilute-gas block plus the dense-gas term at the
    record's saturated-vapour volume."""
    mh = MartinHou(record, number)
    TR = 1.8 * T
    vg = mh.volume(TR, mh.psat(TR))
    rho_r = record[43] / vg
    dmu, dk = dense_gas_terms(record, M, rho_r)
    mu = k = None
    if "mu_v" in fits and fits["mu_v"].lo <= T <= fits["mu_v"].hi:
        mu = fits["mu_v"].value(T) + dmu
    if "k_v" in fits and fits["k_v"].lo <= T <= fits["k_v"].hi:
        k = fits["k_v"].value(T) + dk
    return mu, k, rho_r, mh.psat(TR) * KPA_PER_PSIA


# ---------------------------------------------------------------------------
# Records
# ---------------------------------------------------------------------------

def fmt(x):
    return "%.10g" % x


def limit(dev):
    """A stated deviation as the tests hold it: 5 % above the fit's own and
    0.05 % more for the dense-gas term of the low-pressure test states."""
    return float("%.3g" % (abs(dev) * 1.05 + 0.0005))


def write_record(path, name, fits, notes):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    header, body = [], []
    skipping = False
    for line in lines:
        if line.startswith("#"):
            if line.startswith(BLOCK_MARK):
                skipping = True
            if not skipping:
                header.append(line)
            if line.startswith(LIMITS_MARK):
                skipping = False
        elif line:
            body.append(line)
    assert body[0].startswith("entry\t"), path
    rows = {}
    for line in body[1:]:
        cells = line.split("\t")
        rows[int(cells[0])] = cells
    source = SOURCES[name]
    for block in BLOCKS:
        first = FIRST[block]
        entries = ([VAPOUR_FORM[block]] if block in VAPOUR_FORM else []) + list(range(first, first + 6))
        if block in fits:
            bf = fits[block]
            src = "VDI table" if (name == "R22" and block == "mu_l") else source
            values = ([bf.form] if block in VAPOUR_FORM else []) + [bf.lo, bf.hi] + list(bf.c)
            for e, v in zip(entries, values):
                unused = block in VAPOUR_FORM and bf.form == 1 and e == first + 5
                rows[e][2:5] = ["0", "unused", "-"] if unused else [fmt(v), "fitted", src]
        else:
            for e in entries:
                if name == "R500" and block == "k_v":
                    value = "-1"      # the family's mark: entries 82-88 all -1
                else:
                    value = "-1" if e == first else "0"
                rows[e][2:5] = [value, "absent", "-"]
    with open(path, "w", encoding="utf-8") as out:
        for line in header:
            out.write(line + "\n")
        for line in notes:
            out.write(line + "\n")
        out.write(body[0] + "\n")
        for e in range(98):
            out.write("\t".join(rows[e]) + "\n")


def percent(x):
    return "%+.2f %%" % (100 * x)


# The states of tests/fixtures/refrigerants_classic_transport.txt: variable,
# fluid, block (Pr_l: the saturated liquid's Prandtl number), T in K, P in kPa
# (None: the saturated liquid).
FIXTURE = [
    ("mu_R22_liquid", "R22", "mu_l", 275.0, None),
    ("k_R22_liquid", "R22", "k_l", 275.0, None),
    ("Pr_R22_liquid", "R22", "Pr_l", 275.0, None),
    ("mu_R22_vapour", "R22", "mu_v", 313.15, 500.0),
    ("k_R22_vapour", "R22", "k_v", 313.15, 500.0),
    ("mu_NH3_liquid", "Ammonia", "mu_l", 263.15, 500.0),
    ("k_NH3_liquid", "Ammonia", "k_l", 263.15, 500.0),
    ("mu_NH3_vapour", "Ammonia", "mu_v", 293.15, 100.0),
    ("mu_R717_vapour", "Ammonia", "mu_v", 293.15, 100.0),
    ("k_propane_vapour", "Propane", "k_v", 293.15, 100.0),
    ("k_R290_vapour", "Propane", "k_v", 293.15, 100.0),
    ("mu_R12_vapour", "R12", "mu_v", 323.15, 300.0),
]
KG_M3_PER_LBM_FT3 = 16.01846337
KJ_KG_K_PER_BTU_LBM_R = 4.1868


def table_value(tables, name, block, T):
    """The table's value at T K: a row's own, between rows a monotone
    interpolation of ln(value) (the tables are smooth correlations given
    every 5 K to 5 digits; R22's liquid viscosity the Heat Atlas's table)."""
    if (name, block) == ("R22", "mu_l"):
        Ts = np.array([p[0] for p in R22_LIQUID_VISCOSITY], float)
        ys = np.array([p[1] for p in R22_LIQUID_VISCOSITY], float)
    else:
        Ts, ys = column(read_table(os.path.join(tables, name + ".tsv")), block)
    assert Ts[0] <= T <= Ts[-1], (name, block, T)
    return float(np.exp(PchipInterpolator(Ts, np.log(ys))(T)))


def stated_limits(repo, name):
    """The record's "# transport deviation limits:" line."""
    for line in open(os.path.join(repo, "data", "refrigerants", name + ".tsv"), encoding="utf-8"):
        if line.startswith(LIMITS_MARK):
            return dict((k, float(v)) for k, v in (kv.split("=") for kv in line[len(LIMITS_MARK):].split()))
    raise ValueError(name + ": no transport deviation limits")


def fixture_expectations(tables, repo):
    """The fixture's expected values, each with its tolerance (relative):
    liquid blocks the table's saturated liquid (the family's liquid blocks
    depend on T alone) within the record's stated deviation; vapour blocks
    the table's dilute gas plus the family's dense-gas term (Stiel and
    Thodos) at the reference equation's density, within the stated deviation
    and 12 % of that term (the record's volume holds within 10 % of the
    reference's, and the term goes as the density to the power 1.111 or
    less); the Prandtl number the table's mu / k times the reference
    equation's cp of the liquid at 1.0001 Psat, within both stated
    deviations and the record's own cp deviation from the reference there
    (measured here with the family's formulas), rounded up to 0.5 %."""
    import refrigerant_range  # noqa: E402 (scipy's root finders; only here)
    out = []
    for var, name, block, T, P in FIXTURE:
        number, M = FLUIDS[name]
        limits = stated_limits(repo, name)
        record = refrigerant_range.record(name).c
        ref = refrigerant_range.reference(name, None)
        if block in ("mu_l", "k_l"):
            value, tol, how = table_value(tables, name, block, T), limits[block], "saturated liquid of the table"
        elif block in ("mu_v", "k_v"):
            rho = ref.density(T, P, "v") * ref.M
            rho_r = record[43] * rho / KG_M3_PER_LBM_FT3
            dmu, dk = dense_gas_terms(record, M, rho_r)
            dilute = table_value(tables, name, block, T)
            term = dmu if block == "mu_v" else dk
            value = dilute + term
            tol = limits[block] + 0.12 * term / value
            how = "dilute gas %.6g + dense-gas term %.4g at %.5g kg/m3" % (dilute, term, rho)
        else:
            mu, k = table_value(tables, name, "mu_l", T), table_value(tables, name, "k_l", T)
            Ps = ref.saturation(T)[0] * 1.0001

            def h_ref(t):
                return ref.enthalpy(t, ref.density(t, Ps, "l")) / ref.M

            mh = MartinHou(record, number)
            PR = Ps / KPA_PER_PSIA

            def h_rec(t):
                TR = 1.8 * t
                psat = mh.psat(TR)
                vf = 1 / mh.liquid_density(TR)
                vg = mh.volume(TR, psat)
                hf = mh.enthalpy(TR, vg, psat) - mh.latent_heat(TR, vf, vg, psat)
                return hf + 0.18509 * (PR - psat) * vf

            d = 0.01
            cp_ref = (h_ref(T + d) - h_ref(T - d)) / (2 * d)
            cp_rec = (h_rec(T + d) - h_rec(T - d)) / (2 * d) / 1.8 * KJ_KG_K_PER_BTU_LBM_R
            value = mu * cp_ref * 1000 / k
            own = math.ceil(abs(cp_rec / cp_ref - 1) / 0.005) * 0.005
            tol = limits["mu_l"] + limits["k_l"] + own
            how = "table mu %.5g / k %.5g, reference cp %.5g kJ/kg-K (the record's %+.2f %%)" % (
                mu, k, cp_ref, 100 * (cp_rec / cp_ref - 1))
        # (The tolerance rounded up to two digits.)
        unit = 10.0 ** (math.floor(math.log10(tol)) - 1)
        out.append((var, value, float("%.2g" % (math.ceil(tol / unit - 1e-9) * unit)), how))
    return out


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--fixture":
        # --fixture [TRANSPORT_TABLES_DIR]: the expected values of
        # tests/fixtures/refrigerants_classic_transport.txt.
        tables = sys.argv[2] if len(sys.argv) > 2 else shared_data.folder("refrigerant_transport")
        repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        for var, value, tol, how in fixture_expectations(tables, repo):
            print("%s = %.6g tol %g\t{%s}" % (var, value, tol, how))
        return 0
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return 2
    tables = sys.argv[1] if len(sys.argv) > 1 else shared_data.folder("refrigerant_transport")
    repo = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    states = []
    for name, (number, M) in FLUIDS.items():
        rows = read_table(os.path.join(tables, name + ".tsv"))
        record_path = os.path.join(repo, "data", "refrigerants", name + ".tsv")
        _, record_rows = read_record(record_path)
        record = [float(r[2]) if r[2] not in ("", None) else 0.0 for r in record_rows]
        Tc = record[42] / 1.8
        fits, absent = {}, []
        for block in BLOCKS:
            if (name, block) in KEPT_ABSENT:
                absent.append(block)
                continue
            if name == "R22" and block == "mu_l":
                T = np.array([p[0] for p in R22_LIQUID_VISCOSITY], float)
                y = np.array([p[1] for p in R22_LIQUID_VISCOSITY], float)
            else:
                T, y = column(rows, block)
            fits[block] = BlockFit(name, block, T, y)

        notes = ["%s (viscosity and conductivity; T in K), status fitted: fitted by tools/refrigerant_transport_fit.py to" % BLOCK_MARK,
                 "#   refrigerant_transport/%s.tsv: saturated liquid and dilute gas from %s." % (name, SOURCE_TEXT[SOURCES[name]])]
        if name == "R22":
            notes.append("#   The liquid viscosity is fitted to the VDI Heat Atlas saturation table (200-350 K), not to the table's PPDS row.")
        notes.append("#   Each block minimises its largest relative deviation from the table; largest deviations:")
        for block in BLOCKS:
            if block not in fits:
                continue
            bf = fits[block]
            form = (", form %d" % bf.form) if block in VAPOUR_FORM else ""
            text = "#   %s %g-%g K%s: %s at %g K" % (NAMES[block], bf.lo, bf.hi, form, percent(bf.dev), bf.dev_at)
            if block == "mu_l" and bf.lo > bf.table_lo:
                text += " (a cubic in T holds the table within %g %% only from %g K; the table starts at %g K)" % (
                    100 * LIQUID_VISCOSITY_TOLERANCE, bf.lo, bf.table_lo)
            if bf.between is not None:
                text += "; between the table's temperatures %s from a monotone interpolation" % percent(bf.between)
            notes.append(text)
        for block in absent:
            notes.append("#   %s: absent, as the family's record has it (the table's column is not used)." % NAMES[block])
        limits = dict((b, limit(fits[b].dev)) for b in fits)

        if name in SATURATED_VAPOUR:
            held = {"mu": [], "k": []}
            near = {"mu": [], "k": []}
            for T, mu_t, k_t in SATURATED_VAPOUR[name]:
                mu, k, rho_r, _ = saturated_vapour(record, number, M, fits, T)
                for key, got, want in (("mu", mu, mu_t), ("k", k, k_t)):
                    if got is None or want is None:
                        continue
                    (held if T <= SATURATED_CHECK_TO * Tc else near)[key].append((T, got / want - 1, rho_r, want))
            parts = []
            for key, word in (("mu", "viscosity"), ("k", "conductivity")):
                if held[key]:
                    d = [x[1] for x in held[key]]
                    parts.append("%s %s to %s (%g-%g K)" % (word, percent(min(d)), percent(max(d)),
                                                          held[key][0][0], held[key][-1][0]))
                    limits[key + "_sat"] = limit(max(d, key=abs))
                    for T, _, _, want in held[key]:
                        states.append((name, key + "_sat", T, want))
            notes.append("#   Saturated vapour (dilute gas plus the family's dense-gas term, at the record's saturated-vapour volume)")
            notes.append("#   against the VDI Heat Atlas saturation table: " + "; ".join(parts) + ".")
            tail = []
            for key, word in (("mu", "viscosity"), ("k", "conductivity")):
                if near[key]:
                    tail.append("%s %s" % (word, ", ".join("%s at %g K" % (percent(d), T) for T, d, _, _ in near[key])))
            if tail:
                notes.append("#   Nearer the critical point: " + "; ".join(tail) + ".")
        notes.append(LIMITS_MARK.rstrip() + " " + " ".join("%s=%.3g" % kv for kv in limits.items()))
        write_record(record_path, name, fits, notes)

        # Three temperatures of each block's table for the tests, inside the
        # range where the family's states are well inside their own fits.
        for block, bf in fits.items():
            lo = max(bf.lo, 0.55 * Tc)
            hi = min(bf.hi, 0.95 * Tc if block in ("mu_l", "k_l") else 1.2 * Tc)
            cand = [(T, y) for T, y in zip(bf.T, bf.y) if lo <= T <= hi]
            if len(cand) < 3:
                cand = list(zip(bf.T, bf.y))
            for T, y in (cand[0], cand[len(cand) // 2], cand[-1]):
                states.append((name, block, float(T), float(y)))
        print(name, " ".join("%s=%s[%g-%g,f%d]" % (b, percent(f.dev), f.lo, f.hi, f.form) for b, f in fits.items()),
              " ".join("%s=%g" % kv for kv in limits.items()))

    with open(os.path.join(repo, "tests", "refrigerants", "transport_states.tsv"), "w", encoding="utf-8") as out:
        out.write("# Transport values of the classic refrigerants from the tables their records' transport blocks were fitted to,\n")
        out.write("# written by tools/refrigerant_transport_fit.py: mu_l, k_l saturated liquid; mu_v, k_v dilute gas;\n")
        out.write("# mu_sat, k_sat saturated vapour of the VDI Heat Atlas saturation tables. T in K, Pa s and W/m-K.\n")
        out.write("fluid\tblock\tT_K\tvalue\n")
        for r in states:
            out.write("%s\t%s\t%g\t%.5g\n" % r)
    return 0


if __name__ == "__main__":
    sys.exit(main())
