#include "scripted_options.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/messages.hpp"

namespace program {

namespace {

using O = Options;

constexpr OptionSpec value(std::string_view name, std::string_view valueName, std::optional<std::string> O::*field,
                           std::string_view help, std::string_view heading = {}) {
    return {name, valueName, field, nullptr, help, heading};
}
constexpr OptionSpec flag(std::string_view name, bool O::*field, std::string_view help,
                          std::string_view heading = {}, char shortName = '\0') {
    return {name, {}, nullptr, field, help, heading, shortName};
}

constexpr std::string_view sweepHeading = "\nVarredura (padröes como no programa interativo):\n"_cp;

// In the order of --help.
constexpr OptionSpec options[] = {
    value("table", "ARQ", &O::table, "tabela da resposta do nó de saída (como o comando I); - = saída padräo"_cp, "\n"),
    value("csv", "ARQ", &O::csv, "todas as tensöes nodais e correntes de controle, em CSV; - = saída padräo"_cp),
    value("plot", "ARQ.png", &O::plot, "o gráfico como a tela gráfica o desenha (VGA 640 x 480);\n"
                                       "                   ARQ.svg, ARQ.pdf: em vetores, com textos, valores nos eixos e legenda"_cp),
    value("at", "RE,IM", &O::at, "tensöes nodais numa freqüência complexa (como o comando A)"_cp),
    value("measure", "ARQ", &O::measure, "medidas do nó de saída em CSV: pico, bordas, Q, 0 dB, margens"_cp),
    value("sensitivity", "ARQ", &O::sensitivity, "sensibilidade do nó de saída a cada valor em CSV, com --at"_cp),
    value("poles", "ARQ", &O::poles, "pólos do circuito e zeros do nó de saída em CSV (re, im, f0, Q)"_cp),
    value("monte-carlo", "N", &O::monteCarlo, "N rodadas de Monte Carlo: com --csv o envelope do ganho, com --plot desenhado"_cp),
    value("tolerance", "LISTA", &O::tolerance, "tolerâncias em % por tipo ou elemento: R=1,C=5,R12=0.1"_cp),
    flag("gaussian", &O::gaussian, "distribuiçäo normal com 3 sigma = tolerância (senäo uniforme)"_cp),
    value("seed", "S", &O::seed, "semente das rodadas (1): a mesma semente, o mesmo envelope"),
    value("noise", "ARQ", &O::noise, "ruído na saída e na entrada por ponto, e a parte de cada elemento, em CSV;\n"
                                       "                   com --plot, a curva de ruído no gráfico"_cp),
    value("noise-total", "ARQ", &O::noiseTotal, "ruído integrado na varredura (V rms), total e por elemento, em CSV"_cp),
    value("noise-source", "NOME", &O::noiseSource, "fonte de entrada do ruído (a do .noise, senäo a primeira)"_cp),
    value("temp", "T", &O::temp, "temperatura do ruído térmico em graus Celsius (a do .temp, senäo 27)"_cp),
    flag("hz", &O::hz, "freqüências em Hz (senäo rad/s)"_cp, sweepHeading),
    flag("linear", &O::linear, "escala linear de freqüências"_cp),
    value("from", "F", &O::from, "freqüência inicial (0.2)"_cp),
    value("to", "F", &O::to, "freqüência final (5)"_cp),
    value("segments", "N", &O::segments, "segmentos, múltiplo de 64 entre 64 e 640 (320)"_cp),
    value("points", "N", &O::points, N_("exatamente N pontos de --from a --to, N de 2 até o que a memória comporta")),
    value("node", "K", &O::node, "nó de saída (1)"_cp),
    value("solver", "M", &O::solver, "classic, sparse ou auto: o método de soluçäo do sistema (auto)"_cp),
    value("level", "L", &O::level, "nível das bordas abaixo do pico, em dB, para --measure (3)"_cp),
    value("level-from", "R", &O::levelFrom, "peak, start ou absolute: o nível abaixo do pico, do ganho no início da\n"
                                             "                   varredura ou de 0 dB (peak)"_cp),
    flag("db", &O::db, "com --csv e --at, ganho vdb(nó) em dB e fase vp(nó) em graus de cada nó"_cp),
    flag("delay", &O::delay, "com --csv, atraso de grupo (gd_s) e fase contínua (phase_deg) do nó de saída;\n"
                             "                   com --plot, a curva de atraso"_cp),
    value("min-db", "G", &O::minDb, {}, "Gráfico:\n"_cp),
    value("max-db", "G", &O::maxDb, "ganho mínimo e máximo (-60, 10)"_cp),
    flag("no-grid", &O::noGrid, "sem grade"),
    flag("no-phase", &O::noPhase, "sem curvas de fase"),
    flag("phase", &O::phase, "com vários nós em --node, também as fases (senäo só os ganhos)"_cp),
    flag("unwrap", &O::unwrap, "fase contínua em vez de entre -180 e 180 graus"_cp),
    flag("labels", &O::labels, "valores ao longo dos eixos"),
    value("theme", "TEMA", &O::theme, "light: fundo branco, cores para impressäo; dark: as cores clássicas"_cp),
    value("size", "LxA", &O::size, "tamanho do PNG, do SVG e do PDF em pixels (640x480)"),
    value("lang", "L", &O::lang, "pt ou en: a língua dos textos (senäo a do ambiente: LANGUAGE, LANG)"_cp, "\n"),
    flag("help", &O::help, "esta ajuda", {}, 'h'),
    flag("version", &O::version, "a versäo"_cp, {}, 'V'),
};

constexpr std::string_view usageLine =
    "Uso: kirvan [opçöes] arquivo.net\n"
    "Sem opçöes o programa é interativo; com elas responde sem telas e termina.\n"
    "Um arquivo .cir, .sp, .spi, .spice ou .ckt é lido como netlist SPICE: os nós\n"
    "levam os nomes dele, e o seu .ac dá a varredura (em Hz) que as opçöes näo däo.\n"_cp;
constexpr std::string_view exitCodes =
    "Códigos de saída: 0 sucesso, 1 erro no circuito ou nos arquivos, 2 opçöes inválidas,\n"
    "106 número malformado no netlist, 200/205/207 erro aritmético.\n"_cp;

// The option's words as --help shows them: "--table ARQ".
std::string synopsis(const OptionSpec& o) {
    std::string s = "--" + std::string(o.name);
    if (!o.valueName.empty()) s += " " + std::string(o.valueName);
    if (o.shortName) s += std::string(", -") + o.shortName;
    return s;
}

}  // namespace

namespace {

bool namesOption(std::string_view word) {
    if (word.size() <= 2 || word.substr(0, 2) != "--") return false;
    word.remove_prefix(2);
    return findOption(word.substr(0, word.find('='))) != nullptr;
}

}  // namespace

CommandLine splitCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (const OptionSpec* row = findShortOption(arg)) arg = "--" + std::string(row->name);
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            line.parameters.push_back(platform::nameFromSystem(arg));
            continue;
        }
        Option opt;
        std::string body = arg.substr(2);
        bool hasValue = false;
        if (auto eq = body.find('='); eq != std::string::npos) {
            opt.value = body.substr(eq + 1);
            body.resize(eq);
            hasValue = true;
        }
        opt.name = body;
        const OptionSpec* row = findOption(opt.name);
        if (row && row->value) {
            if (!hasValue) {
                // "--csv --delay x.net" forgot the file name: the next option is not taken
                // as one (a file named --delay would be written).
                if (i + 1 >= argc || namesOption(argv[i + 1])) {
                    if (line.problem.empty()) line.problem = std::string("falta o valor de --"_cp) + opt.name;
                    continue;
                }
                opt.value = argv[++i];
            }
        } else if (!row || hasValue) {
            if (line.problem.empty()) line.problem = std::string("opçäo desconhecida: "_cp) + cp437::fromUtf8(arg);
            continue;
        }
        if (opt.name == "lang") line.language = opt.value;
        else line.options.push_back(opt);
    }
    return line;
}

