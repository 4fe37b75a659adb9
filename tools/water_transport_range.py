#!/usr/bin/python3
"""Where the IAPS 1985 water transport fits hold above the releases' ranges.

Evaluates the fits as data/iaps1985_water_transport.tsv gives them (without
the critical enhancement) and today's formulations, the IAPWS 2008 viscosity
and the IAPWS 2011 conductivity, both at IAPWS-95 densities, as
tools/water_reference.py evaluates them, and prints for each temperature the
highest pressure (20 a decade from 1 kPa) up to which every pressure keeps the
fit within 5 % of the formulation. The Vrange and Lrange rows above 1173.15 K
and 1073.15 K take, for each band, the lowest of its temperatures.

    tools/water_transport_range.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import water_reference as wr  # noqa: E402
H=[0]*4; Hij=[[0]*7 for _ in range(6)]; L=[0]*4; Lij=[[0]*6 for _ in range(5)]
DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data')
for line in open(os.path.join(DATA, 'iaps1985_water_transport.tsv')):
    if line.startswith('#') or line.startswith('table'): continue
    c=line.rstrip('\n').split('\t')
    if c[0]=='H': H[int(c[1])]=float(c[3])
    elif c[0]=='L': L[int(c[1])]=float(c[3])
    elif c[0]=='Hij': Hij[int(c[1])][int(c[2])]=float(c[3])
    elif c[0]=='Lij': Lij[int(c[1])][int(c[2])]=float(c[3])
def fit(T, rho, visc):
    Tr=T/647.27; rr=rho/317.763
    c=H if visc else L; cij=Hij if visc else Lij
    d0=math.sqrt(Tr)/sum(c[k]/Tr**k for k in range(4))
    s=sum(cij[i][j]*(1/Tr-1)**i*(rr-1)**j for i in range(len(cij)) for j in range(len(cij[0])))
    return (55.071e-6 if visc else 0.4945)*d0*math.exp(rr*s)
def density(T, P):
    """IAPWS-95's density at T (K, above Tc) and P (kPa): its one root, by bisection."""
    lo, hi = 1e-9, 1300.0
    for _ in range(200):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if wr.pressure(T, mid) < P else (lo, mid)
        if hi - lo < 1e-12 * hi:
            break
    return (lo + hi) / 2
def dev(T, P):
    rho=density(T, P)
    mu=wr.viscosity(T, rho); k=wr.conductivity(T, rho)
    return fit(T,rho,True)/mu-1, fit(T,rho,False)/k-1
LIMIT = 0.05


def highest_pressure(T, visc):
    """The highest pressure of the grid up to which the fit holds at T."""
    last = 0
    for k in range(0, 20 * 6 + 1):
        P = 10 ** (k / 20.0)
        try:
            d = dev(T, P)[0 if visc else 1]
        except Exception:
            break
        if abs(d) > LIMIT:
            break
        last = P
    return last


if __name__ == '__main__':
    for T in [1073.15, 1173.15] + list(range(1200, 3001, 50)):
        print('%7.2f K  viscosity to %10.4g kPa  conductivity to %10.4g kPa'
              % (T, highest_pressure(T, True), highest_pressure(T, False)))
