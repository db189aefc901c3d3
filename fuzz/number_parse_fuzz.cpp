// Arbitrary texts through the number conversions of the prompts.  A regular expression
// of the accepted form is the independent judge; the compact number text of every value
// accepted must convert back to itself.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "shell/number_parse.hpp"
#include "shell/number_text.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

const std::regex realForm(R"(^ *[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
const std::regex integerForm(R"(^ *[+-]?[0-9]+$)");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 255) size = 255;  // no edited text is longer
    std::string text(reinterpret_cast<const char*>(data), size);
    int length = static_cast<int>(size);
    bool realShape = std::regex_match(text, realForm);

    int stop = 0;
    std::optional<Real> real = shell::parseReal(text, &stop);
    if (real) {
        check(realShape);
        check(std::isfinite(*real));
        std::string shown = shell::numberText(*real);
        std::optional<Real> again = shell::parseReal(shown);
        check(again.has_value());
        check(shell::numberText(*again) == shown);
    } else {
        check(stop >= 1 && stop <= length + 1);
        // a text of the right form fails only by being too large for 80 bits
        if (realShape) check(std::isinf(std::strtold(text.c_str(), nullptr)));
    }

    stop = 0;
    std::optional<int> integer = shell::parseInteger(text, &stop);
    if (integer) {
        check(std::regex_match(text, integerForm));
        check(*integer >= -32768 && *integer <= 32767);
        check(*integer == std::strtol(text.c_str(), nullptr, 10));
        check(real && *real == *integer);
    } else {
        check(stop >= 1 && stop <= length + 1);
        if (std::regex_match(text, integerForm)) {
            long v = std::strtol(text.c_str(), nullptr, 10);
            check(v < -32768 || v > 32767);
        }
    }
    return 0;
}
