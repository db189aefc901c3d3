#pragma once
// The program's texts in the user's language, from GNU gettext's catalogue (po/en.po,
// compiled into locale/en/LC_MESSAGES/kirvan.mo).  The classic Portuguese text is the
// message itself: written at its point of use as _("Näo foi possível") (a literal, turned
// into CP437 at compile time as _cp does) or, in a table that must stay a constant,
// N_("...") and platform::translate(text) where it is shown.  Under Portuguese, the
// default, a text is its compile-time CP437 bytes and the catalogue is never opened.
#include <string>
#include <string_view>

#include "platform/cp437.hpp"

namespace platform {

enum class Language { portuguese, english };

// The language gettext programs would choose from these variables (null when unset): the
// first of LC_ALL, LC_MESSAGES and LANG that is set names the locale; under none, "C" or
// "POSIX" Portuguese, whatever LANGUAGE says; otherwise the first of LANGUAGE's entries
// (a list split by ':') and then the locale that names a language with a catalogue (en*)
// or the source language (pt*).  Anything else is Portuguese.
Language languageFor(const char* language, const char* lcAll, const char* lcMessages, const char* lang);
// The same from the process's environment.
Language languageFromEnvironment();
// "pt" or "en" (as --lang takes them); anything else is no language.
bool languageNamed(std::string_view name, Language& out);

// Switches the texts to a language.  English needs its catalogue: without one (not
// installed beside the program) the texts stay Portuguese and the answer is false.
bool useLanguage(Language language);
Language currentLanguage();

// The text in the current language, CP437; the classic text itself when the catalogue
// has none.  The view stays valid to the end of the program.
std::string_view translate(std::string_view classic);

template <cp437::Utf8Literal L>
std::string_view translated() {
    std::string_view classic{cp437::encodedLiteral<L>.bytes.data(), cp437::encodedLiteral<L>.size};
    return currentLanguage() == Language::portuguese ? classic : translate(classic);
}

// A text with its gaps filled: "%1" to "%9" are the arguments by number (the English
// order may differ from the Portuguese), "%%" is a "%".
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> arguments);

}  // namespace platform

// The markers xgettext finds the messages by (tests/messages_test.cpp and po/README).
#define _(text) (::platform::translated<text>())
#define N_(text) (operator""_cp<text>())
