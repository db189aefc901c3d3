/*
 * Turns the words of a command line into an Options record and prints the help, both driven by one
 * constant table of rows. splitCommandLine looks each word up in the table and sorts it into
 * parameters, options or a problem text; gatherOptions then writes the options through the member
 * pointers their rows hold. languageArgument works without the table and can run before the
 * splitting. helpText walks the same rows in order, so their order and headings shape the printed
 * page.
 */
#include "scripted_options.hpp"

#include <algorithm>

#include "platform/cp437.hpp"
#include "platform/files.hpp"
#include "platform/messages.hpp"

namespace program {

namespace {

using O = Options;

// The non-null field pointer is what marks an option as taking a value, for splitCommandLine and
// gatherOptions alike. The flag pointer stays null, and no one-letter form can be given here.
constexpr OptionSpec value(std::string_view name, std::string_view valueName, std::optional<std::string> O::*field,
                           std::string_view help, std::string_view heading = {}) {
    return {name, valueName, field, nullptr, help, heading};
}
// The mirror of value(): the value pointer is null and the flag pointer set, so each row made by
// these two helpers has exactly one target field.
constexpr OptionSpec flag(std::string_view name, bool O::*field, std::string_view help,
                          std::string_view heading = {}, char shortName = '\0') {
    return {name, {}, nullptr, field, help, heading, shortName};
}

// Attached to the --hz row, so helpText prints it just above that line. A sweep option placed
// before --hz in the table would land above the heading.
constexpr std::string_view sweepHeading = N_("\nVarredura (padröes como no programa interativo):\n");

// In the order of --help.
constexpr OptionSpec options[] = {
    value("table", N_("ARQ"), &O::table, N_("tabela da resposta do nó de saída (como o comando I); - = saída padräo"), "\n"),
    value("csv", N_("ARQ"), &O::csv, N_("todas as tensöes nodais e correntes de controle, em CSV; - = saída padräo")),
    value("plot", N_("ARQ.png"), &O::plot, N_("o gráfico como a tela gráfica o desenha (VGA 640 x 480);\n"
                                       "                   ARQ.svg, ARQ.pdf: em vetores, com textos, valores nos eixos e legenda")),
    value("at", "RE,IM", &O::at, N_("tensöes nodais numa freqüência complexa (como o comando A)")),
    value("measure", N_("ARQ"), &O::measure, N_("medidas do nó de saída em CSV: pico, bordas, Q, 0 dB, margens")),
    value("sensitivity", N_("ARQ"), &O::sensitivity, N_("sensibilidade do nó de saída a cada valor em CSV, com --at")),
    value("poles", N_("ARQ"), &O::poles, N_("pólos do circuito e zeros do nó de saída em CSV (re, im, f0, Q)")),
    value("monte-carlo", "N", &O::monteCarlo, N_("N rodadas de Monte Carlo: com --csv o envelope do ganho, com --plot desenhado")),
    value("tolerance", N_("LISTA"), &O::tolerance, N_("tolerâncias em % por tipo ou elemento: R=1,C=5,R12=0.1")),
    flag("gaussian", &O::gaussian, N_("distribuiçäo normal com 3 sigma = tolerância (senäo uniforme)")),
    value("seed", "S", &O::seed, N_("semente das rodadas (1): a mesma semente, o mesmo envelope")),
    value("noise", N_("ARQ"), &O::noise, N_("ruído na saída e na entrada por ponto, e a parte de cada elemento, em CSV;\n"
                                       "                   com --plot, a curva de ruído no gráfico")),
    value("noise-total", N_("ARQ"), &O::noiseTotal, N_("ruído integrado na varredura (V rms), total e por elemento, em CSV")),
    value("noise-source", N_("NOME"), &O::noiseSource, N_("fonte de entrada do ruído (a do .noise, senäo a primeira)")),
    value("temp", "T", &O::temp, N_("temperatura do ruído térmico em graus Celsius (a do .temp, senäo 27)")),
    flag("hz", &O::hz, N_("freqüências em Hz (senäo rad/s)"), sweepHeading),
    flag("linear", &O::linear, N_("escala linear de freqüências")),
    value("from", "F", &O::from, N_("freqüência inicial (0.2)")),
    value("to", "F", &O::to, N_("freqüência final (5)")),
    value("segments", "N", &O::segments, N_("segmentos, múltiplo de 64 entre 64 e 640 (320)")),
    value("points", "N", &O::points, N_("exatamente N pontos de --from a --to, N de 2 até o que a memória comporta")),
    value("node", "K", &O::node, N_("nó de saída (1)")),
    value("solver", "M", &O::solver, N_("classic, sparse ou auto: o método de soluçäo do sistema (auto)")),
    value("level", "L", &O::level, N_("nível das bordas abaixo do pico, em dB, para --measure (3)")),
    value("level-from", "R", &O::levelFrom, N_("peak, start ou absolute: o nível abaixo do pico, do ganho no início da\n"
                                             "                   varredura ou de 0 dB (peak)")),
    flag("db", &O::db, N_("com --csv e --at, ganho vdb(nó) em dB e fase vp(nó) em graus de cada nó")),
    flag("delay", &O::delay, N_("com --csv, atraso de grupo (gd_s) e fase contínua (phase_deg) do nó de saída;\n"
                             "                   com --plot, a curva de atraso")),
    value("min-db", "G", &O::minDb, {}, N_("Gráfico:\n")),
    value("max-db", "G", &O::maxDb, N_("ganho mínimo e máximo (-60, 10)")),
    flag("no-grid", &O::noGrid, N_("sem grade")),
    flag("no-phase", &O::noPhase, N_("sem curvas de fase")),
    flag("phase", &O::phase, N_("com vários nós em --node, também as fases (senäo só os ganhos)")),
    flag("unwrap", &O::unwrap, N_("fase contínua em vez de entre -180 e 180 graus")),
    flag("labels", &O::labels, N_("valores ao longo dos eixos")),
    value("theme", N_("TEMA"), &O::theme, N_("light: fundo branco, cores para impressäo; dark: as cores clássicas")),
    value("size", N_("LxA"), &O::size, N_("tamanho do PNG, do SVG e do PDF em pixels (640x480)")),
    value("lang", "L", &O::lang, N_("pt ou en: a língua dos textos (senäo a do ambiente: LANGUAGE, LANG)"), "\n"),
    flag("help", &O::help, N_("esta ajuda"), {}, 'h'),
    flag("version", &O::version, N_("a versäo"), {}, 'V'),
};

constexpr std::string_view usageLine =
    N_("Uso: kirvan [opçöes] arquivo.net\n"
    "Sem opçöes o programa é interativo; com elas responde sem telas e termina.\n"
    "Um arquivo .cir, .sp, .spi, .spice ou .ckt é lido como netlist SPICE: os nós\n"
    "levam os nomes dele, e o seu .ac dá a varredura (em Hz) que as opçöes näo däo.\n");
constexpr std::string_view exitCodes =
    N_("Códigos de saída: 0 sucesso, 1 erro no circuito ou nos arquivos, 2 opçöes inválidas,\n"
    "106 número malformado no netlist, 200/205/207 erro aritmético.\n");

// The option's words as --help shows them: "--table ARQ".
std::string synopsis(const OptionSpec& o) {
    std::string s = "--" + std::string(o.name);
    // The value's name goes through the translation, the option's own name does not: it has to be
    // typed the same in both languages.
    if (!o.valueName.empty()) s += " " + std::string(platform::translate(o.valueName));
    if (o.shortName) s += std::string(", -") + o.shortName;
    return s;
}

}  // namespace

namespace {

// Tells whether a word is an existing option, so that it is not swallowed as the value of the one
// before. Only known names count: after --min-db the word "-60" is still taken as the value, and
// so is an unknown "--foo".
bool namesOption(std::string_view word) {
    if (word.size() <= 2 || word.substr(0, 2) != "--") return false;
    word.remove_prefix(2);
    // Without a '=' find gives npos and substr keeps the whole word; "--csv=a" is looked up as
    // "csv".
    return findOption(word.substr(0, word.find('='))) != nullptr;
}

}  // namespace

// Reads the words from left to right, skipping the program's name in argv[0]. A problem does not
// end the scan: the first message is kept and the remaining words are still sorted.
CommandLine splitCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A one-letter form is rewritten to the long one here, so "-h" goes on as "--help" and the
        // code below knows a single spelling.
        if (const OptionSpec* row = findShortOption(arg)) arg = "--" + std::string(row->name);
        // The rfind from position 0 tests the prefix only. A lone "-", a lone "--" and a word with
        // one dash that is no short form all become parameters.
        if (arg.rfind("--", 0) != 0 || arg.size() == 2) {
            line.parameters.push_back(platform::nameFromSystem(arg));
            continue;
        }
        Option opt;
        std::string body = arg.substr(2);
        // Kept apart from opt.value because "--csv=" gives an empty value that still counts as
        // given, and the next word must then be left alone.
        bool hasValue = false;
        // The split is at the first '=', so "--tolerance=R=1,C=5" keeps "R=1,C=5" as its value.
        // The value is copied before resize cuts it off the name.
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
                    if (line.problem.empty()) line.problem = std::string(_("falta o valor de --")) + opt.name;
                    continue;
                }
                // Advancing i consumes the value, so the loop does not see it again as a
                // parameter.
                opt.value = argv[++i];
            }
        } else if (!row || hasValue) {
            // A flag written with a value, such as "--hz=1", ends here as well and is reported
            // like an unknown name.
            if (line.problem.empty()) line.problem = std::string(_("opçäo desconhecida: ")) + cp437::fromUtf8(arg);
            continue;
        }
        // A repeated --lang overwrites the earlier one, which agrees with languageArgument taking
        // the last.
        if (opt.name == "lang") line.language = opt.value;
        else line.options.push_back(opt);
    }
    return line;
}

