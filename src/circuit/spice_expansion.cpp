/*
 * Flattens a tree of subcircuit definitions into one list of elements with numbered nodes and
 * computed values, gathering the sweep, noise and output requests on the way. expandDeck starts
 * expand on the deck's body; expand first runs activeCards, which settles conditions, parameters,
 * functions, globals and models, then hands element lines to element, which picks a reader by
 * first letter. call opens an inner Frame and goes back into expand. Elements go to the shared
 * flats list, whose growth can move those already there, and they point at their cards, which must
 * outlive the result.
 */
#include "circuit/spice_expansion.hpp"

#include "circuit/spice_laplace.hpp"

#include <algorithm>
#include <unordered_set>
#include <cctype>
#include <cmath>
#include <optional>

#include "circuit/node_merging.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"
#include "shell/number_text.hpp"

namespace circuit::spice {
namespace {

// Constants of an LTRA line, r and c per unit of length. A resistor, capacitor or inductor model
// comes back from model() with lengthGiven still false, which is how lossy tells it from a line.
struct Model {
    const Card* card;
    Real r = 0, c = 0, length = 0;
    bool lengthGiven = false;
};

// One level of the expansion: the deck itself or one call of a subcircuit. Its pointers are
// borrowed: call keeps the inner frame and its ports vector on its own stack until expand returns,
// so nothing may hold on to a Frame past that. ports stays null for the deck itself.
struct Frame {
    const Frame* caller = nullptr;
    const Definition* definition = nullptr;
    std::string prefix;  // "X1." inside X1, as written
    const std::vector<int>* ports = nullptr;
    Scope scope;
    std::unordered_map<std::string, const Card*> models;

    // Looks outward through the callers, the nearest frame first, so a subcircuit can use a model
    // of the circuit that calls it. Subcircuit names go another way: Definition::find follows
    // where the definitions are nested. The name must be in lower case, as modelName stores it.
    const Card* model(const std::string& name) const {
        for (const Frame* f = this; f; f = f->caller)
            if (auto it = f->models.find(name); it != f->models.end()) return it->second;
        return nullptr;
    }
};

// State shared by all levels of one expansion. The results gather in the Expanded base; the
// members added here are working state that expandDeck does not hand on.
struct Expansion : Expanded {
    long visits = 0;
    long mostVisited = mostVisits;
    std::unordered_set<std::string> globals;  // .global names, lower case: one node everywhere

    // Turns a written name into a node number, the first match counting: ground, then a port
    // (which stands for the caller's node), then a global, then a local name under the frame's
    // prefix. So a port hides a global of the same name. Inside X1 a local node "a" becomes
    // "X1.a", apart from the one in X2.
    int node(const Frame& frame, const std::string& name) {
        if (isGround(name)) return 0;
        // The deck itself has no parent and its ports pointer is null, so this test must come
        // before ports is read. Its global names need no special case, the prefix being empty.
        if (frame.definition->parent) {
            const auto& ports = frame.definition->ports;
            for (std::size_t k = 0; k < ports.size(); ++k)
                if (lower(ports[k]) == lower(name)) return (*frame.ports)[k];
            if (globals.count(lower(name))) return nodes.id(name);
        }
        return nodes.id(frame.prefix + name);
    }

    // Adds an element named after its place, in upper case like the references other elements make
    // to it. The reference returned is good until the next element is added. positional[0] must
    // exist, which element() has checked.
    Flat& newFlat(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = flats.emplace_back();
        e.card = &card;
        e.name = upper(frame.prefix + f.positional[0].text);
        // The element's own letter stands right after the prefix: in "X1.R5" the prefix "X1." has
        // 3 characters, so index 3 gives R.
        e.letter = e.name.empty() ? 0 : e.name[frame.prefix.size()];
        return e;
    }

    // count includes the element's or command's own name at index 0: 5 for a T line means the name
    // and four nodes.
    void needFields(const Card& card, const Fields& f, std::size_t count, std::string_view what) {
        if (f.positional.size() < count) stopAt(card, std::string(_("falta ")) + std::string(what));
    }

    // Reads fields 1 to count without a check, so needFields has to come first.
    void nodesOf(Flat& e, const Frame& frame, const Fields& f, int count) {
        for (int k = 0; k < count; ++k) e.node[k] = node(frame, f.positional[1 + k].text);
    }

    // Serves surplus positional fields as well as keys: a field that no reader takes stops the
    // deck instead of passing unnoticed.
    [[noreturn]] void unknownKey(const Card& card, const std::string& key) {
        stopAt(card, std::string(_("parâmetro ")) + named(key) + std::string(_(" näo lido")));
    }

    // A .model line is checked where it stands, and read again for every line that
    // uses it, in the parameters of that place.
    Model model(const Card& card, const Frame& frame) {
        Fields f = fieldsOf(card);
        needFields(card, f, 3, std::string(_("o tipo do modelo")));
        std::string type = lower(f.positional[2].text);
        // passiveModel gets the letter that the type itself implies ("ind" falls to L), so its
        // test of type against letter passes and the other fields are what is checked. The values
        // it finds are dropped, since passive() reads the card again.
        if (type == "r" || type == "res" || type == "c" || type == "cap" || type == "l" || type == "ind") {
            passiveModel(card, frame, type[0] == 'r' ? 'R' : type[0] == 'c' ? 'C' : 'L');
            return Model{&card};
        }
        if (type != "ltra")
            stopAt(card, std::string(std::string(_("modelo "))) + named(f.positional[2].text) +
                             std::string(_(" näo lido (só a linha RC, tipo LTRA)")));
        Model m{&card};
        Real l = 0, g = 0;
        for (const auto& [key, token] : f.keyed) {
            // Computed before the key is looked at, so the keys that are then ignored are
            // evaluated too.
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "r") m.r = v;
            else if (key == "c") m.c = v;
            else if (key == "l") l = v;
            else if (key == "g") g = v;
            else if (key == "len") m.length = v, m.lengthGiven = true;
            // Controls of the transient convolution, which an AC analysis never reads.
            else if (key != "rel" && key != "abs" && key != "compactrel" && key != "compactabs") unknownKey(card, key);
        }
        for (std::size_t k = 3; k < f.positional.size(); ++k) {
            std::string flag = lower(f.positional[k].text);
            if (flag != "nosteplimit" && flag != "nocontrol" && flag != "lininterp" && flag != "mixedinterp" &&
                flag != "truncnr" && flag != "truncdontcut")
                unknownKey(card, flag);
        }
        // Writing l=0 or g=0 is accepted; it is a value other than zero that this kind of line
        // cannot hold.
        if (l != 0 || g != 0) stopAt(card, _("linha LTRA com L ou G näo lida (só a linha RC)"));
        if (m.r <= 0 || m.c <= 0) stopAt(card, std::string(_("a linha RC precisa de R e C positivos")));
        if (!m.lengthGiven || m.length <= 0) stopAt(card, std::string(_("falta LEN, o comprimento da linha")));
        return m;
    }

    // Reads the name alone, because activeCards files the card before its type is checked. Within
    // one frame a later .model of the same name takes the place of the earlier one.
    std::string modelName(const Card& card) {
        Fields f = fieldsOf(card);
        needFields(card, f, 2, std::string(_("o nome do modelo")));
        return lower(f.positional[1].text);
    }

    void param(const Card& card, Frame& frame) {
        Fields f = fieldsOf(card);
        if (f.positional.size() > 1) stopAt(card, std::string(_("esperava nome=valor")));
        // The right side is evaluated before the map is indexed, so while a parameter's own
        // expression is read its entry is still missing or holds the old value. Several on one
        // line are settled in order, the later ones seeing the earlier.
        for (const auto& [key, token] : f.keyed) frame.scope.values[key] = valueOf(token, frame.scope, card, notes);
    }

