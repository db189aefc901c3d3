#include "platform/key_decoder.hpp"

#include <algorithm>

#include "platform/terminfo_mouse.hpp"

namespace platform {

namespace {

constexpr std::size_t longestSequence = 256;  // longer is no key: dropped
constexpr char harmlessFinal = 'x';           // CSI x means nothing to libtermkey
constexpr std::size_t mouseBytes = 3;         // after an X10 mouse report's CSI M

bool isFinal(unsigned char c) { return c >= 0x40 && c < 0x80; }

// The finals libtermkey looks up in its cursor and function key table.
bool tableFinal(unsigned char c) {
    switch (c) {
        case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'H':
        case 'P': case 'Q': case 'R': case 'S': case 'Z': return true;
        default: return false;
    }
}

// Bytes of the UTF-8 character a lead byte opens, as libtermkey counts them.
int utf8Length(unsigned char lead) {
    if (lead >= 0xc0 && lead < 0xe0) return 2;
    if (lead >= 0xe0 && lead < 0xf0) return 3;
    if (lead >= 0xf0 && lead < 0xf8) return 4;
    if (lead >= 0xf8 && lead < 0xfc) return 5;
    if (lead >= 0xfc && lead < 0xfe) return 6;
    return 1;
}

bool continuation(unsigned char c) { return c >= 0x80 && c < 0xc0; }

// The numbers of a CSI as libtermkey reads them: an initial private marker skipped,
// ";" between them (a missing one is -1), an intermediate byte ends them, other bytes
// are skipped.  It has room for 16 and writes a 17th past them when the body has one.
struct CsiNumbers {
    long value[20] = {};
    bool present[20] = {};
    int count = 0;
};

CsiNumbers csiNumbers(std::string_view body) {
    CsiNumbers n;
    std::size_t p = !body.empty() && body[0] >= 0x3c && body[0] <= 0x3f ? 1 : 0;
    bool present = false;
    for (; p < body.size(); ++p) {
        char c = body[p];
        if (c >= '0' && c <= '9') {
            long& v = n.value[n.count];
            v = present ? std::min(v * 10 + (c - '0'), 100000000L) : c - '0';
            present = n.present[n.count] = true;
        } else if (c == ';') {
            if (!present) n.value[n.count] = -1;
            present = false;
            if (++n.count > 16) break;
        } else if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x2f) {
            break;
        }
    }
    if (present) ++n.count;
    return n;
}

bool plainCode(const CsiNumbers& n, int i) { return n.present[i] && n.value[i] <= 0x10ffff; }

// libtermkey looks a character code below 32 up in a table of 32 without a check: CSI u
// gives its first number, CSI 27 ; m ; code ~ its third, so a missing one (a number
// left unset, or -1) reads outside it.  The function key table of CSI ~ is checked,
// but a missing first number is read unset.
bool numbersRead(std::string_view body, unsigned char final) {
    CsiNumbers n = csiNumbers(body);
    if (n.count > 16) return false;
    if (final == 'u') return plainCode(n, 0);
    if (final == '~') return n.present[0] && (n.value[0] != 27 || plainCode(n, 2));
    return true;
}

// CSI M with fewer than three numbers and no private marker first is an X10 mouse
// report to libtermkey, which takes the next three bytes as they are.  It counts a
// number for every ";" and one more when digits follow the last.
bool x10Mouse(std::string_view body) {
    if (!body.empty() && body[0] >= 0x3c && body[0] <= 0x3f) return false;
    int numbers = 0;
    bool digits = false;
    for (char b : body) {
        if (b >= '0' && b <= '9') digits = true;
        if (b == ';') {
            ++numbers;
            digits = false;
        }
    }
    return numbers + (digits ? 1 : 0) < 3;
}

}  // namespace

