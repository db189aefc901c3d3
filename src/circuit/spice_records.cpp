#include "circuit/spice_records.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "circuit/netlist_reader.hpp"
#include "circuit/node_merging.hpp"
#include "circuit/read_failure.hpp"
#include "platform/cp437.hpp"
#include "platform/messages.hpp"
#include "shell/number_text.hpp"

namespace circuit::spice {
namespace {

// One listing line for each record or note, paged by its own count.
struct DeckListing {
    Listing& out;
    int lines = 1;
    void line(const std::string& highlighted, const std::string& plain) {
        if (!out.on) return;
        out.highlight(highlighted);
        out.plain(plain);
        out.lineEnd();
        out.page(++lines);
    }
};

struct Record {
    Kind kind;
    std::string name;
    std::array<int, 5> node{};  // [1..4]
    std::array<Real, 5> value{};
};

struct Conversion {
    Expanded& x;
    Circuit& c;
    DeckListing& out;
    std::vector<std::vector<std::size_t>> controllers;  // by flat index of a V: its F and H
    std::vector<std::size_t> coupledBy;                 // by flat index of an L or K: its group's first K, or npos
    // Inductors coupled by K lines, a group for each set the K lines join: two with
    // |k| < 1 are a transformer N; two with |k| = 1 an inductor and an ideal transformer
    // (an E and an F through the node mid); more, the inverse of their inductance matrix.
    struct Coupling {
        std::vector<std::size_t> inductors, couplings;  // flat indices, in deck order
        int mid = 0;
    };
    std::vector<Coupling> couplings;
    std::unordered_map<std::size_t, std::size_t> groupAt;        // by a group's first K: its index
    std::vector<std::array<std::size_t, 2>> coupledPair;         // by flat index of a K: its inductors
    std::vector<std::pair<int, int>> ends;              // by flat index: the nodes a V, F or H uses in the chain
    std::vector<std::array<int, 2>> extraNodes;         // by flat index of T or O: the floating port's nodes

    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    std::size_t byName(const std::unordered_map<std::string, std::size_t>& names, const std::string& name,
                       char letter, const Flat& user, std::string_view what) {
        auto it = names.find(name);
        if (it == names.end() || x.flats[it->second].letter != letter)
            stopAt(*user.card, std::string(what) + " " + named(name) + std::string(_(" näo encontrado")));
        return it->second;
    }

