/*
 * Tests how the settings file is read, parsed, named, serialized and saved. Most tests run inside
 * InTempWorkingDir, which moves the process into a fresh temporary folder for the test's lifetime,
 * because load_config and save_config use the file config_file_name in the working directory. The
 * reader table pairs each file text with the Config it must yield, and any rejected text must give
 * the default Config, both through load_config and through parse_config. Writer tests compare
 * exact output bytes, round-trip every language, theme and sample folder through save and load,
 * and force failures with a non-UTF-8 folder, a file-size limit and a deleted working directory.
 */
#include "app/config.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace trovik::app {
namespace {

namespace fs = std::filesystem;
using test::read_bytes;
using test::TempDir;
using test::write_bytes;

// The settings file is relative to the working directory: each test works in a fresh one.
class InTempWorkingDir : public ::testing::Test {
protected:
    // dir_ is declared first, so it exists before previous_ records the current directory, and the
    // body moves into it only after that. The destructor moves back to previous_ before dir_ is
    // destroyed, so the process no longer stands in the temporary folder when that member goes
    // away.
    InTempWorkingDir() : previous_(fs::current_path()) { fs::current_path(dir_.path()); }
    ~InTempWorkingDir() override { fs::current_path(previous_); }
    // Absolute path of the settings file that load_config and save_config use, so tests can write
    // and inspect it directly.
    fs::path settings_file() const { return dir_.path() / std::string(config_file_name); }

