// The preferences.json store: exact bytes written, atomic replacement, load errors, and the
// round trip of any record.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"
#include "quarvelin/preferences/preferences.hpp"
#include "test_support.hpp"

namespace quarvelin::prefs {
namespace {

using archive::ConflictPolicy;
namespace fs = std::filesystem;

// Reads every byte in binary mode, so line ends come back unchanged.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Overwrites the file with exactly these bytes. The temporary stream is closed at the end of the
// statement.
void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Gives entry names as UTF-8. Directory order is unspecified, so callers with several entries sort
// them.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(platform::path_to_utf8(entry.path().filename()));
  }
  return names;
}

using testing::kDefaultsFile;

TEST(Store, DefaultsAreWrittenAsTheExactFileAndCompactText) {
  const Preferences defaults = default_preferences();
  EXPECT_EQ(defaults.hotkey, "Alt+E");
  EXPECT_EQ(preferences_file_text(defaults), kDefaultsFile);
  // The file text is the defaults file byte for byte, and the compact text drops every space and
  // newline. Pinning both sizes catches a stray byte.
  EXPECT_EQ(preferences_file_text(defaults).size(), 140u);
  const std::string compact = preferences_to_json(defaults);
  EXPECT_EQ(compact, R"({"hotkey":"Alt+E","start_with_windows":false,"conflict":"rename",)"
                     R"("multi_routing":"each_own_subfolder","theme":"system"})");
  EXPECT_EQ(compact.size(), 119u);
}

TEST(Store, StringsAreEscapedOnlyWhereJsonRequires) {
  Preferences prefs;
  prefs.hotkey = "a\"b\\c\td/\xC3\xA9";
  // Built with explicit lengths so that the NUL byte stays in the string. Of these characters only
  // 0x7f is at or above 0x20, so it alone is written unescaped.
  prefs.theme = std::string("\x01\x1f\b\f\n\r\x7f", 7) + std::string(1, '\0');
  prefs.start_with_windows = true;
  prefs.conflict = ConflictPolicy::skip;
  prefs.multi_routing = MultiRouting::one_destination;
  EXPECT_EQ(preferences_to_json(prefs),
            "{\"hotkey\":\"a\\\"b\\\\c\\td/\xC3\xA9\",\"start_with_windows\":true,"
            "\"conflict\":\"skip\",\"multi_routing\":\"one_destination\","
            "\"theme\":\"\\u0001\\u001f\\b\\f\\n\\r\x7f\\u0000\"}");
}

TEST(Store, SavingCreatesTheFolderAndWritesOnlyTheFile) {
  testing::TempFolder temp;
  // The target is a non-ASCII folder two levels deep, neither of which exists yet, so the save
  // must create both.
  const fs::path folder = temp.path() / platform::path_from_utf8("r\xC3\xA9glages") / "deeper";
  const fs::path file = folder / "preferences.json";
  ASSERT_TRUE(save_preferences(file, default_preferences()).ok());
  EXPECT_EQ(read_bytes(file), kDefaultsFile);
  // Only the file remains, so the atomic write leaves no temporary file behind.
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"preferences.json"});

  // A shorter record replaces a longer file completely.
  Preferences longer;
  longer.theme = std::string(500, 'x');
  // A 500-character theme first makes the file much longer than the defaults text.
  ASSERT_TRUE(save_preferences(file, longer).ok());
  ASSERT_TRUE(save_preferences(file, default_preferences()).ok());
  EXPECT_EQ(read_bytes(file), kDefaultsFile);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"preferences.json"});
}

TEST(Store, FailedSavesLeaveNothingBehind) {
  testing::TempFolder temp;
  // A file where the folder should be: the folder cannot be created.
  write_bytes(temp.path() / "blocker", "x");
  const auto blocked =
      save_preferences(temp.path() / "blocker" / "preferences.json", default_preferences());
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind, PreferencesErrorKind::Io);
  // The blocking file keeps its single byte, so the failed save changed nothing there.
  EXPECT_EQ(read_bytes(temp.path() / "blocker"), "x");

  // A folder at the path: the temporary file is written but cannot replace it.
  fs::create_directory(temp.path() / "preferences.json");
  const auto replaced = save_preferences(temp.path() / "preferences.json", default_preferences());
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().kind, PreferencesErrorKind::Io);
  EXPECT_TRUE(preferences_error_text(replaced.error()).starts_with("io error: "));
  auto names = names_in(temp.path());
  std::sort(names.begin(), names.end());
  // Sorted because directory order is unspecified. The failed replace left no temporary file
  // beside the folder.
  EXPECT_EQ(names, (std::vector<std::string>{"blocker", "preferences.json"}));
}

TEST(Store, NoFileGivesTheDefaultsAndCreatesNothing) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "missing" / "preferences.json";
  const auto prefs = load_preferences(file);
  ASSERT_TRUE(prefs.ok());
  EXPECT_EQ(*prefs, default_preferences());
  EXPECT_FALSE(fs::exists(temp.path() / "missing"));
}

