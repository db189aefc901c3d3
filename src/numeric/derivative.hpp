#pragma once
// The derivative of the whole solution with respect to the complex frequency s, exactly
// rather than from neighbouring points.  The built system is A(s)·x = b(s); its
// derivative is A·x' = b' - A'·x: the same matrix with another right-hand side, so x'
// costs one more build and solve.  The derivative with respect to an element's value
// comes the same way, with that value's stamp derivatives in place of the frequency's.
#include <optional>

#include "circuit/circuit.hpp"
#include "numeric/complex.hpp"
#include "numeric/stamps.hpp"
#include "numeric/system_storage.hpp"

namespace numeric {

// The right-hand side -A'(s)·x of the frequency's derivative, row r at side[r - 1] for
// r = 1..variableCount (the sources are constant in s, so b' is 0; what lands on the
// ground's row 0 is dropped).  x holds the solution by variables: x[k - 1] is variable k.
void frequencySlopeSide(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                        const Complex* x, Complex* side);

// Solves at s for the solution and its derivative with respect to s, both by variables
// (values[k - 1], slopes[k - 1] for k = 1..variableCount), with two builds and solves
// of the storage; slopes holds the second right-hand side on the way, so nothing else
// is needed.  The values are those of buildSystem and solveSystem to the bit.  False
// when the system is singular.
bool solveWithSlope(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                    SystemStorage& storage, Complex* values, Complex* slopes);

// The right-hand side b' - A'·x of the derivative with respect to value `parameter`
// (1..the kind's parameter count) of element `element`, laid out as frequencySlopeSide's.
void valueSlopeSide(const circuit::Circuit& c, ComplexFrequency s, int element, int parameter, const Complex* x,
                    Complex* side);
// After a solve of the matrix at s whose solution is values (by variables): the
// derivative of the whole solution with respect to that value, by variables, from one
// more build and solve of the storage.  False when the system is singular.
bool solveValueSlope(const circuit::Circuit& c, const circuit::OtaParameters& ota, ComplexFrequency s,
                     SystemStorage& storage, const Complex* values, int element, int parameter, Complex* slopes);

// The value of node index n (a circuit node or an extra variable) in a vector by variables.
inline Complex nodeValue(const circuit::Circuit& c, const Complex* byVariable, int n) {
    const int k = circuit::variableOfNode(c, n);
    return k == circuit::noVariable ? Complex{} : byVariable[k - 1];
}

// One node's value and its derivative with respect to s, with room of its own for the
// rest of the solution: for the few solves of a search between sweep points.  Nothing
// when the system is singular.
struct NodeSlope {
    Complex value, slope;
};
std::optional<NodeSlope> solveNodeWithSlope(const circuit::Circuit& c, const circuit::OtaParameters& ota,
                                            ComplexFrequency s, SystemStorage& storage, int node);

}  // namespace numeric
