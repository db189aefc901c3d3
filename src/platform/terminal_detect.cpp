#include "platform/terminal_detect.hpp"

#include <algorithm>
#include <vector>

namespace platform {

std::string terminalQueries(bool insideTmux) {
    // A 1 x 1 RGB image that is only checked (a=q), never stored or shown.
    std::string kitty = "\x1b_Gi=" + std::to_string(kittyQueryId) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    return (insideTmux ? std::string() : kitty) + "\x1b[14t" + "\x1b[?2;1;0S" + "\x1b[?2;4;0S" + "\x1b[c";
}

namespace {

std::vector<long> parameters(std::string_view text) {
    std::vector<long> out;
    long value = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            any = true;
            if (value > 1000000) value = 1000000;
        } else if (c == ';') {
            out.push_back(any ? value : 0);
            value = 0;
            any = false;
        }
    }
    out.push_back(any ? value : 0);
    return out;
}

}  // namespace

TerminalAnswers parseTerminalAnswers(std::string_view in) {
    TerminalAnswers a;
    int sixelAnswers = 0;
    std::size_t i = 0;
    while (i < in.size() && !a.complete) {
        if (in[i] != '\x1b' || i + 1 >= in.size()) {
            a.typed += in[i++];
            continue;
        }
        if (in[i + 1] == '_') {  // APC: the kitty answer
            std::size_t end = in.find("\x1b\\", i + 2);
            if (end == std::string_view::npos) break;  // not all here yet
            std::string_view body = in.substr(i + 2, end - i - 2);
            if (body.size() > 0 && body[0] == 'G') {
                std::size_t semi = body.find(';');
                if (semi != std::string_view::npos && body.substr(semi + 1, 2) == "OK") a.kittyOk = true;
            }
            i = end + 2;
            continue;
        }
        if (in[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < in.size() && ((in[j] >= '0' && in[j] <= '9') || in[j] == ';' || in[j] == '?')) ++j;
            if (j >= in.size()) break;  // not all here yet
            std::string_view params = in.substr(i + 2, j - i - 2);
            if (in[j] == 'c' && !params.empty() && params[0] == '?') {
                for (long p : parameters(params.substr(1)))
                    if (p == 4) a.sixel = true;
                a.complete = true;
                i = j + 1;
                continue;
            }
            if (in[j] == 'S' && !params.empty() && params[0] == '?') {
                // Sixel geometry: item 2, status 0, width, height; the present one is
                // answered first.  Other items or a failure status tell nothing.
                auto p = parameters(params.substr(1));
                if (p.size() == 4 && p[0] == 2 && p[1] == 0 && p[2] > 0 && p[3] > 0) {
                    PixelSize size{static_cast<int>(p[2]), static_cast<int>(p[3])};
                    (sixelAnswers++ == 0 ? a.sixelNow : a.sixelMost) = size;
                }
                i = j + 1;
                continue;
            }
            if (in[j] == 't') {
                auto p = parameters(params);
                if (p.size() == 3 && p[0] == 4) {
                    a.windowHeightPx = static_cast<int>(p[1]);
                    a.windowWidthPx = static_cast<int>(p[2]);
                }
                i = j + 1;
                continue;
            }
        }
        a.typed += in[i++];  // an Esc or sequence typed by the user
    }
    // Whatever follows the attributes, or an answer cut off by the time-out, is the user's.
    a.typed += in.substr(i);
    return a;
}

std::string AnswerFilter::feed(std::string_view bytes) {
    std::string in = held + std::string(bytes);
    held.clear();
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        char c = in[i];
        if (inside) {
            if (c == '\x1b') {
                if (i + 1 == in.size()) {
                    held = "\x1b";
                    break;
                }
                if (in[i + 1] == '\\') {
                    inside = false;
                    i += 2;
                    continue;
                }
            }
            // An answer is printable text; a control byte or a runaway length means this
            // was typing after all, which goes on from here.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\x1b') || ++answerLength > 512) {
                inside = false;
                continue;
            }
            ++i;
            continue;
        }
        if (c == '\x1b') {
            std::string_view rest = std::string_view(in).substr(i);
            if (rest.size() >= 3 && rest[1] == '_' && rest[2] == 'G') {
                inside = true;
                answerLength = 0;
                i += 3;
                continue;
            }
            if (rest.size() < 3 && (rest.size() == 1 || rest[1] == '_')) {
                held = std::string(rest);
                break;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::string AnswerFilter::release() {
    std::string out = inside ? std::string() : held;
    held.clear();
    inside = false;
    return out;
}

namespace {

bool overridden(std::string_view override, GraphicsProtocol& protocol) {
    if (override == "sixel") protocol = GraphicsProtocol::sixel;
    else if (override == "kitty") protocol = GraphicsProtocol::kitty;
    else if (override == "text" || override == "unicode") protocol = GraphicsProtocol::text;
    else return false;
    return true;
}

}  // namespace

bool graphicsNeedsQuery(std::string_view override, bool, std::string_view term) {
    GraphicsProtocol forced;
    if (overridden(override, forced)) return false;
    return !(term == "linux" || term.substr(0, 6) == "linux-");
}

GraphicsProtocol chooseGraphics(std::string_view override, bool insideTmux, std::string_view term,
                                const TerminalAnswers& answers) {
    GraphicsProtocol forced;
    if (overridden(override, forced)) return forced;
    if (!graphicsNeedsQuery(override, insideTmux, term)) return GraphicsProtocol::text;
    // tmux answers the attributes itself; a kitty answer inside it came from elsewhere.
    if (answers.kittyOk && !insideTmux) return GraphicsProtocol::kitty;
    if (answers.sixel) return GraphicsProtocol::sixel;
    return GraphicsProtocol::text;
}

PixelSize sixelLimit(const TerminalAnswers& answers) {
    // Whatever a terminal claims, a frame stays within 4096 x 4096: one of 65535 x 65535
    // would take seconds and gigabytes to make and send.
    constexpr int most = 4096;
    PixelSize limit{1000, 1000};
    if (answers.sixelMost.width > 0) limit = answers.sixelMost;
    else if (answers.sixelNow.width > 0) limit = answers.sixelNow;
    return {std::min(limit.width, most), std::min(limit.height, most)};
}

PixelSize fitImage(PixelSize room, PixelSize limit) {
    if (room.width <= 0 || room.height <= 0) return room;
    if (room.width <= limit.width && room.height <= limit.height) return room;
    // The smaller of the two ratios, in integers: width first when it binds.
    long long w = limit.width, h = static_cast<long long>(room.height) * limit.width / room.width;
    if (h > limit.height) {
        h = limit.height;
        w = static_cast<long long>(room.width) * limit.height / room.height;
    }
    return {static_cast<int>(std::max(1LL, w)), static_cast<int>(std::max(1LL, h))};
}

std::string kittyDelete(int imageId) { return "\x1b_Ga=d,d=I,i=" + std::to_string(imageId) + ",q=2\x1b\\"; }

}  // namespace platform