    void resolve() {
        const std::size_t n = x.flats.size();
        controllers.assign(n, {});
        coupledBy.assign(n, none);
        ends.resize(n);
        extraNodes.assign(n, {0, 0});
        std::unordered_map<std::string, std::size_t> names;
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& e = x.flats[i];
            if (e.letter != 'V' && e.letter != 'L') continue;
            if (!names.emplace(e.name, i).second) stopAt(*e.card, std::string(_("nome repetido ")) + named(e.name));
        }
        for (std::size_t i = 0; i < n; ++i) {
            Flat& e = x.flats[i];
            if (e.letter == 'F' || e.letter == 'H') controllers[byName(names, e.ref[0], 'V', e, _("fonte de tensäo"))].push_back(i);
        }
        groupCouplings(names);
        // The current through a voltage source a-b flows through a chain: the source
        // (unless it is 0 V), then the short circuit of each F and H it controls, each
        // with the same current.  The points between them are new nodes.
        for (std::size_t i = 0; i < n; ++i) ends[i] = {x.flats[i].node[0], x.flats[i].node[1]};
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& v = x.flats[i];
            if (controllers[i].empty()) continue;
            std::vector<std::size_t> chain;
            if (!zeroSource(v)) chain.push_back(i);
            chain.insert(chain.end(), controllers[i].begin(), controllers[i].end());
            int from = v.node[0];
            for (std::size_t k = 0; k < chain.size(); ++k) {
                int to = k + 1 == chain.size() ? v.node[1] : x.nodes.internal(x.flats[chain[k + 1]].name);
                ends[chain[k]] = {from, to};
                from = to;
            }
        }
        // A line whose two ports have their own references: its second port reaches
        // the circuit through an ideal 1:1 transformer (an E and an F).
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& e = x.flats[i];
            if ((e.letter == 'T' || e.letter == 'O') && e.node[1] != e.node[3])
                extraNodes[i] = {x.nodes.internal(e.name + ".c"), x.nodes.internal(e.name + ".e")};
        }
    }

    // The K lines' groups: each K joins the groups of its two inductors.
    void groupCouplings(const std::unordered_map<std::string, std::size_t>& names) {
        const std::size_t n = x.flats.size();
        std::vector<std::size_t> root(n);
        for (std::size_t i = 0; i < n; ++i) root[i] = i;
        auto find = [&](std::size_t i) {
            while (root[i] != i) i = root[i] = root[root[i]];
            return i;
        };
        std::vector<std::array<std::size_t, 2>>& pair = coupledPair;
        pair.assign(n, {none, none});
        std::map<std::pair<std::size_t, std::size_t>, std::size_t> seen;  // a pair's K
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& e = x.flats[i];
            if (e.letter != 'K') continue;
            for (int k = 0; k < 2; ++k) pair[i][k] = byName(names, e.ref[k], 'L', e, "indutor");
            if (pair[i][0] == pair[i][1])
                stopAt(*e.card, platform::fill(_("%1 acopla o indutor %2 a ele mesmo"), {named(e.name), named(e.ref[0])}));
            const auto [it, fresh] = seen.emplace(std::minmax(pair[i][0], pair[i][1]), i);
            if (!fresh)
                stopAt(*e.card, platform::fill(_("%1 e %2 acoplam o mesmo par de indutores"),
                                               {named(x.flats[it->second].name), named(e.name)}));
            root[find(pair[i][0])] = find(i);
            root[find(pair[i][1])] = find(i);
        }
        std::unordered_map<std::size_t, std::size_t> groupOf;  // by root
        for (std::size_t i = 0; i < n; ++i) {
            const Flat& e = x.flats[i];
            if (e.letter != 'K' && !(e.letter == 'L' && find(i) != i)) continue;
            auto [it, fresh] = groupOf.emplace(find(i), couplings.size());
            if (fresh) couplings.emplace_back();
            Coupling& g = couplings[it->second];
            (e.letter == 'K' ? g.couplings : g.inductors).push_back(i);
        }
        for (std::size_t k = 0; k < couplings.size(); ++k) {
            Coupling& g = couplings[k];
            std::size_t first = g.couplings.front();
            groupAt[first] = k;
            for (std::size_t i : g.inductors) coupledBy[i] = first;
            for (std::size_t i : g.couplings) coupledBy[i] = first;
            if (g.inductors.size() == 2 && std::fabs(x.flats[first].value[3]) == 1)
                g.mid = x.nodes.internal(x.flats[first].name + ".m");
        }
    }

    const Coupling& couplingOf(std::size_t k) const { return couplings[groupAt.at(k)]; }

    // The records of a group of coupled inductors, at its first K line.
    void coupled(const Flat& e, std::size_t i) {
        const Coupling& g = couplingOf(i);
        const std::size_t size = g.inductors.size();
        if (size == 2) {
            std::size_t l1 = g.inductors[0], l2 = g.inductors[1];
            if (x.flats[l1].name != e.ref[0]) std::swap(l1, l2);
            const Flat &p = x.flats[l1], &s = x.flats[l2];
            const Real k = e.value[3];
            if (std::fabs(k) < 1) {
                emit({Kind::N, e.name, {0, p.node[0], p.node[1], s.node[0], s.node[1]}, {0, p.value[1], s.value[1], k}}, e);
                return;
            }
            // k = ±1: v2 = n·v1 with n = k·√(L2/L1), and v1 = s·L1·(i1 + n·i2): the
            // primary's current is the magnetizing inductor's L1 less n times the
            // secondary's, which the F senses between mid and the secondary's far end.
            const Real ratio = k * std::sqrt(s.value[1] / p.value[1]);
            emit({Kind::L, p.name, {0, p.node[0], p.node[1]}, {0, p.value[1]}}, e);
            emit({Kind::E, e.name + ".E", {0, s.node[0], g.mid, p.node[0], p.node[1]}, {0, ratio}}, e);
            emit({Kind::F, e.name + ".F", {0, p.node[1], p.node[0], g.mid, s.node[1]}, {0, ratio}}, e);
            note(e, platform::fill(_("k = 1: indutor %1 e transformador ideal de razäo %2"),
                                   {named(p.name), shell::numberText(ratio)}));
            return;
        }
        // The inductance matrix and its inverse from Cholesky's factors, which also show it
        // positive definite: a singular one (|k| = 1 among three or more) or an
        // indefinite one has no inverse to stamp.
        using Matrix = Eigen::Matrix<Real, Eigen::Dynamic, Eigen::Dynamic>;
        Matrix m = Matrix::Zero(size, size);
        std::unordered_map<std::size_t, Eigen::Index> winding;  // by flat index
        for (std::size_t j = 0; j < size; ++j) winding[g.inductors[j]] = static_cast<Eigen::Index>(j);
        for (std::size_t j = 0; j < size; ++j) m(j, j) = x.flats[g.inductors[j]].value[1];
        for (std::size_t c : g.couplings) {
            const Flat& k = x.flats[c];
            const Eigen::Index a = winding.at(coupledPair[c][0]), b = winding.at(coupledPair[c][1]);
            m(a, b) = m(b, a) = k.value[3] * std::sqrt(m(a, a) * m(b, b));
        }
        const Eigen::LLT<Matrix> factors(m);
        bool definite = factors.info() == Eigen::Success;
        // A pivot lost to the rounding of its diagonal is a singular matrix.
        for (std::size_t j = 0; definite && j < size; ++j) {
            const Real d = factors.matrixL()(j, j);
            definite = d * d > 1e-15L * m(j, j);
        }
        if (!definite)
            stopAt(*e.card, platform::fill(_("a matriz de indutâncias dos acoplamentos de %1 é singular ou indefinida"),
                                           {named(e.name)}));
        const Matrix inverse = factors.solve(Matrix::Identity(size, size));
        for (std::size_t j = 0; j < size; ++j) {
            const Flat& l = x.flats[g.inductors[j]];
            emit({Kind::L, e.name + "." + l.name, {0, l.node[0], l.node[1]}, {0, 1 / inverse(j, j)}}, e);
        }
        for (std::size_t j = 0; j < size; ++j)
            for (std::size_t q = j + 1; q < size; ++q) {
                const Real mutual = (inverse(j, q) + inverse(q, j)) / 2;
                if (mutual == 0) continue;  // the pair's mutual term cancels
                const Flat &a = x.flats[g.inductors[j]], &b = x.flats[g.inductors[q]];
                emit({Kind::K, e.name + "." + a.name + "." + b.name, {0, a.node[0], a.node[1], b.node[0], b.node[1]},
                      {0, 1 / mutual}},
                     e);
            }
        std::string joined;
        for (std::size_t c : g.couplings) joined += (joined.empty() ? "" : " ") + named(x.flats[c].name);
        note(e, platform::fill(_("%1 indutores acoplados por %2: o inverso da matriz de indutâncias"),
                               {std::to_string(size), joined}));
    }

    static bool zeroSource(const Flat& v) { return v.value[1] == 0 && v.value[2] == 0; }

    std::string terminal(int n, const char* name) const {
        const std::string& own = c.nodeNames[n];
        return (own == std::to_string(n) ? "" : "=" + own) + "(" + name + ") ";
    }

    // Slot, merges and listing of one record, as the native reader does for a line.
    void emit(const Record& r, const Flat& from) {
        for (Real v : r.value)
            if (!std::isfinite(v)) stopAt(*from.card, std::string(_("valor fora do alcance")));
        if (static_cast<int>(c.elements.size()) <= c.elementCount) c.elements.resize(c.elementCount + 1);
        ElementRecord& e = c.elements[c.elementCount];
        e = ElementRecord{};
        e.kind = r.kind;
        e.name = quoted(r.name);
        for (int k = 1; k <= 4; ++k) e.node[k] = r.node[k];
        e.value = r.value;
        if (r.kind == Kind::R || r.kind == Kind::E) {
            e.noiseless = from.noiseless;
            e.voltageNoise = from.voltageNoise;
            e.currentNoise = from.currentNoise;
        }
        const CatalogueEntry& kind = entryOf(r.kind);
        if ((kind.sourceRow && c.rowMap[e.node[1]] == c.rowMap[e.node[2]]) ||
            (kind.controlColumn && c.columnMap[e.node[3]] == c.columnMap[e.node[4]]))
            stopAt(*from.card, std::string(_("Circuito inválido: fontes de tensäo em laço, em paralelo ou em curto")));
        try {
            applyKindMerges(c, e);
        } catch (ReadFailure& failure) {
            placeAt(failure, *from.card);
            throw;
        }
        while (static_cast<int>(c.nodeNames.size()) <= c.extendedNodeCount) {
            c.nodeNames.push_back(e.name);
            c.nodeNamesWritten.push_back(r.name);
        }
        ++c.elementCount;
        if (!out.out.on) return;
        const CatalogueEntry& entry = entryOf(e.kind);
        std::string high = "[" + e.name + "]: ", plain;
        if (entry.listsControlCurrent) high += "[" + std::to_string(e.node[5]) + "](jctrl) ";
        out.out.highlight(high);
        for (int k = 1; k <= entry.terminalCount; ++k) {
            out.out.highlight("[" + std::to_string(e.node[k]) + "]");
            out.out.plain(terminal(e.node[k], entry.terminalName[k]));
        }
        for (int k = 1; k <= entry.parameterCount; ++k)
            plain += std::string(entry.parameterName[k]) + ":" + shell::numberText(e.value[k]) + " ";
        out.line("", plain);
    }

    // A line that became no record of its own; text may hold highlight markers.
    void note(const Flat& e, const std::string& text) { out.line("[" + quoted(e.name) + "]: " + text, ""); }

    void run() {
        for (std::size_t i = 0; i < x.flats.size(); ++i) {
            const Flat& e = x.flats[i];
            const auto& n = e.node;
            const auto& v = e.value;
            auto [a, b] = ends[i];
            switch (e.letter) {
                case 'R': emit({Kind::R, e.name, {0, n[0], n[1]}, v}, e); break;
                case 'C': emit({Kind::C, e.name, {0, n[0], n[1]}, v}, e); break;
                case 'L':
                    if (coupledBy[i] != none) note(e, std::string(_("no transformador ")) + named(x.flats[coupledBy[i]].name));
                    else emit({Kind::L, e.name, {0, n[0], n[1]}, v}, e);
                    break;
                case 'K':
                    if (coupledBy[i] == i) coupled(e, i);
                    else note(e, platform::fill(_("no acoplamento de %1"), {named(x.flats[coupledBy[i]].name)}));
                    break;
                case 'V':
                    if (e.port != 0) {
                        if (!controllers[i].empty())
                            stopAt(*e.card, _("fonte com portnum como controle de F ou H näo lida"));
                        emit({Kind::Z, e.name, {0, n[1], n[0]}, {0, e.z0, v[1], v[2]}}, e);
                        note(e, std::string(_("porta ")) + std::to_string(e.port) + ", z0 " + shell::numberText(e.z0));
                    } else if (!controllers[i].empty() && zeroSource(e))
                        note(e, std::string(_("0 V: o ramo de controle de ")) + named(x.flats[controllers[i][0]].name));
                    else emit({Kind::V, e.name, {0, a, b}, v}, e);
                    break;
                case 'I': emit({Kind::I, e.name, {0, n[0], n[1]}, v}, e); break;
                case 'E': emit({Kind::E, e.name, {0, n[0], n[1], n[2], n[3]}, v}, e); break;
                case 'G': emit({Kind::G, e.name, {0, n[0], n[1], n[2], n[3]}, v}, e); break;
                case 'F': emit({Kind::F, e.name, {0, n[0], n[1], a, b}, v}, e); break;
                case 'H': emit({Kind::H, e.name, {0, n[0], n[1], a, b}, v}, e); break;
                case 'T':
                case 'O': line(e, i); break;
                case 'X': note(e, e.note); break;
                default: break;
            }
        }
    }

    void line(const Flat& e, std::size_t i) {
        const Kind kind = e.letter == 'T' ? Kind::T : Kind::U;
        const auto& n = e.node;
        auto [c2, mid] = extraNodes[i];
        if (c2 == 0) {
            emit({kind, e.name, {0, n[0], n[1], n[2]}, e.value}, e);
            return;
        }
        // Port 2 of the line is (c2, n1); the E copies its voltage onto (n2, n3) and the F
        // returns the current that flows there, n2 through the E to mid and the short to n3.
        emit({kind, e.name, {0, n[0], n[1], c2}, e.value}, e);
        emit({Kind::E, e.name + ".E", {0, n[2], mid, c2, n[1]}, {0, 1}}, e);
        emit({Kind::F, e.name + ".F", {0, n[1], c2, mid, n[3]}, {0, 1}}, e);
    }
};

