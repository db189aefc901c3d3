"""Exact references in rational arithmetic: polynomials in s with Fraction coefficients
(lowest power first) and their real roots bracketed by exact sign changes."""
import math
from fractions import Fraction as F


def mul(a, b):
    r = [F(0)] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            r[i + j] += x * y
    return r


def add(a, b):
    n = max(len(a), len(b))
    return [(a[i] if i < len(a) else 0) + (b[i] if i < len(b) else 0) for i in range(n)]


def value(p, x):
    r = F(0)
    for c in reversed(p):
        r = r * x + c
    return r


def rc_ladder_denominator(rs, cs):
    """det of the node matrix of a source-driven RC ladder (R_k into node k, C_k from node
    k to ground): the tridiagonal recurrence on exact polynomials."""
    g = [1 / F(r) for r in rs]
    n = len(rs)
    diag = [[g[k] + (g[k + 1] if k + 1 < n else 0), F(cs[k])] for k in range(n)]
    before, det = [F(1)], diag[0]
    for k in range(1, n):
        before, det = det, add(mul(diag[k], det), [-g[k] * g[k] * x for x in before])
    return det


def negative_real_roots(p, per_decade=24, rel=F(1, 10**20)):
    """The roots of p on the negative real axis, each to rel relative, from the sign
    changes on a grid of rational points, made finer until it separates as many as p's
    degree (a real-rooted p, as an RC ladder's); fewer fail the caller's count of them.
    The grid spans Cauchy's bounds on the roots; p is evaluated in integers."""
    scale = 1
    for c in p:
        scale = scale * c.denominator // math.gcd(scale, c.denominator)
    coefficients = [int(c * scale) for c in p]
    top = max(abs(c / p[-1]) for c in p[:-1]) + 1
    bottom = 1 / (max(abs(c / p[0]) for c in p[1:]) + 1)
    decades = (math.floor(_log10(bottom)) - 1, math.ceil(_log10(top)) + 1)
    while True:
        roots = _sign_changes(coefficients, decades, per_decade, rel)
        if len(roots) >= len(p) - 1 or per_decade > 2000:
            return roots
        per_decade *= 4


def _log10(x):
    """log10 of a positive Fraction however far beyond a float's range."""
    return math.log10(x.numerator) - math.log10(x.denominator)


def _sign(coefficients, num, den):
    """The sign of p(num/den), den > 0, from den^n·p in integers."""
    n = len(coefficients) - 1
    total, power = 0, 1
    for i, c in enumerate(coefficients):
        total += c * power * den ** (n - i)
        power *= num
    return (total > 0) - (total < 0)


def _sign_changes(coefficients, decades, per_decade, rel):
    steps = [round(10 ** (k / per_decade) * 10**15) for k in range(per_decade)]
    grid = []
    for e in range(decades[0], decades[1]):
        for m in steps:
            grid.append(F(-m * 10 ** max(e, 0), 10**15 * 10 ** max(-e, 0)))
    roots = []
    signs = [_sign(coefficients, x.numerator, x.denominator) for x in grid]
    for k in range(len(grid) - 1):
        a, b, sa = grid[k], grid[k + 1], signs[k]
        if sa == 0:
            roots.append(a)
            continue
        if signs[k + 1] != -sa:
            continue
        while (a - b) > -rel * b:
            m = (a + b) / 2
            sm = _sign(coefficients, m.numerator, m.denominator)
            if sm == sa:
                a = m
            else:
                b = m
        roots.append((a + b) / 2)
    return roots