std::optional<std::string> languageArgument(int argc, const char* const* argv) {
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--lang" && i + 1 < argc) value = argv[++i];
        else if (arg.rfind("--lang=", 0) == 0) value = std::string(arg.substr(7));
    }
    return value;
}

std::span<const OptionSpec> optionTable() { return options; }

const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

const OptionSpec* findShortOption(std::string_view word) {
    for (const OptionSpec& o : options)
        if (o.shortName && word.size() == 2 && word[0] == '-' && word[1] == o.shortName) return &o;
    return nullptr;
}

Options gatherOptions(const CommandLine& line) {
    Options o;
    o.lang = line.language;
    for (const Option& given : line.options) {
        const OptionSpec* row = findOption(given.name);
        if (!row) continue;
        if (row->value) o.*row->value = given.value;
        else o.*row->flag = true;
    }
    return o;
}

std::string helpText() {
    std::string out(usageLine);
    std::string words;  // of the options that share the coming line
    for (const OptionSpec& o : options) {
        out += o.heading;
        words += (words.empty() ? "" : ", ") + synopsis(o);
        if (o.help.empty()) continue;
        // The help starts in column 20, and at least three blanks after the option's words.
        words.resize(std::max<std::size_t>(words.size() + 3, 17), ' ');
        out += "  " + words + std::string(o.help) + "\n";
        words.clear();
    }
    return out + std::string(exitCodes);
}

}  // namespace program
