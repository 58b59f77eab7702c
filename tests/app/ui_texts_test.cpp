/*
 * Checks the table of interface texts for every language, field by field, through member pointers:
 * `all_fields` pairs each `UiTexts` member with a name for failure messages, and each test walks
 * `all_languages` × `all_fields` over `ui_texts`. The `departures` table pins texts whose form
 * differs from English; it is checked word for word and also exempts those rows from the
 * leading-sign comparison. The small helpers `count` and `leading_signs` let the tests reason
 * about placeholders, newlines and the emoji prefix without an outside parser.
 */
#include "app/ui_texts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "text/text.hpp"

namespace trovik::app {
namespace {

using Field = std::string_view UiTexts::*;
const auto& all_fields = ui_text_fields;

// `UiTexts` must hold nothing but one `string_view` per key, so adding a member without raising
// `ui_text_key_count` stops the build; the test below checks that the field list covers that same
// count.
static_assert(sizeof(UiTexts) == ui_text_key_count * sizeof(std::string_view));

// Each test loops over this list only, so a language left out here is never checked.
const std::vector<Language> all_languages = {
    Language::English, Language::German,  Language::French,  Language::Spanish,
    Language::Italian, Language::Polish,  Language::Russian, Language::Arabic,
};

// One pinned text: the tests expect exactly `text` from `field` in `language`.
struct Departure {
    Language language;
    Field field;
    std::string_view text;
};

// Rows whose text departs in form from the English one, exactly as the interface shows them.
const std::vector<Departure> departures = {
        {Language::French, &UiTexts::loaded_pages, "Chargé: {} pages"},
        {Language::Spanish, &UiTexts::loaded_pages, "Cargado: {} páginas"},
        {Language::Italian, &UiTexts::loaded_pages, "Caricato: {} pagine"},
        {Language::Polish, &UiTexts::loaded_pages, "Załadowano: {} stron"},
        {Language::Russian, &UiTexts::loaded_pages, "Страницы: {}"},
        {Language::Arabic, &UiTexts::loaded_pages, "تم التحميل: {} صفحات"},
        {Language::Russian, &UiTexts::app_title, "Trovik - Мастерская PDF"},
        {Language::Russian, &UiTexts::tab_merge, "Объединить"},
        {Language::Russian, &UiTexts::tab_split, "Разделить"},
        {Language::Russian, &UiTexts::tab_convert, "Конвертировать"},
        {Language::Russian, &UiTexts::tab_create, "Создать"},
        {Language::Russian, &UiTexts::tab_organize, "🗃️ Организация"},
        {Language::Russian, &UiTexts::remove_button, "❌"},
        {Language::Russian, &UiTexts::drop_hint, "📥 Перетащите файлы сюда"},
        {Language::Russian, &UiTexts::open_files_button, "📂 Добавить файлы..."},
        {Language::Russian, &UiTexts::merge_button, "▶ Объединить PDF"},
        {Language::Russian, &UiTexts::split_button, "▶ Разделить PDF"},
        {Language::Russian, &UiTexts::convert_button, "▶ Конвертировать"},
        {Language::French, &UiTexts::select_pages_heading, "Sélectionner des pages :"},
        {Language::Russian, &UiTexts::select_pages_heading, "Выбор страниц"},
        {Language::Russian, &UiTexts::manage_ranges_heading, "Диапазоны"},
        {Language::Russian, &UiTexts::select_pages_hint, "Нажмите на страницу, чтобы выбрать/разделить."},
        {Language::Russian, &UiTexts::format_word, "Word (.docx) - Бета"},
        {Language::Russian, &UiTexts::format_excel, "Excel (.xlsx) - Бета"},
        {Language::Russian, &UiTexts::guide_heading, "Инструкция"},
        {Language::Russian, &UiTexts::guide_merge_title, "➕ Объединение"},
        {Language::Russian, &UiTexts::guide_create_steps,
         "1. Добавьте файлы (картинки, текст).\n2. Нажмите 'Создать PDF'."},
        {Language::Arabic, &UiTexts::about_title, "حول Trovik"},
};

// Linear search, called once per language and field in the leading-sign test; the table is small.
bool is_departure(Language language, Field field) {
    for (const auto& d : departures) {
        if (d.language == language && d.field == field) return true;
    }
    return false;
}

// Counts matches that do not overlap, because the search resumes after each match: count("{} /
// {}", "{}") gives 2.
std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The emoji and signs a text begins with, with the blank after them: the code points from
// U+2000 on, which holds every sign the texts use and no letter of the eight languages.
std::string_view leading_signs(std::string_view text) {
    // Byte offset just past the last leading sign found so far.
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The length of the UTF-8 sequence comes from its lead byte: below 0x80 one byte, below
        // 0xE0 two, below 0xF0 three, otherwise four.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Keeps only the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // Bounded by the text's size, so a sequence cut off at the end never reads past it.
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        // Stops at the first code point below U+2000, such as a letter or the blank. For example,
        // "▶ Объединить PDF" decodes E2 96 B6 to U+25B6, moves `at` to 3, then stops on the space.
        if (cp < 0x2000) break;
        at += length;
    }
    // Takes one following blank only if a sign was found, so "Trovik" gives "" and a lone "❌"
    // gives "❌" with no space.
    if (at > 0 && at < text.size() && text[at] == ' ') ++at;
    return text.substr(0, at);
}

TEST(UiTexts, EveryTextIsFilledTrimmedAndValidUtf8) {
    std::set<const std::string_view*> distinct;
    // Collects the address of each listed member in the first row; a field listed twice collapses
    // in the set, so the size reaches the key count only if every member is named.
    for (const auto& f : all_fields) distinct.insert(&(ui_text_table[0].*f.field));
    ASSERT_EQ(distinct.size(), ui_text_key_count) << "the field list misses a key";

    for (const Language language : all_languages) {
        const UiTexts& texts = ui_texts(language);
        // `ui_texts` must hand back the table row indexed by the enum value itself, not some other
        // object.
        EXPECT_EQ(&texts, &ui_text_table[static_cast<std::size_t>(language)]);
        for (const auto& f : all_fields) {
            const std::string_view text = texts.*f.field;
            // Built once so every check below names the language and field that failed.
            const auto where = ::testing::Message() << language_name(language) << " " << f.name;
            // ASSERT rather than EXPECT, because `front()` and `back()` below are undefined on an
            // empty view.
            ASSERT_FALSE(text.empty()) << where;
            EXPECT_NE(text.front(), ' ') << where;
            EXPECT_NE(text.back(), ' ') << where;
            // A text that `lossy_utf8` would change in any way fails here.
            EXPECT_EQ(text::lossy_utf8(text), text) << where;
            EXPECT_EQ(text.find('\r'), std::string_view::npos) << where;
        }
    }
}

TEST(UiTexts, GivenTextsAreExact) {
    // Every departure must match byte for byte.
    for (const auto& d : departures) {
        EXPECT_EQ(ui_texts(d.language).*d.field, d.text) << language_name(d.language);
    }
    // The bytes that are easiest to lose: the variation selector and the joined Guide lines.
    const UiTexts& english = ui_texts(Language::English);
    const UiTexts& german = ui_texts(Language::German);
    EXPECT_EQ(english.tab_organize, "\xF0\x9F\x97\x83\xEF\xB8\x8F Organize");
    EXPECT_EQ(german.guide_organize_title, "\xF0\x9F\x97\x83\xEF\xB8\x8F PDF Seiten organisieren");
    EXPECT_EQ(english.loaded_pages, "Loaded: {} pages");
    EXPECT_EQ(german.loaded_pages, "Geladen: {} Seiten");
    EXPECT_EQ(german.tab_merge, "📄 Zusammenfügen");
    EXPECT_EQ(german.save_close_button, "💾 Speichern & Schließen");
    EXPECT_EQ(german.guide_merge_steps,
              "1. Fügen Sie beliebig viele PDF-Dateien hinzu (Drag & Drop oder 'Öffnen').\n"
              "2. Sortieren Sie die Liste bei Bedarf.\n"
              "3. Klicken Sie auf 'Zusammenfügen'.");
    EXPECT_EQ(english.guide_create_steps,
              "1. Add images (JPG, PNG), text (TXT, RTF) or ODT files.\n2. Sort list.\n3. Click 'Create PDF'.");
}

TEST(UiTexts, OnlyLoadedPagesHasThePlaceholderExactlyOnce) {
    for (const Language language : all_languages) {
        for (const auto& f : all_fields) {
            const std::string_view text = ui_texts(language).*f.field;
            // `loaded_pages` is the only field expected to carry a placeholder.
            const std::size_t expected = f.field == &UiTexts::loaded_pages ? 1 : 0;
            EXPECT_EQ(count(text, "{}"), expected) << language_name(language) << " " << f.name;
            // Counting lone braces too catches forms such as "{0}" or "{ }", which hold no "{}"
            // but still hold a brace.
            EXPECT_EQ(count(text, "{"), expected) << language_name(language) << " " << f.name;
        }
        // The part before the first colon is shown on its own, so there must be one.
        EXPECT_NE(ui_texts(language).loaded_pages.find(':'), std::string_view::npos);
    }
}

TEST(UiTexts, OnlyGuideStepsHaveLinesAndEachLineIsANumberedStep) {
    const std::vector<Field> steps = {&UiTexts::guide_merge_steps, &UiTexts::guide_split_steps,
                                      &UiTexts::guide_convert_steps, &UiTexts::guide_create_steps,
                                      &UiTexts::guide_organize_steps};
    for (const Language language : all_languages) {
        for (const auto& f : all_fields) {
            const std::string_view text = ui_texts(language).*f.field;
            const auto where = ::testing::Message() << language_name(language) << " " << f.name;
            if (std::find(steps.begin(), steps.end(), f.field) == steps.end()) {
                EXPECT_EQ(text.find('\n'), std::string_view::npos) << where;
                continue;
            }
            // The Russian Create steps are the one text with two steps instead of three.
            const bool two_steps = language == Language::Russian && f.field == &UiTexts::guide_create_steps;
            EXPECT_EQ(count(text, "\n"), two_steps ? 1u : 2u) << where;
            std::size_t number = 1;
            // Going up to and including `start == size` means a text ending in a newline yields a
            // last, empty line, which fails the numbering check. In "1. a\n2. b" the last line
            // ends at size, and `start` then passes size and ends the loop.
            for (std::size_t start = 0; start <= text.size(); ++number) {
                // `find` returns npos on the last line; `min` turns that into the end of the text.
                const std::size_t end = std::min(text.find('\n', start), text.size());
                const std::string_view line = text.substr(start, end - start);
                EXPECT_TRUE(line.starts_with(std::to_string(number) + ". ")) << where << ": " << line;
                // More than three bytes means there is text after "N. ".
                EXPECT_GT(line.size(), 3u) << where;
                start = end + 1;
            }
        }
    }
}

TEST(UiTexts, LeadingSignsFollowTheEnglishColumn) {
    const UiTexts& english = ui_texts(Language::English);
    for (const Language language : all_languages) {
        for (const auto& f : all_fields) {
            // Departures are skipped, because their signs differ from English on purpose, as the
            // Russian tabs do.
            if (is_departure(language, f.field)) continue;
            EXPECT_EQ(leading_signs(ui_texts(language).*f.field), leading_signs(english.*f.field))
                << language_name(language) << " " << f.name;
        }
    }
    // Russian tabs carry no sign, except Organize.
    const UiTexts& russian = ui_texts(Language::Russian);
    for (const Field tab : {&UiTexts::tab_merge, &UiTexts::tab_split, &UiTexts::tab_convert, &UiTexts::tab_create}) {
        EXPECT_EQ(leading_signs(russian.*tab), "") << russian.*tab;
        // English tabs must carry a sign, or the Russian check above would prove nothing.
        EXPECT_NE(leading_signs(english.*tab), "");
    }
    EXPECT_EQ(leading_signs(russian.tab_organize), "🗃️ ");
    EXPECT_EQ(leading_signs(english.remove_button), "❌ ");
    // Plain ASCII yields an empty prefix.
    EXPECT_EQ(leading_signs("Trovik"), "");
}

// Texts that are followed by what they introduce (a reason, a list of names) end in a colon in
// every language, and each language has its own words for the two answers.
TEST(UiTexts, MessagesEndInAColonAndAnswersDiffer) {
    for (const Language language : all_languages) {
        const UiTexts& texts = ui_texts(language);
        const auto name = language_name(language);
        EXPECT_TRUE(texts.settings_save_failed.ends_with(":")) << name;
        EXPECT_TRUE(texts.overwrite_question.ends_with(":")) << name;
        // Two equal answers would leave the overwrite question with no real choice.
        EXPECT_NE(texts.replace_button, texts.cancel_button) << name;
        // English is the reference, so only the other languages must differ from it.
        if (language != Language::English) {
            for (const Field f : {&UiTexts::settings_save_failed, &UiTexts::overwrite_question,
                                  &UiTexts::replace_button, &UiTexts::cancel_button}) {
                EXPECT_NE(texts.*f, ui_texts(Language::English).*f) << name << ": not translated";
            }
        }
    }
    EXPECT_EQ(ui_texts(Language::German).settings_save_failed, "❌ Die Einstellungen konnten nicht gespeichert werden:");
    EXPECT_EQ(ui_texts(Language::German).replace_button, "Ersetzen");
}

TEST(UiTexts, SharedAndLookAlikeKeys) {
    for (const Language language : all_languages) {
        const UiTexts& texts = ui_texts(language);
        const auto name = language_name(language);
        // The hover text is expected to repeat the Settings title in every language.
        EXPECT_EQ(texts.settings_hover_text, texts.settings_title) << name;
        const bool english_or_german = language == Language::English || language == Language::German;
        // A tab and its action button are expected to read the same in English and German only;
        // every other language must word them differently.
        EXPECT_EQ(texts.tab_split == texts.split_button, english_or_german) << name;
        EXPECT_EQ(texts.tab_convert == texts.convert_button, english_or_german) << name;

        for (const Field f : {&UiTexts::app_title, &UiTexts::about_title, &UiTexts::guide_welcome}) {
            EXPECT_NE((texts.*f).find("Trovik"), std::string_view::npos) << name << " " << texts.*f;
        }
        // Every guide heading names Trovik except the Russian one, "Инструкция".
        EXPECT_EQ(texts.guide_heading.find("Trovik") != std::string_view::npos, language != Language::Russian)
            << name;
    }
}

}  // namespace
}  // namespace trovik::app
