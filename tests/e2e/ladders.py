"""Circuits with closed forms, shared by the tests that build them."""
import math


def butterworth_elements(order, w0=1.0, r=1.0):
    """The reactive elements of the doubly terminated Butterworth ladder of the given order
    between terminations r, cut off at w0 rad/s, shunt C first: (name, node a, node b,
    value) from node 1 on, and the last node, where the load goes."""
    elements, node = [], 1
    for k in range(1, order + 1):
        g = 2 * math.sin((2 * k - 1) * math.pi / (2 * order))
        if k % 2:
            elements.append((f"C{k}", node, 0, g / (r * w0)))
        else:
            elements.append((f"L{k}", node, node + 1, g * r / w0))
            node += 1
    return elements, node