// The .noise line's names, once the deck is whole: a top-level node, and an independent
// source that became an element.
void resolveNoise(const Expanded& x, Circuit& c) {
    auto nodeNamed = [&](const std::string& name) {
        const std::string low = lower(name);
        if (low.empty() || low == "0" || low == "gnd") return 0;
        auto it = x.nodes.ids.find(low);
        if (it == x.nodes.ids.end()) stopAt(*x.noiseCard, std::string(_("nó ")) + named(name) + std::string(_(" desconhecido")));
        return it->second;
    };
    c.deckNoise.output = nodeNamed(x.noiseOutput);
    c.deckNoise.reference = nodeNamed(x.noiseReference);
    if (c.deckNoise.output == 0 && c.deckNoise.reference == 0) stopAt(*x.noiseCard, _("a saída do ruído é a terra"));
    for (int k = 1; k <= c.elementCount; ++k) {
        const ElementRecord& e = c.elements[k];
        if (e.name == quoted(x.noiseSource) && (e.kind == Kind::V || e.kind == Kind::I)) c.deckNoise.source = k;
    }
    if (c.deckNoise.source == 0)
        stopAt(*x.noiseCard, std::string(_("fonte independente ")) + named(x.noiseSource) + std::string(_(" desconhecida")));
}

std::string silentDeckNote() { return std::string(_("[*] Nenhuma fonte V ou I tem valor AC: a resposta é nula em todos os nós")); }

}  // namespace

