"""Exact modified nodal analysis in rationals, for the tests' own references: node voltages
and branch currents of an inductor, a source or a VCVS as unknowns, the system
(G + s*C) x = b, solved at a complex s (complex rationals as (re, im) pairs of Fractions)
or at s = 0 with its derivative there."""
from fractions import Fraction as F


def _solve(matrix, rhs):
    """Gaussian elimination over a field whose elements support + - * / and != 0."""
    n = len(rhs)
    a = [row[:] + [rhs[i]] for i, row in enumerate(matrix)]
    for k in range(n):
        p = next(i for i in range(k, n) if a[i][k] != 0)
        a[k], a[p] = a[p], a[k]
        for i in range(n):
            if i != k and a[i][k] != 0:
                f = a[i][k] / a[k][k]
                a[i] = [x - f * y for x, y in zip(a[i], a[k])]
    return [a[i][n] / a[i][i] for i in range(n)]


class Cx:
    """A complex rational."""

    def __init__(self, re, im=0):
        self.re, self.im = F(re), F(im)

    def __add__(self, o):
        o = o if isinstance(o, Cx) else Cx(o)
        return Cx(self.re + o.re, self.im + o.im)

    __radd__ = __add__

    def __sub__(self, o):
        o = o if isinstance(o, Cx) else Cx(o)
        return Cx(self.re - o.re, self.im - o.im)

    def __mul__(self, o):
        o = o if isinstance(o, Cx) else Cx(o)
        return Cx(self.re * o.re - self.im * o.im, self.re * o.im + self.im * o.re)

    __rmul__ = __mul__

    def __truediv__(self, o):
        o = o if isinstance(o, Cx) else Cx(o)
        d = o.re * o.re + o.im * o.im
        return Cx((self.re * o.re + self.im * o.im) / d, (self.im * o.re - self.re * o.im) / d)

    def __ne__(self, o):
        o = o if isinstance(o, Cx) else Cx(o)
        return self.re != o.re or self.im != o.im

    def __complex__(self):
        return complex(float(self.re), float(self.im))


class Mna:
    def __init__(self):
        self.names = {}  # node name -> unknown
        self.g, self.c, self.b = {}, {}, {}
        self.inductors = []  # (unknown of the branch current)
        self.count = 0

    def _unknown(self):
        self.count += 1
        return self.count - 1

    def node(self, name):
        if name in ("0", "gnd"):
            return None
        if name not in self.names:
            self.names[name] = self._unknown()
        return self.names[name]

    def _add(self, m, r, k, v):
        if r is not None and k is not None:
            m[(r, k)] = m.get((r, k), 0) + F(v)

    def _branch(self, a, b, i):
        """The branch current i leaves node a and enters node b."""
        self._add(self.g, a, i, 1)
        self._add(self.g, b, i, -1)

    def conductance(self, m, a, b, y):
        a, b = self.node(a), self.node(b)
        self._add(m, a, a, y)
        self._add(m, b, b, y)
        self._add(m, a, b, -F(y))
        self._add(m, b, a, -F(y))

    def resistor(self, a, b, r):
        self.conductance(self.g, a, b, 1 / F(r))

    def capacitor(self, a, b, c):
        self.conductance(self.c, a, b, c)

    def inductors_coupled(self, windings, mutual):
        """windings: [(a, b, L)]; mutual: {(j, k): M} between windings j < k."""
        first = len(self.inductors)
        for a, b, _ in windings:
            i = self._unknown()
            self.inductors.append(i)
            na, nb = self.node(a), self.node(b)
            self._branch(na, nb, i)
            self._add(self.g, i, na, 1)
            self._add(self.g, i, nb, -1)
        for j, (_, _, inductance) in enumerate(windings):
            self._add(self.c, self.inductors[first + j], self.inductors[first + j], -F(inductance))
        for (j, k), m in mutual.items():
            self._add(self.c, self.inductors[first + j], self.inductors[first + k], -F(m))
            self._add(self.c, self.inductors[first + k], self.inductors[first + j], -F(m))

    def inductor(self, a, b, inductance):
        self.inductors_coupled([(a, b, inductance)], {})

    def voltage(self, a, b, value):
        i = self._unknown()
        na, nb = self.node(a), self.node(b)
        self._branch(na, nb, i)
        self._add(self.g, i, na, 1)
        self._add(self.g, i, nb, -1)
        self.b[i] = F(value)

    def vcvs(self, a, b, c, d, gain):
        i = self._unknown()
        na, nb, nc, nd = (self.node(x) for x in (a, b, c, d))
        self._branch(na, nb, i)
        self._add(self.g, i, na, 1)
        self._add(self.g, i, nb, -1)
        self._add(self.g, i, nc, -F(gain))
        self._add(self.g, i, nd, F(gain))

    def _dense(self, m):
        return [[m.get((r, k), F(0)) for k in range(self.count)] for r in range(self.count)]

    def at_zero(self):
        """x(0) and dx/ds at 0, by unknown."""
        g, c = self._dense(self.g), self._dense(self.c)
        x0 = _solve(g, [self.b.get(r, F(0)) for r in range(self.count)])
        x1 = _solve(g, [-sum(c[r][k] * x0[k] for k in range(self.count)) for r in range(self.count)])
        return x0, x1

    def at(self, s):
        """x(s) at a complex rational s, by unknown."""
        g, c = self._dense(self.g), self._dense(self.c)
        m = [[Cx(g[r][k]) + s * Cx(c[r][k]) for k in range(self.count)] for r in range(self.count)]
        return _solve(m, [Cx(self.b.get(r, 0)) for r in range(self.count)])