std::string SequenceGuard::feed(std::string_view bytes) {
    std::string in = held + std::string(bytes);
    held.clear();
    mouseAt = stringAt = 0;
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        if (!mouseKey.empty() && in.compare(i, mouseKey.size(), mouseKey) == 0) {
            if (i + mouseKey.size() + mouseBytes > in.size()) {  // the report's bytes to come
                mouseAt = mouseKey.size();
                break;
            }
            out.append(in, i, mouseKey.size() + mouseBytes);
            i += mouseKey.size() + mouseBytes;
            continue;
        }
        auto c = static_cast<unsigned char>(in[i]);
        std::size_t intro = 0;
        std::size_t stringIntro = 0;  // DCS or OSC: libtermkey takes all through ST
        if (c == 0x1b) {
            if (i + 1 == in.size()) break;  // may open a sequence: held
            if (in[i + 1] == '[') intro = 2;
            if (in[i + 1] == 'P' || in[i + 1] == ']') stringIntro = 2;
        } else if (c == 0x9b) {
            intro = 1;
        } else if (c == 0x90 || c == 0x9d) {
            stringIntro = 1;
        }
        if (stringIntro > 0) {
            std::size_t end = i + stringIntro;
            while (end < in.size() && static_cast<unsigned char>(in[end]) != 0x9c &&
                   !(in[end] == 0x1b && end + 1 < in.size() && in[end + 1] == '\\'))
                ++end;
            if (end == in.size()) {
                stringAt = stringIntro;
                break;
            }
            end += in[end] == 0x1b ? 2 : 1;
            out.append(in, i, end - i);
            i = end;
            continue;
        }
        if (intro == 0) {
            // A UTF-8 character goes whole, or a 0x9B inside it would look like a CSI.
            std::size_t n = 1;
            int want = utf8Length(c);
            while (n < static_cast<std::size_t>(want) && i + n < in.size() &&
                   continuation(static_cast<unsigned char>(in[i + n])))
                ++n;
            if (n < static_cast<std::size_t>(want) && i + n == in.size()) break;  // the rest to come
            out.append(in, i, n);
            i += n;
            continue;
        }
        std::size_t end = i + intro;
        while (end < in.size() && !isFinal(static_cast<unsigned char>(in[end]))) ++end;
        if (end == in.size()) {
            if (end - i > longestSequence) {  // runaway: no key, and nothing to hold
                out.append(in, i, intro);
                out += harmlessFinal;
                i = end;
                continue;
            }
            break;
        }
        std::string_view body = std::string_view(in).substr(i + intro, end - i - intro);
        auto final = static_cast<unsigned char>(in[end]);
        bool bad = body.size() > longestSequence;
        bool intermediate = false;
        for (char b : body) {
            auto u = static_cast<unsigned char>(b);
            if (u >= 0x20 && u <= 0x2f) intermediate = true;
            if (tableFinal(final) && (intermediate || (u >= 0x3c && u <= 0x3f))) bad = true;
        }
        if (!numbersRead(body, final)) bad = true;
        if (bad) {
            // Not left out but cut down to a CSI libtermkey reads as an unknown key: an
            // Esc before it (Alt, SS3) must not join the bytes after it into a new one.
            out.append(in, i, intro);
            out += harmlessFinal;
            i = end + 1;
            continue;
        }
        std::size_t length = end + 1 - i;
        if (final == 'M' && !intermediate && x10Mouse(body)) {
            if (end + 1 + mouseBytes > in.size()) {  // the report's bytes to come
                mouseAt = length;
                break;
            }
            length += mouseBytes;
        }
        out.append(in, i, length);
        i += length;
    }
    held = in.substr(i);
    return out;
}

// Forced, libtermkey gives an unfinished CSI's introducer as Alt+[ and reads the rest
// again as plain input, which holds no final byte and so makes no sequence.  An
// unfinished DCS or OSC is its introducer as a key, and the rest is read again: it goes
// through the guard again.  A mouse report cut short is no key: libtermkey would read
// its start again as a CSI.
std::string SequenceGuard::release() {
    std::string out;
    while (!held.empty()) {
        std::string piece;
        piece.swap(held);
        std::size_t stringIntro = stringAt;
        bool mouse = mouseAt > 0;
        mouseAt = stringAt = 0;
        if (mouse) break;
        if (stringIntro == 0) {
            out += piece;
            break;
        }
        out.append(piece, 0, stringIntro);
        out += feed(std::string_view(piece).substr(stringIntro));
    }
    held.clear();
    mouseAt = stringAt = 0;
    return out;
}

KeyDecoder::KeyDecoder(const char* term) {
    const char* name = term && *term ? term : "xterm";
    keys = termkey_new_abstract(name, TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
    if (!keys) {
        name = "xterm";
        keys = termkey_new_abstract(name, TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
    }
    guard = SequenceGuard(terminfoMouseKey(name));
    if (keys) termkey_set_buffer_size(keys, 8192);
}

KeyDecoder::~KeyDecoder() {
    if (keys) termkey_destroy(keys);
}

void KeyDecoder::give(const std::string& bytes) {
    if (keys && !bytes.empty()) termkey_push_bytes(keys, bytes.data(), bytes.size());
}

void KeyDecoder::push(std::string_view bytes) {
    if (bytes.empty()) return;
    give(guard.feed(answers.feed(bytes)));
}

void KeyDecoder::release() {
    give(guard.feed(answers.release()));
    give(guard.release());
}

TermKeyResult KeyDecoder::next(TermKeyKey& key, bool force) {
    if (!keys) return TERMKEY_RES_NONE;
    TermKeyResult r = termkey_getkey(keys, &key);
    if (r == TERMKEY_RES_AGAIN && force) r = termkey_getkey_force(keys, &key);
    return r;
}

std::size_t KeyDecoder::room() const {
    // The guard may hold a piece that goes in with the next bytes.
    return keys ? termkey_get_buffer_remaining(keys) : 4096;
}

}  // namespace platform
