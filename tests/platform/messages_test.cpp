#include "platform/messages.hpp"

#include <gtest/gtest.h>

namespace {

using platform::Language;

// English for the tests that need it, and Portuguese again after, whatever happens.
struct InEnglish {
    bool ready = platform::useLanguage(Language::english);
    ~InEnglish() { platform::useLanguage(Language::portuguese); }
};

}  // namespace

TEST(Messages, TheLanguageFollowsTheEnvironmentAsGettextReadsIt) {
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        Language expected;
    };
    const Language pt = Language::portuguese, en = Language::english;
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, pt},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", en},
        {nullptr, nullptr, nullptr, "en", en},
        {nullptr, nullptr, nullptr, "en@quot", en},
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", pt},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", pt},  // no catalogue: the source texts
        {nullptr, nullptr, nullptr, "eng", pt},          // no language code "en"
        {nullptr, nullptr, nullptr, "C", pt},
        {nullptr, nullptr, nullptr, "C.UTF-8", pt},
        {nullptr, nullptr, nullptr, "POSIX", pt},
        {nullptr, "C", nullptr, "en_US.UTF-8", pt},      // LC_ALL before LANG
        {nullptr, "en_GB.UTF-8", nullptr, "C", en},
        {nullptr, nullptr, "en_GB.UTF-8", "pt_PT", en},  // LC_MESSAGES before LANG
        {nullptr, "", "", "en_US", en},                  // an empty variable is unset
        {"en", nullptr, nullptr, "C", pt},               // LANGUAGE has no say under C
        {"en", nullptr, nullptr, nullptr, pt},
        {"en", nullptr, nullptr, "C.UTF-8", en},
        {"de:en:pt", nullptr, nullptr, "de_DE.UTF-8", en},  // the first with a catalogue
        {"pt:en", nullptr, nullptr, "en_US.UTF-8", pt},
        {"fr", nullptr, nullptr, "en_US.UTF-8", en},     // then the locale itself
        {"", nullptr, nullptr, "pt_BR", pt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::languageFor(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
}

TEST(Messages, LangTakesPtAndEnOnly) {
    Language l = Language::portuguese;
    EXPECT_TRUE(platform::languageNamed("en", l));
    EXPECT_EQ(l, Language::english);
    EXPECT_TRUE(platform::languageNamed("pt", l));
    EXPECT_EQ(l, Language::portuguese);
    for (const char* bad : {"", "EN", "english", "en_US", "de"}) EXPECT_FALSE(platform::languageNamed(bad, l)) << bad;
}

TEST(Messages, GapsAreFilledByNumberInAnyOrder) {
    EXPECT_EQ(platform::fill("Restam [%1] bytes livres.", {"640"}), "Restam [640] bytes livres.");
    EXPECT_EQ(platform::fill("%2 of %1, 100%% done", {"a", "b"}), "b of a, 100% done");
    // A gap beyond the arguments, and a lone % (as in "5 %"), stay as written.
    EXPECT_EQ(platform::fill("%3 at 5 % of %", {"x"}), "%3 at 5 % of %");
}

TEST(Messages, PortugueseIsTheCompileTimeTextItself) {
    ASSERT_EQ(platform::currentLanguage(), Language::portuguese);
    std::string_view text = _("Restam [%1] bytes livres.");
    EXPECT_EQ(text, "Restam [%1] bytes livres.");
    EXPECT_EQ(text.data(), ("Restam [%1] bytes livres."_cp).data());
    EXPECT_EQ(_("Equipe Kirvan - Laboratório de Circuitos Lineares"),
              "Equipe Kirvan - Laborat\xA2rio de Circuitos Lineares");
}

TEST(Messages, EnglishComesFromTheCatalogueBuiltBesideTheProgram) {
    InEnglish english;
    ASSERT_TRUE(english.ready) << "no locale/en/LC_MESSAGES/kirvan.mo beside the test program";
    EXPECT_EQ(_("Memoria insuficiente"), "Out of memory");
    // The same text twice is one entry: the same bytes, the same place.
    EXPECT_EQ(_("Memoria insuficiente").data(), platform::translate("Memoria insuficiente").data());
    // A text the catalogue lacks is shown as it is, CP437 included.
    EXPECT_EQ(platform::translate("n\x84o traduzido"), "n\x84o traduzido");
    EXPECT_EQ(platform::translate(""), "");
    platform::useLanguage(Language::portuguese);
    EXPECT_EQ(_("Memoria insuficiente"), "Memoria insuficiente");
}