void makeRecords(Expanded& x, bool controlPassed, Circuit& c, Listing& listing, std::vector<std::string>& remarks) {
    DeckListing out{listing};
    Conversion conversion{x, c, out, {}, {}, {}, {}};
    conversion.resolve();

    // A deck's tables grow with it: no classic capacity.
    c.bounded = false;
    c.elements.assign(1, ElementRecord{});
    c.nodeCount = static_cast<int>(x.nodes.names.size()) - 1;
    c.extendedNodeCount = c.variableCount = c.nodeCount;
    c.nodeNames = x.nodes.names;
    c.nodeNamesWritten = x.nodes.written;
    c.deckSweep = x.sweep;
    c.deckNoise = x.noise;
    resetMaps(c);
    listing.highlight("\n");
    listing.highlight(_("Netlist SPICE: ["));
    listing.plain(shown(x.title));
    listing.highlightLine("]");
    listNodeCount(c, listing);
    c.elementCount = 1;
    conversion.run();
    --c.elementCount;
    // The native format has at least one element; nothing downstream expects none.
    if (c.elementCount == 0) failRead(std::string(_("O netlist SPICE näo tem elementos")));
    if (x.noiseCard) resolveNoise(x, c);
    c.deckOutputNode = 0;
    std::string outputNote;
    if (x.outputCard) {
        auto it = x.nodes.ids.find(lower(x.outputName));
        if (isGround(x.outputName) || it == x.nodes.ids.end())
            outputNote = "[*] " + lineName(*x.outputCard) + std::string(_(": nó ")) + named(x.outputName) +
                         std::string(_(" da saída desconhecido"));
        else
            c.deckOutputNode = it->second;
    }
    for (const std::string& line : x.notes.lines) out.line(line, "");
    if (controlPassed) out.line(std::string(_("[*] Bloco .control passado por alto")), "");
    if (x.optionsPassed) out.line(std::string(_("[*] .options passado por alto")), "");
    for (const std::string& word : x.passedOver) out.line("[*] " + word + std::string(_(" passado por alto")), "");
    if (c.deckOutputNode != 0)
        out.line(std::string(_("[*] Nó de saída: ")) + named(x.outputName) + " (" + std::to_string(c.deckOutputNode) +
                     std::string(_("), de ")) + std::string(firstWord(x.outputCard->text)),
                 "");
    if (!outputNote.empty()) out.line(outputNote, "");
    // Every V and I without "ac": the response is zero at every node, which the graph
    // would draw at its floor without a word.
    bool excited = false;
    for (int k = 1; k <= c.elementCount; ++k) {
        const ElementRecord& e = c.elements[k];
        if ((e.kind == Kind::V || e.kind == Kind::I) && (e.value[1] != 0 || e.value[2] != 0)) excited = true;
        if (e.kind == Kind::Z && (e.value[2] != 0 || e.value[3] != 0)) excited = true;
    }
    if (!excited) {
        std::string note = silentDeckNote();
        out.line(note, "");
        remarks.push_back(note);
    }
    finishListing(c, listing);
}

}  // namespace circuit::spice