TEST(Store, UnreadableFilesGiveTheirError) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "preferences.json";
  struct Case {
    std::string bytes;
    PreferencesError error;
  };
  // An empty file and a byte order mark are JSON errors with the reader's position. An invalid
  // byte is an Io error found before parsing.
  const Case cases[] = {
      {"", PreferencesError::json("EOF while parsing a value at line 1 column 0")},
      {"{\"hotkey\": \"\xFF\"}", {PreferencesErrorKind::Io, "stream did not contain valid UTF-8"}},
      {"\xEF\xBB\xBF{}", PreferencesError::json("expected value at line 1 column 1")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // The same file is overwritten for each case.
    write_bytes(file, c.bytes);
    const auto prefs = load_preferences(file);
    ASSERT_FALSE(prefs.ok());
    EXPECT_EQ(prefs.error(), c.error);
  }
  EXPECT_EQ(preferences_error_text(PreferencesError::json("trailing comma at line 1 column 2")),
            "json error: trailing comma at line 1 column 2");
  EXPECT_EQ(
      preferences_error_text({PreferencesErrorKind::Io, "stream did not contain valid UTF-8"}),
      "io error: stream did not contain valid UTF-8");
}

TEST(Store, AFolderAtThePathIsAnIoError) {
  testing::TempFolder temp;
  // The temporary folder itself is passed as the file, so it exists and the read fails.
  const auto prefs = load_preferences(temp.path());
  ASSERT_FALSE(prefs.ok());
  EXPECT_EQ(prefs.error().kind, PreferencesErrorKind::Io);
  const std::string text = preferences_error_text(prefs.error());
  // The operating system supplies the message, so on Windows only its prefix and ending are
  // checked.
  if (platform::is_windows()) {
    EXPECT_TRUE(text.starts_with("io error: ") && text.ends_with(" (os error 5)")) << text;
  } else {
    EXPECT_EQ(text, "io error: Is a directory (os error 21)");
  }
}

// Random texts built from the characters that need care: quotes, reverse solidus, controls,
// the solidus, non-ASCII letters, characters outside the BMP and line separators.
std::string random_text(std::mt19937& random) {
  static const std::vector<std::string> pieces = {"\"",
                                                  "\\",
                                                  "/",
                                                  "\t",
                                                  "\n",
                                                  "\r",
                                                  "\b",
                                                  "\f",
                                                  std::string(1, '\0'),
                                                  "\x1f",
                                                  "\x7f",
                                                  "a",
                                                  "Z",
                                                  " ",
                                                  "+",
                                                  "\xC3\xA9",
                                                  "\xE2\x80\xA8",
                                                  "\xF0\x9F\x98\x80",
                                                  "\xE4\xB8\xAD",
                                                  "\\u0041"};
  // A text has zero to twelve pieces, so empty strings are covered too.
  std::uniform_int_distribution<std::size_t> length(0, 12), pick(0, pieces.size() - 1);
  std::string out;
  for (std::size_t n = length(random); n > 0; --n)
    out += pieces[pick(random)];
  return out;
}

TEST(Store, AnyRecordComesBackEqual) {
  testing::TempFolder temp;
  const fs::path file = temp.path() / "preferences.json";
  // A fixed seed makes the same 60 records on every run, so a failure can be reproduced.
  std::mt19937 random(20240611);
  for (int i = 0; i < 60; ++i) {
    Preferences prefs;
    prefs.hotkey = random_text(random);
    prefs.theme = random_text(random);
    prefs.start_with_windows = random() % 2 == 0;
    // Three values each, matching the three texts per enumeration that the readers accept.
    prefs.conflict = static_cast<ConflictPolicy>(random() % 3);
    prefs.multi_routing = static_cast<MultiRouting>(random() % 3);
    SCOPED_TRACE(preferences_to_json(prefs));
    // Each record goes through three readers: the file on disk, the compact text parsed directly,
    // and the compact text wrapped as the "prefs" argument.
    ASSERT_TRUE(save_preferences(file, prefs).ok());
    const auto loaded = load_preferences(file);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(*loaded, prefs);
    const auto parsed = parse_preferences_text(preferences_to_json(prefs));
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(*parsed, prefs);
    // The compact text is standard JSON that another reader reads back the same.
    nlohmann::json args;
    // The text goes through nlohmann first, so the argument reader sees the record as that library
    // decoded it, with its keys in sorted order.
    args["prefs"] = nlohmann::json::parse(preferences_to_json(prefs));
    const auto argument = read_prefs_argument(args);
    ASSERT_TRUE(argument.ok()) << argument.error().message;
    EXPECT_EQ(*argument, prefs);
  }
}

}  // namespace
}  // namespace quarvelin::prefs
