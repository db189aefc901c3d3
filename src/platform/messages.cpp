#include "platform/messages.hpp"

#include <libintl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace platform {

namespace {

constexpr const char* domain = "kirvan";

std::atomic<Language> current{Language::portuguese};

// Each English text looked up once and kept for the program's life: the views handed
// out point here, so nothing is ever taken out.
std::mutex cacheLock;
std::unordered_map<std::string, std::string> cache;

bool isSet(const char* v) { return v && *v; }

// "en", "en_GB.UTF-8", "en@quot": a language code and then the end or a separator.
bool namesLanguage(std::string_view entry, std::string_view code) {
    return entry.substr(0, code.size()) == code &&
           (entry.size() == code.size() || std::strchr("_.@", entry[code.size()]) != nullptr);
}

bool languageOf(std::string_view entry, Language& out) {
    if (namesLanguage(entry, "en")) out = Language::english;
    else if (namesLanguage(entry, "pt")) out = Language::portuguese;
    else return false;
    return true;
}

bool isFile(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder above <language>/LC_MESSAGES/kirvan.mo: beside the program in the build tree
// (locale/), or where the install put it relative to the program (../share/locale).
std::string catalogueFolder() {
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    std::string dir(self, static_cast<std::size_t>(n));
    dir.erase(dir.rfind('/') + 1);
    for (std::string folder : {dir + "locale", dir + KIRVAN_LOCALE_FROM_PROGRAM})
        if (isFile(folder + "/en/LC_MESSAGES/kirvan.mo")) return folder;
    return {};
}

// gettext translates nothing under the C locale, and the user's English locale need not
// exist (many systems have only C, C.UTF-8 and POSIX): C.UTF-8, with LANGUAGE naming
// the catalogue, selects it whatever locales are installed.
bool selectEnglish() {
    std::string folder = catalogueFolder();
    if (folder.empty()) return false;
    if (!bindtextdomain(domain, folder.c_str()) || !bind_textdomain_codeset(domain, "UTF-8")) return false;
    const char* chosen = nullptr;
    for (const char* name : {"C.UTF-8", "C.utf8", ""}) {
        chosen = std::setlocale(LC_MESSAGES, name);
        if (chosen && std::strcmp(chosen, "C") != 0 && std::strcmp(chosen, "POSIX") != 0) break;
        chosen = nullptr;
    }
    if (!chosen) return false;
    ::setenv("LANGUAGE", "en", 1);
    // The catalogue's header is its answer for the empty message: none, no catalogue.
    const char* header = dgettext(domain, "");
    return header && *header;
}

}  // namespace

Language languageFor(const char* language, const char* lcAll, const char* lcMessages, const char* lang) {
    const char* locale = isSet(lcAll) ? lcAll : isSet(lcMessages) ? lcMessages : isSet(lang) ? lang : nullptr;
    if (!locale || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return Language::portuguese;
    Language found;
    if (isSet(language)) {
        std::string_view list = language;
        while (!list.empty()) {
            std::size_t end = std::min(list.find(':'), list.size());
            if (languageOf(list.substr(0, end), found)) return found;
            list.remove_prefix(std::min(end + 1, list.size()));
        }
    }
    return languageOf(locale, found) ? found : Language::portuguese;
}

Language languageFromEnvironment() {
    return languageFor(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool languageNamed(std::string_view name, Language& out) {
    if (name == "pt") out = Language::portuguese;
    else if (name == "en") out = Language::english;
    else return false;
    return true;
}

bool useLanguage(Language language) {
    static bool englishReady = false;
    if (language == Language::english && !englishReady && !(englishReady = selectEnglish())) {
        current = Language::portuguese;
        return false;
    }
    current = language;
    return true;
}

Language currentLanguage() { return current.load(std::memory_order_relaxed); }

std::string_view translate(std::string_view classic) {
    if (current == Language::portuguese || classic.empty()) return classic;
    std::lock_guard<std::mutex> hold(cacheLock);
    auto [at, fresh] = cache.try_emplace(std::string(classic));
    if (fresh) {
        std::string message = cp437::toUtf8(classic);
        const char* text = dgettext(domain, message.c_str());
        // An English text without a CP437 form of a character shows "?" there.
        at->second = text == message.c_str() ? std::string(classic) : cp437::fromUtf8(text, '?');
    }
    return at->second;
}

std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (pattern[i] == '%' && next == '%') {
            out += '%';
            ++i;
        } else if (pattern[i] == '%' && next >= '1' && next <= '9' &&
                   static_cast<std::size_t>(next - '1') < arguments.size()) {
            out += arguments.begin()[next - '1'];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace platform