    // Called in the second pass, so its numbers may use parameters defined below the line. A
    // second .ac is left before it is parsed, so mistakes in it are not reported.
    void ac(const Card& card, const Frame& frame) {
        if (frame.definition->parent) stopAt(card, std::string(_(".ac dentro de subcircuito")));
        if (sweep.given) return;  // the first .ac sets the sweep
        Fields f = fieldsOf(card);
        needFields(card, f, 5, _("dec, oct ou lin, os pontos e as duas freqüências"));
        sweep = sweepOf(card, frame, f, 1);
    }

    // The four fields from `at` on: dec, oct or lin, the points and the two frequencies.
    DeckSweep sweepOf(const Card& card, const Frame& frame, const Fields& f, std::size_t at) {
        // The fields up to at + 3 must exist; the callers check the count first.
        std::string type = lower(f.positional[at].text);
        Real points = valueOf(f.positional[at + 1], frame.scope, card, notes);
        Real from = valueOf(f.positional[at + 2], frame.scope, card, notes);
        Real to = valueOf(f.positional[at + 3], frame.scope, card, notes);
        if (type != "dec" && type != "oct" && type != "lin") stopAt(card, _("o tipo da varredura é dec, oct ou lin"));
        if (points < 1 || points > 1e6) stopAt(card, _("número de pontos inválido"));
        // A frequency below 0 is the mirror of one above it: a sweep through 0 would show
        // each twice and a "peak" at 0.
        if (from < 0 || to < 0) stopAt(card, _("freqüência abaixo de 0"));
        // One frequency ("lin 1 1k 1k") is a sweep of one point.
        if (!(to >= from) || (type != "lin" && from <= 0)) stopAt(card, _("freqüências inválidas"));
        // For dec and oct, the whole steps that fit plus the starting point: 10 per decade from 1
        // to 1000 gives floor(30 + 1e-9) + 1 = 31. The small addition keeps a product rounded to
        // just under 30 from losing a point.
        Real count = type == "lin"   ? std::floor(points)
                     : type == "dec" ? std::floor(points * std::log10(to / from) + 1e-9L) + 1
                                     : std::floor(points * std::log2(to / from) + 1e-9L) + 1;
        // Matters for lin, where the points stand as written; dec and oct come to 1 by themselves.
        if (to == from) count = 1;
        // The nearest segment count of the graph at or above the points asked for.
        int segments = static_cast<int>(std::min<Real>(640, std::ceil(count / 64) * 64));
        // Octave steps may stop short of the upper limit: 2 per octave from 100 to 500 gives 5
        // points, the last at 100 * 2^(4/2) = 400. The other types end at the limit itself.
        Real last = count == 1 ? from : type == "oct" ? from * std::exp2((count - 1) / points) : to;
        // When the steps do land on the limit, the rounding of exp2 is taken out so that both
        // numbers are equal.
        if (type == "oct" && count > 1 && std::fabs(last / to - 1) < 1e-12L) last = to;
        // The point count is capped at a million here, since many points per decade over several
        // decades can pass it. The segment count lies between 64 and 640: 31 points give 64, 100
        // points give 128.
        return {true, type == "lin", from, to, std::max(segments, 64),
                static_cast<int>(std::min<Real>(count, 1e6L)), last};
    }

    // .temp T: one temperature in °C (the first line sets it).
    void temperature(const Card& card, const Frame& frame) {
        // Runs during the deck's first pass, before its elements are read, so passive() sees the
        // final temperature wherever the line stands. An expression in it sees the parameters set
        // above it.
        if (frame.definition->parent) stopAt(card, std::string(_(".temp dentro de subcircuito")));
        Fields f = fieldsOf(card);
        needFields(card, f, 2, std::string(_("a temperatura")));
        if (f.positional.size() > 2 || !f.keyed.empty()) stopAt(card, _("uma só temperatura"));
        Real t = valueOf(f.positional[1], frame.scope, card, notes);
        // Written as a negation so that a NaN is refused too.
        if (!(t > -273.15L)) stopAt(card, std::string(_("temperatura abaixo do zero absoluto")));
        // Comes after the checks, so a second .temp line must still be valid though it sets
        // nothing.
        if (noise.temperatureGiven) return;
        noise.temperatureGiven = true;
        noise.temperature = t;
    }

    // .noise v(out[,ref]) source dec|oct|lin points f1 f2 [points per summary]: the sweep
    // is read here, the names once the deck is whole.
    void noiseLine(const Card& card, const Frame& frame) {
        if (frame.definition->parent) stopAt(card, std::string(_(".noise dentro de subcircuito")));
        if (noiseCard) return;  // the first .noise counts
        Fields f = fieldsOf(card);
        const auto& p = f.positional;
        // The parentheses and the comma are dropped: ".noise v out [ref] source type ...".
        const bool reference = p.size() > 5 && isSweepType(p[5]);
        // ".noise v out src dec 10 1 1k" has 8 fields, or 9 with the points per summary; a
        // reference node shifts what follows it by one, hence 9 or 10.
        if (!f.keyed.empty() || p.size() < (reference ? 9u : 8u) || p.size() > (reference ? 10u : 9u) ||
            lower(p[1].text) != "v" || !(reference || isSweepType(p[4])))
            stopAt(card, _("esperava .noise v(saída) ou v(saída,ref), a fonte, dec|oct|lin, os pontos, f1 e f2"));
        noiseCard = &card;
        noiseOutput = p[2].text;
        noiseReference = reference ? p[3].text : "";
        // Upper case like the elements' names; the two node names above stay as written.
        noiseSource = upper(p[reference ? 4 : 3].text);
        noise.sweep = sweepOf(card, frame, f, reference ? 5 : 4);
        noise.given = true;
    }

    // An expression is not a keyword, even if its text reads "dec".
    static bool isSweepType(const Token& t) {
        const std::string w = lower(t.text);
        return !t.expression && (w == "dec" || w == "oct" || w == "lin");
    }

