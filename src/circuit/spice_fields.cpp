/*
 * Splits a card in two steps: a scan cuts its text into tokens, then a second loop sorts these
 * into positional fields and name=value pairs. Each token remembers whether it came from braces or
 * quotes, so an "=" that is itself an expression's text is not taken for the pairing sign. A
 * malformed card ends in stopAt, which does not return.
 */
#include "circuit/spice_fields.hpp"
#include "platform/messages.hpp"

namespace circuit::spice {

namespace {

// The cast keeps bytes above 127, negative where char is signed, from counting as blanks.
bool separator(char ch) { return static_cast<unsigned char>(ch) <= ' ' || ch == ','; }

}  // namespace

// Fields are separated by blanks and commas; "=" pairs a name with a value; parentheses
// only group (a transient function's arguments, a model's parameters) and are dropped.
Fields fieldsOf(const Card& card) {
    std::vector<Token> tokens;
    const std::string& s = card.text;
    std::size_t i = 0;
    while (i < s.size()) {
        char ch = s[i];
        if (separator(ch) || ch == '(' || ch == ')') {
            ++i;
        } else if (ch == '=') {
            tokens.push_back({"="});
            ++i;
        } else if (ch == '{') {
            // Braces nest: {a*{b}} is one token, a*{b}, because only the brace that brings depth
            // back to 0 ends it.
            int depth = 0;
            std::size_t j = i;
            for (; j < s.size(); ++j) {
                if (s[j] == '{') ++depth;
                if (s[j] == '}' && --depth == 0) break;
            }
            if (j == s.size()) stopAt(card, _("'{' sem '}'"));
            tokens.push_back({s.substr(i + 1, j - i - 1), true});
            i = j + 1;
        } else if (ch == '\'') {
            std::size_t j = s.find('\'', i + 1);
            if (j == std::string::npos) stopAt(card, _("aspa sem par"));
            tokens.push_back({s.substr(i + 1, j - i - 1), true});
            i = j + 1;
        } else {
            std::size_t j = i;
            // Stopping at "{" and a quote makes a{b} two tokens, a word and an expression.
            while (j < s.size() && !separator(s[j]) && s[j] != '=' && s[j] != '(' && s[j] != ')' && s[j] != '{' &&
                   s[j] != '\'')
                ++j;
            tokens.push_back({s.substr(i, j - i)});
            i = j;
        }
    }
    Fields f;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
        // LAPLACE {input} = {H(s)}: an "=" between two expressions only separates them.
        if (tokens[k].text == "=" && !tokens[k].expression && k > 0 && tokens[k - 1].expression && k + 1 < tokens.size() &&
            tokens[k + 1].expression)
            continue;
        if (tokens[k].text == "=" && !tokens[k].expression) stopAt(card, _("'=' sem nome antes"));
        if (k + 1 < tokens.size() && tokens[k + 1].text == "=" && !tokens[k + 1].expression && !tokens[k].expression) {
            if (k + 2 >= tokens.size()) stopAt(card, std::string(_("falta o valor de ")) + named(tokens[k].text));
            f.keyed.emplace_back(lower(tokens[k].text), tokens[k + 2]);
            // Steps over the name and the "="; the loop's own ++k passes the value.
            k += 2;
        } else if (lower(tokens[k].text) != "params:" || tokens[k].expression) {
            f.positional.push_back(tokens[k]);
        }
    }
    return f;
}

}  // namespace circuit::spice
