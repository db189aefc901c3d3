// Arbitrary terminal input through the real key decoding road (the answer filter, the
// sequence guard, libtermkey and the map to console codes), fed as a terminal feeds it:
// in pieces, with the waits for the rest of a sequence running out between some of
// them.  A 0 byte says what the next one means: 1 cuts the input there, 2 also lets the
// wait run out, anything else is itself (0 0 is a NUL).  Nothing may crash, and every
// key must be a CP437 code or an extended key.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/console_device.hpp"
#include "platform/key_decoder.hpp"
#include "platform/terminal_keys.hpp"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

void take(platform::KeyDecoder& d, bool force) {
    TermKeyKey key;
    for (int n = 0; n < 100000 && d.next(key, force) == TERMKEY_RES_KEY; ++n) {
        platform::KeyCodes codes = platform::consoleKeyCodes(key);
        check(codes.count >= 0 && codes.count <= 2);
        for (int i = 0; i < codes.count; ++i)
            check((codes.code[i] >= 0 && codes.code[i] < 256) ||
                  (codes.code[i] >= platform::keyExtended && codes.code[i] < platform::keyExtended + 256));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One decoder for every input (terminfo is read once): each input ends with the wait
    // run out, which leaves it empty for the next.
    static platform::KeyDecoder d("xterm");
    std::string piece;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] != 0 || i + 1 == size || data[i + 1] > 2) {
            if (data[i] == 0 && i + 1 < size) ++i;
            piece += static_cast<char>(data[i]);
            continue;
        }
        bool waitOut = data[++i] == 2;
        d.push(piece);
        piece.clear();
        take(d, false);
        if (waitOut) {
            d.release();
            take(d, true);
        }
    }
    d.push(piece);
    take(d, false);
    d.release();
    take(d, true);
    return 0;
}