    TempDir dir_;

private:
    fs::path previous_;
};

// Value-initialized Config that every rejection must equal; the save test below shows it
// serializes as German, System and a null folder.
const Config defaults{};
// Expected result of most accepted cases. It differs from defaults in both language and theme, so
// neither half of a rejection can pass unnoticed.
const Config english_dark{Language::English, Theme::Dark, std::nullopt};

Config with_folder(Language language, Theme theme, const std::string& folder) {
    return Config{language, theme, fs::path(folder)};
}

// what labels the case in failure messages, content is the exact file bytes, and expected is the
// Config to yield, with defaults meaning rejection.
struct ReadCase {
    const char* what;
    std::string content;
    Config expected;
};

// Rejected files carry non-default values, so that a rejection cannot pass for a read.
const std::vector<ReadCase> read_cases = {
    {"object", R"({"language": "English", "theme": "Dark"})", english_dark},
    {"object with null folder", R"({"language": "English", "theme": "Dark", "default_output_dir": null})",
     english_dark},
    {"keys in another order", R"({"default_output_dir": "/data", "theme": "Dark", "language": "English"})",
     with_folder(Language::English, Theme::Dark, "/data")},
    {"pretty form with CR LF and tabs", "\r\n\t{\r\n\t\"language\" :\t\"Arabic\",\r\n \"theme\":\"Light\"}\r\n\t ",
     Config{Language::Arabic, Theme::Light, std::nullopt}},
    {"escaped key and value", R"({"\u006canguage": "Engl\u0069sh", "theme": "Dark"})", english_dark},
    {"empty folder", R"({"language": "English", "theme": "Dark", "default_output_dir": ""})",
     with_folder(Language::English, Theme::Dark, "")},
    {"folder with backslashes and non-ASCII",
     R"({"language": "Polish", "theme": "Light", "default_output_dir": "C:\\Dane\\Łódź"})",
     with_folder(Language::Polish, Theme::Light, "C:\\Dane\\Łódź")},
    {"unknown keys of every kind are skipped",
     R"({"x": {"a": [1, {"b": null}]}, "language": "English", "y": [true, 2.5], "theme": "Dark", "z": null})",
     english_dark},
    {"unknown key twice", R"({"x": 1, "language": "English", "x": 2, "theme": "Dark"})", english_dark},
    {"duplicate keys inside a skipped value", R"({"x": {"a": 1, "a": 2}, "language": "English", "theme": "Dark"})",
     english_dark},
    {"key in another case is just another key", R"({"Language": "Polish", "language": "English", "theme": "Dark"})",
     english_dark},
    {"name as a one-key object", R"({"language": {"English": null}, "theme": {"Dark": null}})", english_dark},
    {"array", R"(["French", "Light", null])", Config{Language::French, Theme::Light, std::nullopt}},
    {"array with folder and object names", R"([{"Italian": null}, "Dark", "/srv/out"])",
     with_folder(Language::Italian, Theme::Dark, "/srv/out")},

    {"no language", R"({"theme": "Dark"})", defaults},
    {"no theme", R"({"language": "English"})", defaults},
    {"only a key in another case", R"({"Language": "English", "theme": "Dark"})", defaults},
    {"name in lower case", R"({"language": "english", "theme": "Dark"})", defaults},
    {"native name", R"({"language": "Deutsch", "theme": "Dark"})", defaults},
    {"theme in lower case", R"({"language": "English", "theme": "dark"})", defaults},
    {"theme twice with the same value", R"({"language": "English", "theme": "Dark", "theme": "Dark"})", defaults},
    {"folder twice, both null",
     R"({"language": "English", "theme": "Dark", "default_output_dir": null, "default_output_dir": null})",
     defaults},
    {"language as its number", R"({"language": 0, "theme": "Dark"})", defaults},
    {"theme as a boolean", R"({"language": "English", "theme": true})", defaults},
    {"language null", R"({"language": null, "theme": "Dark"})", defaults},
    {"language in an array", R"({"language": ["English"], "theme": "Dark"})", defaults},
    {"object name with a value", R"({"language": "English", "theme": {"Dark": 1}})", defaults},
    {"object name with two keys", R"({"language": "English", "theme": {"Dark": null, "Light": null}})",
     defaults},
    {"object name given twice", R"({"language": "English", "theme": {"Dark": null, "Dark": null}})", defaults},
    {"empty object as name", R"({"language": "English", "theme": {}})", defaults},
    {"folder as a number", R"({"language": "English", "theme": "Dark", "default_output_dir": 5})", defaults},
    {"folder as an object", R"({"language": "English", "theme": "Dark", "default_output_dir": {}})", defaults},
    {"one bad field discards the good ones", R"({"language": "English", "theme": "Dark", "default_output_dir": false})",
     defaults},
    {"array without folder", R"(["French", "Light"])", defaults},
    {"array with four elements", R"(["French", "Light", null, null])", defaults},
    {"array in another order", R"(["Light", "French", null])", defaults},
    {"byte-order mark", "\xEF\xBB\xBF{\"language\": \"English\", \"theme\": \"Dark\"}", defaults},
    {"second value", R"({"language": "English", "theme": "Dark"} {})", defaults},
    {"trailing comma", R"({"language": "English", "theme": "Dark",})", defaults},
    {"form feed is not white space", "{\"language\": \"English\",\f\"theme\": \"Dark\"}", defaults},
    {"invalid UTF-8 in a skipped value", "{\"x\": \"\xFF\", \"language\": \"English\", \"theme\": \"Dark\"}",
     defaults},
    {"invalid UTF-8 in the folder", "{\"language\": \"English\", \"theme\": \"Dark\", \"default_output_dir\": \"\xC3\"}",
     defaults},
    {"comment", "{\"language\": \"English\", // me\n\"theme\": \"Dark\"}", defaults},
    {"top-level string", R"("English")", defaults},
    {"top-level null", "null", defaults},
    {"empty file", "", defaults},
    {"truncated", R"({"language": "English", "theme": "Da)", defaults},
    {"deeply nested skipped value",
     R"({"x": )" + std::string(100000, '[') + std::string(100000, ']') + R"(, "language": "English", "theme": "Dark"})",
     english_dark},
};

TEST_F(InTempWorkingDir, ReaderAcceptsOnlyTheDescribedForms) {
    for (const auto& c : read_cases) {
        // Each case overwrites the same file, so no case depends on an earlier one's content.
        write_bytes(settings_file(), c.content);
        // A file past the bound is not read at all (see below); the text itself still parses.
        EXPECT_EQ(load_config(), c.content.size() > config_file_max_bytes ? defaults : c.expected) << c.what;
        // parse_config signals rejection with an empty result, mapped to defaults here. It sees
        // the text without the size bound, so even an oversized case must parse to its expected
        // value.
        EXPECT_EQ(parse_config(c.content).value_or(defaults), c.expected) << c.what;
        // Reading must never rewrite or normalize the file, whether it is accepted or rejected.
        EXPECT_EQ(read_bytes(settings_file()), c.content) << c.what << ": the reader changed the file";
    }
}

// With no file, load gives defaults and must not create one. A directory under the settings name
// can't be read as a file and also gives defaults.
TEST_F(InTempWorkingDir, MissingOrUnreadableFileGivesDefaultsAndCreatesNothing) {
    EXPECT_EQ(load_config(), defaults);
    EXPECT_FALSE(fs::exists(settings_file()));

    fs::create_directory(settings_file());
    EXPECT_EQ(load_config(), defaults);
}

// Only a regular file of bounded size is read: a link to the zero device would be read until
// memory runs out, a FIFO would block the start for ever. Each gives the defaults at once.
TEST_F(InTempWorkingDir, OnlyARegularFileOfBoundedSizeIsRead) {
    const std::string good = R"({"language": "English", "theme": "Dark"})";

    fs::create_symlink("/dev/zero", settings_file());
    EXPECT_EQ(load_config(), defaults);
    fs::remove(settings_file());

    // Owner read and write only. ASSERT, since the FIFO check means nothing if the FIFO was not
    // made.
    ASSERT_EQ(::mkfifo(settings_file().c_str(), 0600), 0);
    EXPECT_EQ(load_config(), defaults);
    fs::remove(settings_file());

    // Valid settings padded with white space past the bound, and up to it.
    write_bytes(settings_file(), good + std::string(config_file_max_bytes + 1 - good.size(), ' '));
    // One byte over config_file_max_bytes is refused, although the text with trailing spaces would
    // parse.
    EXPECT_EQ(load_config(), defaults);
    write_bytes(settings_file(), good + std::string(config_file_max_bytes - good.size(), ' '));
    // Exactly config_file_max_bytes bytes is still read, so the bound is inclusive.
    EXPECT_EQ(load_config(), english_dark);

    // A link to a regular file is followed.
    fs::rename(settings_file(), dir_.path() / "real.json");
    // The settings name now points at real.json, which holds the good text from the last write.
    fs::create_symlink(dir_.path() / "real.json", settings_file());
    EXPECT_EQ(load_config(), english_dark);
}

// Casting each index from 0 to language_count - 1 assumes Language values run contiguously from 0.
// Every name must map back to its value, and only the exact English spelling is accepted.
TEST(ConfigNames, RoundTripAndAreCaseSensitive) {
    for (std::size_t i = 0; i < language_count; ++i) {
        const auto language = static_cast<Language>(i);
        EXPECT_EQ(language_from_name(language_name(language)), language);
    }
    for (const Theme theme : {Theme::Light, Theme::Dark, Theme::System}) {
        EXPECT_EQ(theme_from_name(theme_name(theme)), theme);
    }
    EXPECT_EQ(language_name(Language::Arabic), "Arabic");
    // native_language_names is indexed by the enum value and is a separate table: a native name
    // such as Deutsch is not accepted by language_from_name.
    EXPECT_EQ(native_language_names[static_cast<std::size_t>(Language::Arabic)], "العربية");
    EXPECT_EQ(native_language_names[static_cast<std::size_t>(Language::French)], "Français");
    EXPECT_EQ(language_from_name("GERMAN"), std::nullopt);
    EXPECT_EQ(language_from_name("Deutsch"), std::nullopt);
    EXPECT_EQ(theme_from_name("system"), std::nullopt);
}

// Exact bytes of a saved default Config: two-space indent, keys in this order, null for an absent
// folder and no trailing newline.
constexpr std::string_view default_text =
    "{\n  \"language\": \"German\",\n  \"theme\": \"System\",\n  \"default_output_dir\": null\n}";

TEST_F(InTempWorkingDir, SavingTheDefaultsWritesThe77ByteText) {
    // Guards the literal itself, so a stray edit to default_text fails here rather than as a
    // puzzling mismatch below.
    ASSERT_EQ(default_text.size(), 77u);
    save_config(defaults);
    EXPECT_EQ(read_bytes(settings_file()), default_text);
    // Saving again over an existing file must give the same 77 bytes, not append to them. The
    // count below then requires that no other entry is left in the folder.
    save_config(defaults);
    EXPECT_EQ(read_bytes(settings_file()), default_text);
    // Nothing but the settings file is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

TEST(ConfigWriter, EscapesTheFolderAsJson) {
    struct Case {
        std::string folder;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"C:\\Data", R"("C:\\Data")"},
        {"/home/ana/\"quoted\"/out", R"("/home/ana/\"quoted\"/out")"},
        {"a\b\t\n\f\rz", R"("a\b\t\n\f\rz")"},
        {std::string("x\x01\x1f\x7f", 4) + "y", "\"x\\u0001\\u001f\x7fy\""},
        {"/données/Łódź/文件/🗂", R"("/données/Łódź/文件/🗂")"},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        // Language and theme are fixed, so only the folder part of the expected text varies
        // between cases.
        const auto text = serialize_config(with_folder(Language::Russian, Theme::Light, c.folder));
        // ASSERT, so *text below is never read from an error result.
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(*text, "{\n  \"language\": \"Russian\",\n  \"theme\": \"Light\",\n  \"default_output_dir\": " +
                             c.written + "\n}");
    }
}

// Every language, times three themes, times five folders, each saved and loaded back. On a
// mismatch the saved file text is printed.
TEST_F(InTempWorkingDir, SavedSettingsReadBackUnchanged) {
    const std::vector<std::optional<std::string>> folders = {
        std::nullopt, "", "C:\\Users\\Ünal\\PDF", "/tmp/with \"quotes\"/and\ttab", "/résumé/文件/🗃️",
    };
    for (std::size_t i = 0; i < language_count; ++i) {
        for (const Theme theme : {Theme::Light, Theme::Dark, Theme::System}) {
            for (const auto& folder : folders) {
                Config config{static_cast<Language>(i), theme, std::nullopt};
                // nullopt is kept apart from the empty path, and both must survive the round trip
                // as they are.
                if (folder) config.default_output_dir = fs::path(*folder);
                save_config(config);
                EXPECT_EQ(load_config(), config) << read_bytes(settings_file());
            }
        }
    }
}

// A folder whose bytes are not valid UTF-8 can't be written as JSON text. save_config reports this
// on stderr and leaves the existing file untouched.
TEST_F(InTempWorkingDir, FolderThatIsNotUtf8IsReportedAndNothingIsWritten) {
    write_bytes(settings_file(), "old");
    ::testing::internal::CaptureStderr();
    save_config(with_folder(Language::English, Theme::Dark, "/data/\xFF\xFE/out"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error saving config: path contains invalid UTF-8 characters\n");
    EXPECT_EQ(read_bytes(settings_file()), "old");
}

// With RLIMIT_FSIZE at 10 bytes, writing the 77-byte default text cannot complete.
TEST_F(InTempWorkingDir, FailedWriteIsReportedAndKeepsTheOldFile) {
    write_bytes(settings_file(), "old");
    // A file-size limit makes the write fail even for root, which ignores permission bits.
    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Going past the file-size limit raises SIGXFSZ, whose default action ends the process.
    // Ignoring it turns the overrun into a failing write instead.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Only the soft limit is lowered, so it can be raised back later without privilege.
    small.rlim_cur = 10;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // gtest's stderr capture goes through a file, which the limit would cut: use a pipe.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    std::fflush(stderr);
    // The duplicate of fd 2 lets stderr be restored after fd 2 is pointed at the pipe's write end.
    const int saved_stderr = ::dup(2);
    ::dup2(pipe_ends[1], 2);
    save_config(defaults);
    // Buffered text must reach the pipe before fd 2 is switched back.
    std::fflush(stderr);
    ::dup2(saved_stderr, 2);
    ::close(saved_stderr);
    ::close(pipe_ends[1]);
    std::string output(256, '\0');
    // The write end was closed first, so this read cannot wait for more input. A short message
    // fits in the 256 bytes.
    const ssize_t got = ::read(pipe_ends[0], output.data(), output.size());
    ::close(pipe_ends[0]);
    // A failed read (-1) or an empty one gives an empty string rather than a negative size.
    output.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    // Restored before the checks, so a failing EXPECT leaves neither the limit nor the handler
    // behind for later tests.
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(output, "Error saving config: File too large (os error 27)\n");
    // After the failed save, the old bytes remain and the folder still holds only the settings
    // file.
    EXPECT_EQ(read_bytes(settings_file()), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()), 1);
}

// The working directory is deleted while the process stands in it, so save_config cannot create
// its file there.
TEST_F(InTempWorkingDir, SaveIntoARemovedWorkingDirectoryIsReported) {
    const fs::path gone = dir_.path() / "gone";
    fs::create_directory(gone);
    fs::current_path(gone);
    fs::remove(gone);
    ::testing::internal::CaptureStderr();
    save_config(english_dark);
    const std::string output = ::testing::internal::GetCapturedStderr();
    // Return to an existing directory before the check, so nothing that follows runs inside a
    // deleted one.
    fs::current_path(dir_.path());
    EXPECT_EQ(output, "Error saving config: No such file or directory (os error 2)\n");
}

}  // namespace
}  // namespace trovik::app