    // R, C, L: the value in the fourth field or as r=, c=, l=; m= puts m in parallel.
    void passive(const Card& card, const Frame& frame, const Fields& f) {
        // Several places can give the value, and the order of the steps below decides: the field
        // after the nodes, replaced by r=, c= or l=, replaced for a resistor by ac=. A model's own
        // value serves when none of these is there.
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 3, _("um dos nós"));
        nodesOf(e, frame, f, 2);
        const char letter = e.letter;
        std::optional<Real> value, acValue, rser, rpar, cpar;
        Real m = 1;
        // The value and a model's name, in either order.
        PassiveModel model;
        // Name, two nodes, value and model make 5 fields at most.
        if (f.positional.size() > 5) unknownKey(card, f.positional[5].text);
        for (std::size_t k = 3; k < f.positional.size(); ++k) {
            const Token& t = f.positional[k];
            // A field that looks like a number is taken as one even if a model bears that name. A
            // word that matches no model falls through to be read as the value.
            if (!t.expression && !looksLikeValue(t) && frame.model(lower(t.text))) {
                // The card is read again in this frame's parameters and checked against this
                // element's letter.
                model = passiveModel(*frame.model(lower(t.text)), frame, letter);
            } else if (!value) {
                value = valueOf(t, frame.scope, card, notes);
            } else {
                stopAt(card, std::string(std::string(_("modelo "))) + named(t.text) + std::string(_(" näo lido")));
            }
        }
        const char* own = letter == 'R' ? "r" : letter == 'C' ? "c" : "l";
        const char* longName = letter == 'R' ? "resistance" : letter == 'C' ? "capacitance" : "inductance";
        // Read after the fields, so tc1= and tc2= on the line replace those of the model.
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == own || key == longName) value = v;
            else if (key == "tc1") model.tc1 = v;
            else if (key == "tc2") model.tc2 = v;
            else if (key == "rser" && letter != 'R') rser = v;
            else if (key == "rpar" && letter != 'R') rpar = v;
            else if (key == "cpar" && letter != 'R') cpar = v;
            else if (key == "m") m = v;
            else if (key == "ac" && letter == 'R') acValue = v;
            else if (key == "noisy" && letter == 'R') e.noiseless = v == 0;
            else if (key == "ic" && letter != 'R') {}  // an initial condition: the transient's alone
            else unknownKey(card, key);
        }
        if (acValue) value = acValue;  // the resistance of the AC analysis
        if (!value) value = model.value;
        if (!value) stopAt(card, std::string(_("falta o valor")));
        if (m <= 0) stopAt(card, std::string(_("m deve ser positivo")));
        // The value at the deck's temperature: tc1 and tc2 about TNOM (27 °C unless the
        // model says), so that a deck without .temp keeps its values exactly.
        const Real dt = noise.temperature - model.tnom;
        // With tc1 = 0.001 and a temperature 50 degrees above tnom, 1k becomes 1000 * 1.05 = 1050.
        if (model.tc1 != 0 || model.tc2 != 0) *value *= 1 + model.tc1 * dt + model.tc2 * dt * dt;
        if (!std::isfinite(*value)) stopAt(card, std::string(_("valor fora do alcance")));
        if (letter == 'R' && *value == 0) stopAt(card, _("resistência nula"));
        // m equal parts side by side: two 1k resistors make 500, two 1n capacitors make 2n, and
        // inductors divide as resistors do.
        e.value[1] = letter == 'C' ? *value * m : *value / m;
        // Comes last because it adds elements, after which e may refer to nothing. The three
        // values go in as written, without m.
        if (rser || rpar || cpar) parasitics(e, rser, rpar, cpar);
    }

    // Rser, Rpar and Cpar of an L or C (as LTspice writes them): a resistor in series
    // through a node of the conversion's own, a resistor and a capacitor across.
    void parasitics(Flat& e, std::optional<Real> rser, std::optional<Real> rpar, std::optional<Real> cpar) {
        // What the parts need is copied here, because adding the first one can move the element
        // that e refers to. The helper below works from these copies alone.
        const Card& card = *e.card;
        const std::string name = e.name;
        const std::array<int, 4> ends = e.node;
        if (rser && *rser < 0) stopAt(card, std::string(_("Rser negativa")));
        if (rpar && !(*rpar > 0)) stopAt(card, std::string(_("Rpar deve ser positiva")));
        if (cpar && *cpar < 0) stopAt(card, std::string(_("Cpar negativa")));
        auto part = [&](char letter, const std::string& suffix, int a, int b, Real v) {
            Flat& p = flats.emplace_back();
            p.card = &card;
            p.letter = letter;
            p.name = name + "." + suffix;
            p.node = {a, b, 0, 0};
            p.value[1] = v;
        };
        // "C1 a b rser=1 rpar=1meg" becomes C1 from a to a new node, C1.RSER from there to b, and
        // C1.RPAR from a to b. With rser=0 there is neither node nor part.
        if (rser && *rser > 0) {
            // e may move as the list grows: its node is set before the parts are added.
            const int mid = nodes.internal(name + ".s");
            e.node[1] = mid;
            part('R', "RSER", mid, ends[1], *rser);
        }
        // Joined to the outer ends, so the series resistor lies inside the parallel parts. No test
        // for 0 is needed, as that was refused above, while a Cpar of 0 is simply left out.
        if (rpar) part('R', "RPAR", ends[0], ends[1], *rpar);
        if (cpar && *cpar > 0) part('C', "CPAR", ends[0], ends[1], *cpar);
    }

    // passive() keeps one of these even without a model, as the holder of the line's own tc1 and
    // tc2; the defaults then mean no change with temperature about 27 °C.
    struct PassiveModel {
        std::optional<Real> value;  // r=, c=, l=: the value of a line that gives none
        Real tc1 = 0, tc2 = 0, tnom = 27;
    };

    // .model NAME R|RES|C|CAP|L|IND (...): the temperature coefficients, TNOM and a value.
    PassiveModel passiveModel(const Card& card, const Frame& frame, char letter) {
        Fields f = fieldsOf(card);
        needFields(card, f, 3, std::string(_("o tipo do modelo")));
        const std::string type = lower(f.positional[2].text);
        // The letter is the element's, or the one implied by the type when model() checks the
        // card. An R line that names a capacitor's model is caught here.
        const bool fits = letter == 'R'   ? type == "r" || type == "res"
                          : letter == 'C' ? type == "c" || type == "cap"
                                          : type == "l" || type == "ind";
        if (!fits) stopAt(card, std::string(std::string(_("modelo "))) + named(f.positional[2].text) + std::string(_(" näo é de ")) + letter);
        // Fields 0 to 2 are .model, the name and the type; the rest has to be in the form
        // key=value.
        if (f.positional.size() > 3) unknownKey(card, f.positional[3].text);
        PassiveModel m;
        const char* own = letter == 'R' ? "r" : letter == 'C' ? "c" : "l";
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == own) m.value = v;
            else if (key == "tc1") m.tc1 = v;
            else if (key == "tc2") m.tc2 = v;
            else if (key == "tnom") m.tnom = v;
            else if (key == "kf" || key == "af") {}  // flicker noise, no part of the AC response
            else unknownKey(card, key);
        }
        return m;
    }

    // V and I: DC and transient values pass (they are no part of the small signal); AC
    // magnitude and phase in degrees make the complex value.
    void source(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 3, _("um dos nós"));
        nodesOf(e, frame, f, 2);
        // A source with no AC given keeps 0 and drives nothing in this analysis.
        Real magnitude = 0, phase = 0;
        const auto& p = f.positional;
        // The branches move k past the values that belong to their word, so the words may come in
        // varied order. A bare DC value is accepted in the first place after the nodes and nowhere
        // else.
        for (std::size_t k = 3; k < p.size(); ++k) {
            // An expression gets an empty word, so that its text is not taken for a keyword.
            std::string word = p[k].expression ? "" : lower(p[k].text);
            if (word == "dc") {
                if (k + 1 < p.size() && looksLikeValue(p[k + 1])) ++k;
            } else if (word == "ac") {
                // AC alone means magnitude 1 and phase 0; "AC 2" gives 2 at phase 0, and "AC 2 90"
                // gives both.
                magnitude = 1;
                if (k + 1 < p.size() && looksLikeValue(p[k + 1])) magnitude = valueOf(p[++k], frame.scope, card, notes);
                if (k + 1 < p.size() && looksLikeValue(p[k + 1])) phase = valueOf(p[++k], frame.scope, card, notes);
            } else if (word == "sin" || word == "pulse" || word == "exp" || word == "pwl" || word == "sffm" ||
                       word == "am") {
                while (k + 1 < p.size() && looksLikeValue(p[k + 1])) ++k;
            } else if (k == 3 && looksLikeValue(p[k])) {
                valueOf(p[k], frame.scope, card, notes);  // the DC value, checked and left
            } else if ((word == "portnum" || word == "z0") && e.letter == 'V' && k + 1 < p.size() &&
                       looksLikeValue(p[k + 1])) {
                Real v = valueOf(p[++k], frame.scope, card, notes);
                // Port 0 means that the source is no port, hence the floor of 1. The cast drops a
                // fraction: 2.7 gives 2.
                if (word == "portnum") e.port = static_cast<int>(std::min<Real>(std::max<Real>(v, 1), 1e6L));
                else e.z0 = v;
            } else {
                unknownKey(card, p[k].text);
            }
        }
        // Comes after the words, so ac= replaces a magnitude given as "AC 2" and leaves its phase
        // alone.
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "ac") magnitude = v;
            else if (key == "portnum" && e.letter == 'V') e.port = static_cast<int>(std::min<Real>(std::max<Real>(v, 1), 1e6L));
            else if (key == "z0" && e.letter == 'V') e.z0 = v;
            else if (key != "dc") unknownKey(card, key);
        }
        // An RF port: the source behind its reference impedance.
        if (e.port == 0 && e.z0 != 50) stopAt(card, _("z0 sem portnum"));
        // Tested once fields and keys are both read, since portnum and z0 may come in either form
        // and in either order. The negation refuses a NaN too.
        if (e.port != 0 && !(e.z0 > 0)) stopAt(card, _("z0 deve ser positiva"));
        // Quarter turns exactly, so that AC 1 90 has no real part at all.
        Real turns = phase / 90;
        // A phase of -90 is -1 turn; fmod keeps the sign, and adding 4 gives q = 3, so the value
        // is 0 - j times the magnitude. After that step q is from 0 to 3, as the tables need.
        if (turns == std::floor(turns) && std::fabs(turns) < 1e15L) {
            long q = static_cast<long>(std::fmod(turns, 4.0L));
            if (q < 0) q += 4;
            const Real re[] = {1, 0, -1, 0}, im[] = {0, 1, 0, -1};
            e.value[1] = magnitude * re[q];
            e.value[2] = magnitude * im[q];
        } else {
            Real radians = phase * 3.14159265358979323846264338327950288L / 180;
            e.value[1] = magnitude * std::cos(radians);
            e.value[2] = magnitude * std::sin(radians);
        }
    }

    // Words that introduce a form of controlled source. voltageControlled first tries the forms it
    // can read; one of these words still left after that is refused by name, not taken for a node
    // or a gain.
    static bool nonlinearForm(const std::string& w) {
        return w == "poly" || w == "value" || w == "table" || w == "laplace" || w == "vol" || w == "cur";
    }

    // E and G: a linear gain between two pairs of nodes; m= multiplies G's output.
    void voltageControlled(const Card& card, const Frame& frame, const Fields& f) {
        // These forms are handed off before newFlat is called, because their readers add elements
        // of their own. laplace= counts here as the sole key: with m= beside it, the check of the
        // keys further down refuses the line.
        if ((f.positional.size() > 3 && !f.positional[3].expression && lower(f.positional[3].text) == "laplace") ||
            (f.keyed.size() == 1 && f.keyed[0].first == "laplace"))
            return laplace(card, frame, f);
        if (f.positional.size() > 3 && !f.positional[3].expression && lower(f.positional[3].text) == "poly")
            return polynomial(card, frame, f);
        // VALUE={...} (or VALUE {...}), vol= for E and cur= for G: a linear expression.
        for (const auto& [key, token] : f.keyed)
            if (key == "value" || key == "vol" || key == "cur") return expressed(card, frame, f, token.text);
        // The form without "=": name, two nodes, the word VALUE and the expression make 5 fields.
        if (f.positional.size() == 5 && !f.positional[3].expression && lower(f.positional[3].text) == "value" &&
            f.positional[4].expression)
            return expressed(card, frame, f, f.positional[4].text);
        // Stops at the first expression, whose text must not be compared with keywords.
        for (std::size_t k = 1; k < f.positional.size() && !f.positional[k].expression; ++k)
            if (nonlinearForm(lower(f.positional[k].text)))
                stopAt(card, std::string(_("fonte controlada ")) + upper(f.positional[k].text) + std::string(_(" näo lida")));
        for (const auto& keyed : f.keyed)
            if (nonlinearForm(keyed.first)) stopAt(card, std::string(_("fonte controlada ")) + upper(keyed.first) + std::string(_(" näo lida")));
        // What is left is the plain form: the name, four nodes and the gain, given as a sixth
        // field or, for E, as gain=.
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 5, _("um dos nós"));
        nodesOf(e, frame, f, 4);
        Real m = 1;
        // Optional, so that a missing gain is told from a gain of 0, which is accepted.
        std::optional<Real> gain;
        if (f.positional.size() == 6) gain = valueOf(f.positional[5], frame.scope, card, notes);
        if (f.positional.size() > 6) unknownKey(card, f.positional[6].text);
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "m" && e.letter == 'G') m = v;
            else if (key == "gain" && e.letter == 'E') gain = v;
            else if ((key == "en" || key == "in") && e.letter == 'E') {
                // An op amp's input noise: en in series with the v+ input, in from each input.
                if (!(v >= 0)) stopAt(card, _("densidade de ruído negativa"));
                (key == "en" ? e.voltageNoise : e.currentNoise) = v;
            }
            else unknownKey(card, key);
        }
        if (!gain) stopAt(card, std::string(_("falta o ganho")));
        e.value[1] = *gain * m;
        if (e.letter == 'G') e.value[2] = e.value[3] = 1;  // pole and zero together: a plain VCCS
    }

    // E and G with POLY(n): c0 + c1 x1 + ... + cn xn and terms of higher order, which must
    // be zero (c0 is a DC offset, no part of the small signal).  E sums its terms as a
    // chain of sources in series through nodes of the conversion's own, G as sources side
    // by side.
    void polynomial(const Card& card, const Frame& frame, const Fields& f) {
        const auto& p = f.positional;
        if (!f.keyed.empty()) unknownKey(card, f.keyed[0].first);
        if (p.size() < 5 || !spiceNumber(p[4].text)) stopAt(card, std::string(_("esperava POLY(n)")));
        const Real dims = *spiceNumber(p[4].text);
        if (dims < 1 || dims > 10 || dims != std::floor(dims)) stopAt(card, _("POLY de 1 a 10 dimensöes"));
        const std::size_t n = static_cast<std::size_t>(dims);
        // Fields 0 to 4 are the name, two nodes, POLY and n, followed by n pairs of control nodes.
        // For POLY(2) the pairs fill fields 5 to 8 and c0 is field 9; the check below asks for c0
        // and at least one gain.
        const std::size_t first = 5 + 2 * n;  // the coefficients
        if (p.size() < first + 2) stopAt(card, _("faltam os nós ou os coeficientes do POLY"));
        std::vector<Real> c;
        for (std::size_t k = first; k < p.size(); ++k) c.push_back(valueOf(p[k], frame.scope, card, notes));
        // c holds c0 and then the n linear gains, so what lies past index n is of higher order.
        // Zeros written there are accepted.
        for (std::size_t k = n + 1; k < c.size(); ++k)
            if (c[k] != 0) stopAt(card, _("POLY com termos de ordem 2 ou mais näo lido (näo linear)"));
        const std::string name = upper(frame.prefix + p[0].text);
        const char letter = name[frame.prefix.size()];
        const int plus = node(frame, p[1].text), minus = node(frame, p[2].text);
        int from = plus;
        // Fewer gains than n may be given; the missing ones count as 0 and make no element. A gain
        // written as 0 does make one, which keeps the chain of an E whole.
        for (std::size_t k = 1; k <= n && k < c.size(); ++k) {
            const int a = node(frame, p[5 + 2 * (k - 1)].text), b = node(frame, p[6 + 2 * (k - 1)].text);
            // The last element must close the chain at the minus node, whether the dimensions or
            // the coefficients run out first.
            const bool last = k == n || k + 1 >= c.size();
            int to = minus;
            // "E1 a 0 POLY(2) c 0 d 0 0 2 3" gives 2 V(c) from a to a new node and 3 V(d) from
            // that node to 0, so the two add up. G needs no such nodes, as its currents meet at
            // plus and minus.
            if (letter == 'E' && !last) to = nodes.internal(name + "." + std::to_string(k));
            Flat& e = flats.emplace_back();
            e.card = &card;
            e.letter = letter;
            e.name = n == 1 ? name : name + "." + std::to_string(k);
            e.node = {letter == 'E' ? from : plus, letter == 'E' ? to : minus, a, b};
            e.value[1] = c[k];
            if (letter == 'G') e.value[2] = e.value[3] = 1;
            from = to;
        }
    }

    // Names are kept in lower case, with b empty for ground or when left out, so that v(A), v(a)
    // and v(a,0) are one term with one gain.
    struct LinearTerm {
        char what;  // 'v': V(a,b); 'i': I(source a)
        std::string a, b;
        Real gain = 0;
    };

    // The terms of an expression linear in node voltages and source currents: each
    // coefficient is the expression at that quantity 1 and the others 0, less its value
    // at all 0 (a DC offset, no part of the small signal); other values then check that
    // the expression is that sum.
    std::vector<LinearTerm> linearTerms(const Card& card, const Frame& frame, std::string_view text) {
        // The probe answers for a V() or I() met inside the expression and shares these two lists
        // with the code below. In the first evaluation "at" is still empty, so terms are listed
        // and given 0; later evaluations get the values set in "at".
        std::vector<LinearTerm> terms;
        std::vector<Real> at;
        Probe probe = [&](char what, const std::string& a, const std::string& b) -> Real {
            // Ground under another name becomes "0", which node() later turns back into node 0.
            const std::string la = isGround(a) ? "0" : lower(a), lb = isGround(b) ? "" : lower(b);
            for (std::size_t k = 0; k < terms.size(); ++k)
                if (terms[k].what == what && terms[k].a == la && terms[k].b == lb) return k < at.size() ? at[k] : 0;
            // The limit counts distinct terms: a repeated one was found by the loop above.
            if (terms.size() == 20) stopAt(card, _("termos demais na expressäo"));
            terms.push_back({what, la, lb});
            return 0;
        };
        // Finds the terms and the offset in one evaluation. For 2*v(a) - 3*v(b) + 1 it returns 1
        // and leaves two terms; the loop below then gets 3 - 1 = 2 and -2 - 1 = -3 as their gains.
        const Real offset = expressionValue(text, frame.scope, card, notes, &probe);
        const std::size_t n = terms.size();
        for (std::size_t k = 0; k < n; ++k) {
            at.assign(n, 0);
            at[k] = 1;
            // The right side is evaluated first, so terms[k] is looked up after the probe may have
            // made the vector grow and move.
            terms[k].gain = expressionValue(text, frame.scope, card, notes, &probe) - offset;
        }
        // A condition inside the expression can bring in a quantity that the evaluation at 0 did
        // not reach. The offset and gains were found without it, so such an expression is refused.
        if (terms.size() != n) stopAt(card, _("expressäo que muda de termos näo lida"));
        // v(a)*v(b) has offset 0 and both gains 0, yet the first trial sets 0.37 and 0.74 and gets
        // 0.2738, so it is refused. The factor k + 1 keeps the trial values unequal: with equal
        // ones v(a)*v(a) - v(b)*v(b) would pass for v(a) - v(b).
        for (Real trial : {0.37L, -2.5L, 7.0L}) {
            // scale adds up magnitudes, so terms that nearly cancel in sum do not make the
            // tolerance too tight for ordinary rounding.
            Real sum = offset, scale = std::fabs(offset);
            at.assign(n, 0);
            for (std::size_t k = 0; k < n; ++k) {
                at[k] = trial * Real(k + 1);
                sum += terms[k].gain * at[k];
                scale += std::fabs(terms[k].gain * at[k]);
            }
            Real got = expressionValue(text, frame.scope, card, notes, &probe);
            // The negated comparison refuses a NaN as well.
            if (!(std::fabs(got - sum) <= 1e-12L * scale))
                stopAt(card, _("expressäo näo linear em V() e I() näo lida (só fontes lineares)"));
        }
        return terms;
    }

    // A source whose output is a linear expression: E (a voltage) sums its terms as a
    // chain of sources in series, G (a current) side by side; V() terms become E or G,
    // I() terms H or F.
    void expressed(const Card& card, const Frame& frame, const Fields& f, std::string_view text, char kind = 0) {
        // kind is the output wanted, E for a voltage or G for a current, and 0 takes the element's
        // own letter. behavioural has to pass it, because the letter B is neither.
        const std::string name = upper(frame.prefix + f.positional[0].text);
        if (!kind) kind = name[frame.prefix.size()];
        needFields(card, f, 3, _("um dos nós"));
        expressedAt(card, frame, text, kind, name, node(frame, f.positional[1].text), node(frame, f.positional[2].text));
    }

    // Takes node numbers and a name instead of fields, so that laplace can put its input on a node
    // it has made itself.
    void expressedAt(const Card& card, const Frame& frame, std::string_view text, char kind, const std::string& name,
                     int plus, int minus) {
        std::vector<LinearTerm> terms = linearTerms(card, frame, text);
        // A term that cancels, as v(a) in v(a) - v(a), would add a source of gain 0 and, for E, a
        // needless node.
        std::erase_if(terms, [](const LinearTerm& t) { return t.gain == 0; });
        if (terms.empty()) {
            // A constant: a voltage of 0 in the small signal (a short), or no current at all.
            if (kind == 'E') {
                Flat& e = flats.emplace_back();
                e.card = &card, e.letter = 'V', e.name = name, e.node = {plus, minus, 0, 0};
            }
            return;
        }
        int from = plus;
        // E1 from out to 0 with 2*v(a) + 5*i(v1) becomes E1.1, an E of gain 2 from out to a new
        // node, and E1.2, an H of gain 5 from there to 0 that refers to V1. The last term ends at
        // minus itself, so a single term makes no extra node and keeps the plain name.
        for (std::size_t k = 0; k < terms.size(); ++k) {
            const LinearTerm& t = terms[k];
            int to = minus;
            if (kind == 'E' && k + 1 < terms.size()) to = nodes.internal(name + "." + std::to_string(k + 1));
            Flat& e = flats.emplace_back();
            e.card = &card;
            e.name = terms.size() == 1 ? name : name + "." + std::to_string(k + 1);
            const int a = kind == 'E' ? from : plus, b = kind == 'E' ? to : minus;
            if (t.what == 'v') {
                e.letter = kind;
                e.node = {a, b, node(frame, t.a), t.b.empty() ? 0 : node(frame, t.b)};
                if (kind == 'G') e.value[2] = e.value[3] = 1;
            } else {
                e.letter = kind == 'E' ? 'H' : 'F';
                e.node = {a, b, 0, 0};
                // Same prefix and upper case as in newFlat, so the name matches that of a source
                // in this frame.
                e.ref[0] = upper(frame.prefix + t.a);
            }
            e.value[1] = t.gain;
            from = to;
        }
    }

    // E and G LAPLACE {input} {H(s)}, or with the controlling nodes and laplace={H(s)}:
    // the input (linear in V() and I()) on a node u of its own, then H = N/D in the
    // observable canonical form, its states x1..xn integrators made of a capacitor to
    // ground and VCCSs, s scaled by w (the size of D's roots) so that the gains are of
    // order 1: p = s/w, D monic in p, H = c + R/D with deg R < n,
    //   p·x1 = -d0·xn + r0·u,   p·xk = x(k-1) - d(k-1)·xn + r(k-1)·u,   y = xn + c·u;
    // E's output voltage or G's output current is y.
    void laplace(const Card& card, const Frame& frame, const Fields& f) {
        const std::string name = upper(frame.prefix + f.positional[0].text);
        const char kind = name[frame.prefix.size()];
        needFields(card, f, 3, _("um dos nós"));
        const int plus = node(frame, f.positional[1].text), minus = node(frame, f.positional[2].text);
        std::string input, function;
        // The word form has 6 fields: name, two nodes, LAPLACE and two expressions. The keyed form
        // has 5, the name and four nodes, of which the last two control.
        if (f.positional.size() == 6 && f.positional[4].expression && f.positional[5].expression && f.keyed.empty()) {
            input = f.positional[4].text, function = f.positional[5].text;
        } else if (f.positional.size() == 5 && f.keyed.size() == 1 && f.keyed[0].first == "laplace") {
            // Written out as text so that both forms go through the same reader of linear
            // expressions.
            input = "v(" + f.positional[3].text + "," + f.positional[4].text + ")", function = f.keyed[0].second.text;
        } else {
            stopAt(card, _("esperava LAPLACE {entrada} {funçäo de s} ou nós de controle e laplace={funçäo de s}"));
        }
        RationalFunction h = laplaceFunction(function, frame.scope, card, notes);
        // Coefficients run from the constant term up, so index n belongs to the highest power of
        // s. n = 0 is a plain gain without states.
        const std::size_t n = h.denominator.size() - 1;
        if (h.numerator.size() > n + 1) stopAt(card, _("LAPLACE impróprio: o numerador tem grau maior que o denominador"));
        // w: the largest |d_k/d_n|^(1/(n-k)), a bound of the roots' size (1 for a constant).
        Real w = 0;
        // For D = 1 + 0.001 s, n is 1 and w = |1 / 0.001|^1 = 1000 rad/s.
        for (std::size_t k = 0; k < n; ++k)
            if (h.denominator[k] != 0)
                w = std::max(w, std::pow(std::fabs(h.denominator[k] / h.denominator[n]), 1 / Real(n - k)));
        // With no lower coefficient other than 0, as in 1/s, w is still 0 here and could not serve
        // as a divisor below.
        if (!(w > 0) || !std::isfinite(w)) w = 1;
        std::vector<Real> d(n + 1), c(n + 1, 0);
        for (std::size_t k = 0; k <= n; ++k) {
            // Putting s = w p and dividing N and D by the same number leaves H as it was and
            // brings d[n] to 1. For D = 1 + 0.001 s and N = 1 this gives d = {1, 1} and c = {1,
            // 0}, that is H = 1 / (p + 1).
            const Real scale = std::pow(w, Real(k) - Real(n)) / h.denominator[n];
            d[k] = h.denominator[k] * scale;
            if (k < h.numerator.size()) c[k] = h.numerator[k] * scale;
        }
        // Coefficients far apart in size can overflow in pow. Both lists are checked before the
        // first element is added.
        for (Real v : d)
            if (!std::isfinite(v)) stopAt(card, _("valor fora do alcance"));
        for (Real v : c)
            if (!std::isfinite(v)) stopAt(card, _("valor fora do alcance"));
        const int u = nodes.internal(name + ".u");
        // Whatever the input is made of, I() terms included, it becomes a voltage on u; the parts
        // below then read u and the states alone.
        expressedAt(card, frame, input, 'E', name + ".U", u, 0);
        // The four nodes are the two of the output, then the two of the control. A G drives its
        // current from the first node through itself to the second, so {0, x, ...} feeds current
        // into x.
        auto flat = [&](char letter, const std::string& part, std::array<int, 4> at, Real value) {
            Flat& e = flats.emplace_back();
            e.card = &card, e.letter = letter, e.name = name + "." + part, e.node = at, e.value[1] = value;
            if (letter == 'G') e.value[2] = e.value[3] = 1;
        };
        // Index 0 stays unused, so that x[k] is the xk of the formulas above.
        std::vector<int> x(n + 1, 0);
        // The state nodes are made before the parts, because a state refers to the one before it
        // and to the last one.
        for (std::size_t k = 1; k <= n; ++k) x[k] = nodes.internal(name + ".x" + std::to_string(k));
        for (std::size_t k = 1; k <= n; ++k) {
            const std::string state = "X" + std::to_string(k);
            // A capacitor of 1/w takes the current s x / w = p x, the left side of the state's
            // equation; the G parts that follow supply the right side, a part with coefficient 0
            // being left out.
            flat('C', state, {x[k], 0, 0, 0}, 1 / w);
            if (k > 1) flat('G', state + "P", {0, x[k], x[k - 1], 0}, 1);
            if (d[k - 1] != 0) flat('G', state + "D", {0, x[k], x[n], 0}, -d[k - 1]);
            // The remainder of dividing N by D. For s / (s + 1000), w = 1000, d = {1, 1} and c =
            // {0, 1}, so r = 0 - 1 * 1 = -1 and H = 1 - 1 / (p + 1).
            const Real r = c[k - 1] - c[n] * d[k - 1];
            if (r != 0) flat('G', state + "N", {0, x[k], u, 0}, r);
        }
        // c[n] is the gain at very high frequency. It is 0 when N has a lower degree than D, and
        // the path straight from u is then not needed.
        const bool direct = c[n] != 0;
        if (kind == 'E') {
            if (n == 0) {
                // Without states c[0] is the entire gain. It is also c[n], so the direct part must
                // not be added beside it.
                flat('E', "Y", {plus, minus, u, 0}, c[0]);
            } else {
                // Voltages add in series: the states' part down to mid, the direct part from mid
                // to minus. Without the direct part Y reaches minus by itself.
                const int mid = direct ? nodes.internal(name + ".y") : minus;
                flat('E', "Y", {plus, mid, x[n], 0}, 1);
                if (direct) flat('E', "C", {mid, minus, u, 0}, c[n]);
            }
        } else {
            // Currents add side by side, so no middle node is needed. A constant H of 0 leaves no
            // output part, which is the same as no current.
            if (n > 0) flat('G', "Y", {plus, minus, x[n], 0}, 1);
            if (direct) flat('G', "C", {plus, minus, u, 0}, c[n]);
        }
        // One line of the deck has become a group of elements, so the user is told their order and
        // scale.
        notes.lines.push_back("[*] " + lineName(card) + ": " +
                              platform::fill(_("LAPLACE de ordem %1: integradores C e G, escala %2 rad/s"),
                                             {std::to_string(n), shell::numberText(w)}));
    }

    // B: V={...} or I={...}, linear in node voltages and source currents.
    void behavioural(const Card& card, const Frame& frame, const Fields& f) {
        // Exactly the name, two nodes and one key are allowed, because expressed() does not look
        // for surplus fields.
        if (f.positional.size() != 3 || f.keyed.size() != 1 || (f.keyed[0].first != "v" && f.keyed[0].first != "i"))
            stopAt(card, _("esperava B nó nó V={expressäo} ou I={expressäo}"));
        expressed(card, frame, f, f.keyed[0].second.text, f.keyed[0].first == "v" ? 'E' : 'G');
    }

    // F and H: controlled by the current through a named voltage source.
    void currentControlled(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 5, std::string(_("a fonte de controle e o ganho")));
        if (f.positional.size() > 5) unknownKey(card, f.positional[5].text);
        nodesOf(e, frame, f, 2);
        // The controlling source is sought by name within this frame. Whether it exists is not
        // checked here, as it may stand further down the deck.
        e.ref[0] = upper(frame.prefix + f.positional[3].text);
        Real m = 1;
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "m" && e.letter == 'F') m = v;
            else unknownKey(card, key);
        }
        e.value[1] = valueOf(f.positional[4], frame.scope, card, notes) * m;
    }

    void coupling(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 4, std::string(_("os dois indutores e o acoplamento")));
        if (f.positional.size() > 4 || !f.keyed.empty()) stopAt(card, std::string(_("sobram campos")));
        // The two inductors are named, not joined by nodes, and must belong to the same frame as
        // the K line.
        e.ref[0] = upper(frame.prefix + f.positional[1].text);
        e.ref[1] = upper(frame.prefix + f.positional[2].text);
        e.value[3] = valueOf(f.positional[3], frame.scope, card, notes);
        // A negative coupling passes, as its sign gives the sense of the windings. The negated
        // test refuses a NaN.
        if (!(std::fabs(e.value[3]) <= 1)) stopAt(card, _("acoplamento de módulo maior que 1"));
    }

    // T: Zo and the delay, given as TD or as a normalized length NL at a frequency F.
    void lossless(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 5, _("um dos nós"));
        if (f.positional.size() > 5) unknownKey(card, f.positional[5].text);
        nodesOf(e, frame, f, 4);
        std::optional<Real> z0, td, freq;
        // A quarter of a wavelength when NL is left out: F = 1e8 then gives a delay of 0.25 / 1e8
        // = 2.5 ns.
        Real nl = 0.25L;
        for (const auto& [key, token] : f.keyed) {
            Real v = valueOf(token, frame.scope, card, notes);
            if (key == "z0" || key == "zo") z0 = v;
            else if (key == "td") td = v;
            else if (key == "f") freq = v;
            else if (key == "nl") nl = v;
            else unknownKey(card, key);
        }
        if (!z0 || *z0 <= 0) stopAt(card, std::string(_("falta Z0 positivo")));
        if (!td && !freq) stopAt(card, std::string(_("falta TD ou F")));
        // F is checked just where it is used, when TD is missing; if both are given, TD sets the
        // delay.
        if (!td && *freq <= 0) stopAt(card, std::string(_("F deve ser positiva")));
        e.value[1] = *z0;
        e.value[2] = td ? *td : nl / *freq;
        // Catches a TD or NL of 0 or below, which the tests above let through.
        if (e.value[2] <= 0) stopAt(card, std::string(_("o atraso da linha deve ser positivo")));
    }

    void lossy(const Card& card, const Frame& frame, const Fields& f) {
        Flat& e = newFlat(card, frame, f);
        needFields(card, f, 6, _("os nós ou o modelo"));
        if (f.positional.size() > 6 || !f.keyed.empty()) stopAt(card, std::string(_("sobram campos")));
        nodesOf(e, frame, f, 4);
        const Card* modelCard = frame.model(lower(f.positional[5].text));
        if (!modelCard) stopAt(card, std::string(_("modelo ")) + named(f.positional[5].text) + std::string(_(" desconhecido")));
        // Read in the frame of the O line, so one .model can give different lines in different
        // calls.
        Model m = model(*modelCard, frame);
        // A resistor, capacitor or inductor model gets this far; an LTRA model without LEN has
        // already been stopped in model().
        if (!m.lengthGiven) stopAt(card, std::string(_("modelo ")) + named(f.positional[5].text) + std::string(_(" näo é uma linha LTRA")));
        // Constants per unit of length become totals: r = 10 with len = 2 gives 20.
        e.value[1] = m.r * m.length;
        e.value[2] = m.c * m.length;
    }

    void call(const Card& card, const Frame& frame, const Fields& f, int depth) {
        needFields(card, f, 2, std::string(_("o nome do subcircuito")));
        // An X line ends with the subcircuit's name, so the fields between the first and the last
        // are its nodes.
        const std::string& subName = f.positional.back().text;
        // Searched from the definition this line stands in outward, so an inner .subckt hides an
        // outer one of the same name.
        const Definition* d = frame.definition->find(lower(subName));
        if (!d) stopAt(card, std::string(_("subcircuito ")) + named(subName) + std::string(_(" desconhecido")));
        std::size_t given = f.positional.size() - 2;
        // The counts must agree, because node() uses a port's place in the definition as an index
        // into the nodes of the call.
        if (given != d->ports.size())
            stopAt(card, std::string(_("o subcircuito ")) + named(subName) + std::string(_(" tem ")) + std::to_string(int(d->ports.size())) +
                             std::string(_(" terminais, a chamada dá ")) + std::to_string(int(given)));
        // Also what ends a subcircuit that calls itself, directly or through others.
        if (depth >= deepestNesting) stopAt(card, _("subcircuitos chamados uns nos outros a mais de 10 níveis"));
        // The call stays in the list as an X entry with a note and no nodes set here. e is done
        // with before expand adds more elements.
        Flat& e = newFlat(card, frame, f);
        e.note = std::string(_("subcircuito ")) + quoted(d->name);
        std::vector<int> ports;
        // Resolved in the caller's frame, so a node handed down through several levels keeps one
        // number.
        for (std::size_t k = 1; k + 1 < f.positional.size(); ++k) ports.push_back(node(frame, f.positional[k].text));
        Frame inner;
        inner.caller = &frame;
        inner.definition = d;
        inner.prefix = frame.prefix + f.positional[0].text + ".";
        inner.ports = &ports;
        inner.scope.parent = &frame.scope;
        // Evaluated in order within the inner scope, so a default can use the ones before it on
        // the .subckt line.
        for (const auto& [key, token] : d->defaults) inner.scope.values[key] = valueOf(token, inner.scope, *d->card, notes);
        // The call's values are computed in the caller's scope: w={w} hands the caller's w down. A
        // key without a default on the .subckt line is refused, which catches a misspelled
        // parameter.
        for (const auto& [key, token] : f.keyed) {
            if (!inner.scope.values.count(key)) unknownKey(card, key);
            inner.scope.values[key] = valueOf(token, frame.scope, card, notes);
        }
        expand(inner, depth + 1);
    }

    // Bounds the work, which the nesting limit alone does not: ten levels of ten calls to the next
    // one would reach ten thousand million lines. Both passes over a body count here.
    void visit(const Card& card) {
        if (++visits > mostVisited) stopAt(card, std::string(_("subcircuitos grandes demais")));
    }

    // .func name(a, b) {expression}, the braces or quotes optional, an "=" before them too.
    void function(const Card& card, Frame& frame) {
        // 5 is the length of ".func".
        std::string_view rest = trimmed(std::string_view(card.text).substr(5));
        // The first closing parenthesis ends the argument list; those of the expression come after
        // it.
        std::size_t open = rest.find('('), close = rest.find(')');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open)
            stopAt(card, _("esperava .func nome(argumentos) {expressäo}"));
        std::string name = lower(trimmed(rest.substr(0, open)));
        if (name.empty()) stopAt(card, _("falta o nome da funçäo"));
        Function f;
        // Cuts one name off at each comma: "a, b" gives a, then b. A blank between two commas
        // stops the deck, while empty parentheses give a function without arguments.
        for (std::string_view args = rest.substr(open + 1, close - open - 1); !trimmed(args).empty();) {
            std::size_t comma = args.find(',');
            std::string arg = lower(trimmed(args.substr(0, comma)));
            if (arg.empty()) stopAt(card, std::string(_("argumento sem nome")));
            f.parameters.push_back(arg);
            if (comma == std::string_view::npos) break;
            args.remove_prefix(comma + 1);
        }
        std::string_view body = trimmed(rest.substr(close + 1));
        if (!body.empty() && body.front() == '=') body = trimmed(body.substr(1));
        // Asks for two characters, so that a lone quote is not taken for both ends.
        if (body.size() >= 2 && ((body.front() == '{' && body.back() == '}') || (body.front() == '\'' && body.back() == '\'')))
            body = body.substr(1, body.size() - 2);
        if (trimmed(body).empty()) stopAt(card, _("falta a expressäo da funçäo"));
        f.body = std::string(body);
        // Kept as text, since the arguments have no values yet. A later .func of the same name in
        // this frame replaces it.
        frame.scope.functions[name] = std::move(f);
    }

    // Runs in a frame's first pass, so node() knows the names before that frame's elements are
    // read, even those above the line.
    void global(const Card& card) {
        Fields f = fieldsOf(card);
        if (!f.keyed.empty()) stopAt(card, _("esperava .global e nomes de nós"));
        for (std::size_t k = 1; k < f.positional.size(); ++k) {
            if (isGround(f.positional[k].text)) continue;
            globals.insert(lower(f.positional[k].text));
        }
    }

    // Commands that change nothing in the small-signal AC response.
    static bool passedOverCommand(const std::string& w) {
        static constexpr const char* words[] = {".print", ".plot",  ".probe",  ".save",    ".op",      ".tran",
                                                ".dc",    ".disto", ".pz",     ".sens",    ".tf",      ".four",
                                                ".meas",  ".measure", ".width", ".ic",     ".nodeset", ".csparam",
                                                ".options", ".option", ".opt"};
        for (const char* p : words)
            if (w == p) return true;
        return false;
    }

    // Records a skipped command once, however often it occurs, with the options under a flag of
    // their own. The first voltage named by an output command of the deck itself becomes the
    // output.
    void passOver(const Card& card, const Frame& frame, const std::string& word) {
        const bool options = word == ".options" || word == ".option" || word == ".opt";
        if (options) optionsPassed = true;
        else if (std::find(passedOver.begin(), passedOver.end(), word) == passedOver.end()) passedOver.push_back(word);
        // A set outputCard means that the output is chosen. Lines inside a subcircuit are left
        // out, since a bare node name would not say which call it belongs to.
        if (outputCard || frame.definition->parent) return;
        if (word == ".print" || word == ".plot" || word == ".probe" || word == ".meas" || word == ".measure") {
            std::string name = firstVoltage(card.text);
            if (!name.empty()) outputName = name, outputCard = &card;
        }
    }

    // The first node of the first voltage a line names: v(out), vdb(out,ref), vm, vp, vr,
    // vi, vph of out.
    static std::string firstVoltage(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            // A match must begin a word: the v in "dev(out)" is no voltage.
            if (i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_')) continue;
            std::size_t j = i;
            while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
            // The full run of letters is compared, so "vdb" is not cut down to "v" and a longer
            // word such as "value" is passed over.
            std::string word = lower(text.substr(i, j - i));
            if (word != "v" && word != "vdb" && word != "vm" && word != "vp" && word != "vr" && word != "vi" &&
                word != "vph")
                continue;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j == text.size() || text[j] != '(') continue;
            // "vdb(out,ref)" ends at the comma and gives "out".
            std::size_t end = text.find_first_of(",)", j + 1);
            // With no comma or parenthesis left in the text, a later voltage could not be complete
            // either.
            if (end == std::string_view::npos) return {};
            return std::string(trimmed(text.substr(j + 1, end - j - 1)));
        }
        return {};
    }

    // .if/.elseif/.else/.endif, decided on the parameters above each condition: which
    // cards of a body are read.
    std::vector<char> activeCards(const std::vector<const Card*>& body, Frame& frame) {
        // One .if not yet closed. parentOn tells whether the text around it is read, on whether
        // its present branch is, and taken whether a branch has been chosen, after which the later
        // ones stay off.
        struct Open {
            bool parentOn, on, taken;
            const Card* card;
        };
        std::vector<Open> open;
        std::vector<char> active(body.size(), 0);
        auto on = [&] { return open.empty() || open.back().on; };
        // skip is the length of the command word, 3 for ".if" and 7 for ".elseif". Any result
        // other than 0 counts as true.
        auto condition = [&](const Card& card, std::size_t skip) {
            std::string_view text = trimmed(std::string_view(card.text).substr(skip));
            if (text.empty()) stopAt(card, _("falta a condiçäo"));
            return expressionValue(text, frame.scope, card, notes) != 0;
        };
        for (std::size_t k = 0; k < body.size(); ++k) {
            const Card& card = *body[k];
            visit(card);
            std::string word = firstWord(card.text);
            if (word == ".if") {
                if (open.size() == 100) stopAt(card, _(".if aninhados demais"));
                bool parent = on();
                // Inside a part that is off the condition is not evaluated, as the parameters it
                // uses may not have been set.
                bool now = parent && condition(card, 3);
                open.push_back({parent, now, now, &card});
            } else if (word == ".elseif" || word == ".else" || word == ".endif") {
                if (open.empty()) stopAt(card, word + std::string(_(" sem .if")));
                Open& o = open.back();
                if (word == ".endif") {
                    open.pop_back();
                } else if (word == ".else") {
                    // With .if 0, .elseif 1 and .else, the first leaves taken false, the second
                    // sets on and taken, and the third is therefore off.
                    o.on = o.parentOn && !o.taken;
                    o.taken = true;
                } else {
                    // Once a branch is taken, the conditions after it are not evaluated.
                    o.on = o.parentOn && !o.taken && condition(card, 7);
                    o.taken = o.taken || o.on;
                }
            } else if (on()) {
                // Definition cards are marked as well as elements; the condition commands
                // themselves stay at 0, so expand passes over them.
                active[k] = 1;
                // Parameters and functions where they stand, so that a condition below
                // sees them; models by name.
                if (word == ".param") param(card, frame);
                else if (word == ".global") global(card);
                else if (word == ".temp") temperature(card, frame);
                else if (word == ".func") function(card, frame);
                else if (word == ".model") frame.models[modelName(card)] = &card;
            }
        }
        if (!open.empty()) stopAt(*open.back().card, std::string(_("falta o .endif")));
        return active;
    }

    // The frame's definition, prefix and ports must be set before this is called. depth is 0 for
    // the deck and grows by one with each call inside another, for the limit in call().
    void expand(Frame& frame, int depth) {
        const std::vector<const Card*>& body = frame.definition->body;
        // Parameters and models first, so that a line may use one defined below it.
        const std::vector<char> active = activeCards(body, frame);
        for (std::size_t k = 0; k < body.size(); ++k) {
            if (!active[k]) continue;
            const Card* card = body[k];
            visit(*card);
            std::string word = firstWord(card->text);
            // These did their work in the first pass. So did .temp, which is why its branch below
            // is empty.
            if (word == ".param" || word == ".func" || word == ".global") continue;
            if (word == ".model") {
                // Checks the model even if no element uses it; the result is dropped.
                model(*card, frame);
            } else if (word == ".ac") {
                ac(*card, frame);
            } else if (word == ".temp") {
            } else if (word == ".noise") {
                noiseLine(*card, frame);
            } else if (passedOverCommand(word)) {
                passOver(*card, frame, word);
            } else if (word == ".title") {
                // Takes the place of the title handed to expandDeck; 6 is the length of ".title".
                title = std::string(trimmed(std::string_view(card->text).substr(6)));
            } else if (word[0] == '.') {
                // A command that is neither read nor listed as harmless stops the deck, so that it
                // is not dropped without a word.
                stopAt(*card, std::string(std::string(_("comando "))) + named(word) +
                                  std::string(_(" näo lido")));
            } else {
                // A failure raised while an element is read is given that element's card. Under
                // nested calls it passes through here once per level, the innermost element first.
                try {
                    element(*card, frame, depth);
                } catch (ReadFailure& failure) {
                    placeAt(failure, *card);
                    throw;
                }
            }
        }
    }

    void element(const Card& card, const Frame& frame, int depth) {
        Fields f = fieldsOf(card);
        if (f.positional.empty() || f.positional[0].expression) stopAt(card, std::string(_("linha sem elemento")));
        // The first letter decides, in either case. The cases that call stopAt do not fall
        // through, as it does not return.
        switch (std::toupper(static_cast<unsigned char>(f.positional[0].text[0]))) {
            case 'R': case 'C': case 'L': return passive(card, frame, f);
            case 'V': case 'I': return source(card, frame, f);
            case 'E': case 'G': return voltageControlled(card, frame, f);
            case 'F': case 'H': return currentControlled(card, frame, f);
            case 'K': return coupling(card, frame, f);
            case 'T': return lossless(card, frame, f);
            case 'O': return lossy(card, frame, f);
            case 'X': return call(card, frame, f, depth);
            case 'D': stopAt(card, _("diodo näo lido (só o subconjunto linear)"));
            case 'Q': stopAt(card, _("transistor bipolar näo lido: escreva o seu modelo linear com E, F, G e H"));
            case 'M': stopAt(card, _("transistor MOS näo lido: escreva o seu modelo linear com G e R"));
            case 'J': case 'Z': stopAt(card, _("transistor näo lido (só o subconjunto linear)"));
            case 'B': return behavioural(card, frame, f);
            default: stopAt(card, std::string(_("elemento ")) + named(f.positional[0].text) + std::string(_(" näo lido")));
        }
    }
};

}  // namespace