std::optional<std::string> languageArgument(int argc, const char* const* argv) {
    std::optional<std::string> value;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A --lang with no word after it leaves an earlier value standing. The 7 below is the
        // length of "--lang=", so "--lang=en" gives "en".
        if (arg == "--lang" && i + 1 < argc) value = argv[++i];
        else if (arg.rfind("--lang=", 0) == 0) value = std::string(arg.substr(7));
    }
    return value;
}

std::span<const OptionSpec> optionTable() { return options; }

// Names must match exactly, with no abbreviations. The pointer leads into the constant table, so
// it stays valid for the whole run and callers never free it.
const OptionSpec* findOption(std::string_view name) {
    for (const OptionSpec& o : options)
        if (o.name == name) return &o;
    return nullptr;
}

// The word must be exactly two characters, so "-hV" matches no row and is not split into two
// flags.
const OptionSpec* findShortOption(std::string_view word) {
    for (const OptionSpec& o : options)
        if (o.shortName && word.size() == 2 && word[0] == '-' && word[1] == o.shortName) return &o;
    return nullptr;
}

Options gatherOptions(const CommandLine& line) {
    Options o;
    // The splitting keeps --lang out of line.options, so the loop below would never fill this
    // field.
    o.lang = line.language;
    for (const Option& given : line.options) {
        const OptionSpec* row = findOption(given.name);
        if (!row) continue;
        // The arrow binds before .*, so this is the field of o that the row points to. When an
        // option is repeated the last value wins, while a repeated flag stays true.
        if (row->value) o.*row->value = given.value;
        else o.*row->flag = true;
    }
    return o;
}

std::string helpText() {
    std::string out(platform::translate(usageLine));
    std::string words;  // of the options that share the coming line
    for (const OptionSpec& o : options) {
        out += platform::translate(o.heading);
        // Rows with empty help pile up their words until a row with help prints them: --min-db and
        // --max-db share the line "--min-db G, --max-db G". The last row therefore needs a help
        // text, or its words would be lost.
        words += (words.empty() ? "" : ", ") + synopsis(o);
        if (o.help.empty()) continue;
        // The help starts in column 20, and at least three blanks after the option's words.
        words.resize(std::max<std::size_t>(words.size() + 3, 17), ' ');
        // "--hz" is padded from 4 to 17 characters and the two leading blanks bring the help to
        // column 20. The shared --min-db line has 22, becomes 25 and starts its help in column 28.
        // Continuation lines inside the help texts carry their own blanks, so a change of this
        // indent must be made there too.
        out += "  " + words + std::string(platform::translate(o.help)) + "\n";
        words.clear();
    }
    return out + std::string(platform::translate(exitCodes));
}

}  // namespace program