// top must be the definition without a parent, which is how the deck's own lines are told from
// those of a subcircuit. controlAc is a sweep to fall back on, with an empty text when there is
// none.
Expanded expandDeck(const Definition& top, std::string title, const Card& controlAc) {
    Expansion x;
    x.title = std::move(title);
    Frame frame;
    frame.definition = &top;
    // The deck's own lines are each visited twice (definitions, then elements): a deck
    // written out flat is as large as memory holds; only what calls multiply is bounded.
    x.mostVisited = mostVisits + 2 * static_cast<long>(top.body.size());
    x.expand(frame, 0);
    if (!x.sweep.given && !controlAc.text.empty()) {
        // Read after the expansion, when the deck's parameters are known, and in the deck's own
        // frame, since the numbers may use them.
        Fields f = fieldsOf(controlAc);
        x.needFields(controlAc, f, 5, _("dec, oct ou lin, os pontos e as duas freqüências"));
        x.sweep = x.sweepOf(controlAc, frame, f, 1);
        x.notes.lines.push_back("[*] " + lineName(controlAc) + std::string(_(": a varredura do ac do bloco .control")));
    }
    // Moves out the Expanded part alone; the line counter and the global names end here with x.
    return std::move(static_cast<Expanded&>(x));
}

}  // namespace circuit::spice
