/*
 * Tests the pure text and path functions around 7-Zip without running a process: reading a
 * technical listing into entries, picking the problem lines out of a listing report, spotting
 * password errors, counting files by extension, building the list commands, ordering the places
 * where 7-Zip may be found on Windows and POSIX, and reading the first line of a "where" answer.
 * Each test feeds fixed text and compares the whole result, so any change in trimming, order or
 * case folding shows up as a failure.
 */
#include <gtest/gtest.h>

#include "quarvelin/archive/seven_zip.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::archive {
namespace {

using Entries = std::vector<ArchiveEntry>;

// A record starts at each "Path = " line, and its value is the rest of the line untrimmed. A CR
// before the line feed is removed, but a lone CR stays in the value. Folder is set by "+" but not
// by "yes"; Encrypted is set by "TRUE" and stays false for "-".
TEST(TechnicalListing, ReadsRecordsFieldsAndLineEnds) {
  const std::string output =
      "Size = 7\n"  // before any Path: no effect
      "Path = docs\r\n"
      "Folder = +\r\n"
      "Size = 0\r\n"
      "\r\n"
      "Path =  a b \n"  // the whole rest, untrimmed
      "Size = +42\n"
      "Encrypted = TRUE\n"
      "Path = next\rpart\n"  // no blank line between records; a lone CR stays
      "Size =  12x\n"
      "Folder = yes\n"
      "\n"
      "Encrypted = +\n"  // after a blank line, before the next Path: no effect
      "Path = \n"
      "Size = -1\n"
      "\n\n"
      "Path = last\n"
      "Size = 18446744073709551615\n"
      "Encrypted = -";  // a final line without a line feed
  // A size of "+42" reads as 42, while "12x" and "-1" read as 0; the largest 64-bit value is still
  // read exactly.
  EXPECT_EQ(parse_technical_listing(output), (Entries{
                                                 {"docs", 0, true, false},
                                                 {" a b ", 42, false, true},
                                                 {"next\rpart", 0, false, false},
                                                 {"", 0, false, false},
                                                 {"last", 18446744073709551615ull, false, false},
                                             }));
}

// Any size with a minus sign, trailing text, a value one past the 64-bit maximum, a sign alone, an
// inner space or a hex prefix gives 0 rather than an error, and the record is still kept.
TEST(TechnicalListing, SizesThatAreNotPlainNumbersGiveZero) {
  for (const char* value : {"", "-1", "12x", "18446744073709551616", "+", "1 2", "0x10"}) {
    const auto entries = parse_technical_listing(std::string("Path = f\nSize = ") + value);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].size, 0u) << value;
  }
  // Blanks around the number are trimmed before it is read.
  EXPECT_EQ(parse_technical_listing("Path = f\nSize =  \t7 \n")[0].size, 7u);
}

TEST(TechnicalListing, DropsAFirstRecordThatNamesTheArchiveByAnAbsolutePath) {
  for (const char* archive : {"C:\\a\\x.zip", "d:/x.zip", "\\\\server\\share\\x.zip",
                              "\\\\?\\C:\\x.zip", "\\\\.\\pipe\\x"}) {
    const auto entries =
        parse_technical_listing(std::string("Path = ") + archive + "\n\nPath = C:\\in.txt\n");
    EXPECT_EQ(entries, (Entries{{"C:\\in.txt", 0, false, false}})) << archive;
  }
  // A drive-relative path, a POSIX absolute path, a server without a share and a path from the
  // root are not treated as the archive's name, so the first record is kept.
  for (const char* relative : {"a\\x.zip", "C:x.zip", "/abs/x.zip", "\\\\server", "\\x"}) {
    const auto entries = parse_technical_listing(std::string("Path = ") + relative + "\n");
    EXPECT_EQ(entries.size(), 1u) << relative;
  }
  // Text with no "Path = " line, such as a password prompt, gives no entries.
  EXPECT_TRUE(parse_technical_listing("Enter password (will not be echoed):\n\n").empty());
}

// When ERRORS: or WARNINGS: blocks exist, only they are returned, each block stopping before the
// next "name = value" line, here "Physical Size = 1", and the surrounding headers and entries are
// left out.
TEST(ListingProblems, TakesTheErrorAndWarningBlocksOrElseTheOtherLines) {
  EXPECT_EQ(listing_problems("7-Zip 26.02\n\nListing archive: x.zip\n\n--\nPath = x.zip\n"
                             "Type = zip\nERRORS:\nHeaders Error\nUnconfirmed start of archive\n"
                             "WARNINGS:\nThere are data after the end of archive\nPhysical Size = 1"
                             "\n\n----------\nPath = a\nSize = 2\n\nWarnings: 1\nErrors: 1\n"),
            "ERRORS:\nHeaders Error\nUnconfirmed start of archive\nWARNINGS:\n"
            "There are data after the end of archive");
  // Without such blocks, every line that is neither a field nor blank is kept, trimmed at both
  // ends, with CRs removed and lines joined by line feeds; "Comment =" counts as a field even with
  // no value.
  EXPECT_EQ(listing_problems("Scanning\r\nPath = a\r\nComment =\r\n  \r\nOpen ERROR: odd  \r\n"),
            "Scanning\nOpen ERROR: odd");
  // A report made only of fields and blank lines has no problems.
  EXPECT_EQ(listing_problems("Path = a\nSize = 1\n\n"), "");
}

// Matching folds ASCII case only, and the phrase may sit anywhere in the line.
TEST(PasswordError, FindsThePhrasesInAnyAsciiCase) {
  for (const char* text :
       {"ERROR: Wrong password : a.txt",
        "ERROR: x.rar : Cannot open encrypted archive. Wrong password?", "Incorrect Password",
        "the PASSWORD IS INCORRECT", "CRC Failed in encrypted file. Wrong password? : SECRET.TXT",
        "Encrypted Archive"}) {
    EXPECT_TRUE(looks_like_password_error(text)) << text;
  }
  // "password" alone, or with two spaces before it, is not a password error, and neither is empty
  // text.
  for (const char* text :
       {"", "ERROR: Unsupported Method : a.txt", "password", "wrong  password", "Break signaled"}) {
    EXPECT_FALSE(looks_like_password_error(text)) << text;
  }
}

TEST(Histogram, CountsFilesByFoldedExtensionInByteOrder) {
  const Entries entries = {
      {"A.TXT", 1, false, false},
      {"sub/b.txt", 1, false, false},
      {"docs.txt", 0, true, false},
      {"notes.", 1, false, false},
      {"Photo.JPG", 1, false, false},
      {"photo.jpg", 1, false, false},
      {"README", 1, false, false},
      {".hidden", 1, false, false},
      {"x.\xc3\xa9t\xc3\xa9", 1, false, false},
      {"y.Z", 1, false, false},
  };
  // Rows are sorted by the bytes of the extension: the empty one first, then ASCII, then the
  // extension whose bytes lie above 0x7F.
  EXPECT_EQ(histogram_of(entries), (std::vector<ExtensionCount>{
                                       {"", 1},
                                       {"jpg", 2},
                                       {"txt", 2},
                                       {"z", 1},
                                       {"\xc3\xa9t\xc3\xa9", 1},
                                   }));
}

// A blank password, Unicode blanks included, is sent as kPlaceholderPassword; any other password
// is trimmed, keeping its inner space, and sent with one line feed. The password never appears
// among the arguments.
TEST(ListCommand, SendsThePasswordOrPlaceholderOnStandardInputOnly) {
  struct Case {
    std::optional<std::string> password;
    std::string stdin_line;
  };
  const Case cases[] = {
      {std::nullopt, "__wovlatrik_tesqa__\n"},
      {"", "__wovlatrik_tesqa__\n"},
      {" \t\xe3\x80\x80", "__wovlatrik_tesqa__\n"},  // blanks only, an ideographic space too
      {"  s3cret pw \n", "s3cret pw\n"},
  };
  for (const auto& c : cases) {
    const auto command =
        list_command("/usr/bin/7z", platform::path_from_utf8("/a/b c.zip"), c.password);
    EXPECT_EQ(command.args,
              (std::vector<std::string>{"l", "-slt", "-ba", "-sccUTF-8", "-spd", "/a/b c.zip"}));
    // The report command is the same list command without "-ba".
    EXPECT_EQ(
        list_report_command("/usr/bin/7z", platform::path_from_utf8("/a/b c.zip"), c.password).args,
        (std::vector<std::string>{"l", "-slt", "-sccUTF-8", "-spd", "/a/b c.zip"}));
    EXPECT_EQ(command.stdin_bytes, c.stdin_line);
    EXPECT_TRUE(command.no_window);
    EXPECT_TRUE(command.capture_stdout && command.capture_stderr);
  }
  EXPECT_EQ(kPlaceholderPassword.size(), 19u);
}

// Order: the environment value, the program folder, its resources folder, the third_party copy
// three "_up_" levels above, the copy beside the source folder, then both Program Files folders.
// The source folder is joined with a backslash as given, even when it uses forward slashes.
TEST(SevenZipCandidates, WindowsListInItsOrder) {
  const auto list = windows_seven_zip_candidates(std::string("D:\\tools\\7z.exe"),
                                                 platform::path_from_utf8("C:\\Apps\\Quarvelin"),
                                                 "/build/src/libs/archive");
  EXPECT_EQ(list, (std::vector<std::string>{
                      "D:\\tools\\7z.exe",
                      "C:\\Apps\\Quarvelin\\7z.exe",
                      "C:\\Apps\\Quarvelin\\resources\\7z.exe",
                      "C:\\Apps\\Quarvelin\\_up_\\_up_\\_up_\\third_party\\7zip\\x64\\7z.exe",
                      "/build/src/libs/archive\\../../third_party/7zip/x64/7z.exe",
                      "C:\\Program Files\\7-Zip\\7z.exe",
                      "C:\\Program Files (x86)\\7-Zip\\7z.exe",
                  }));
}

TEST(SevenZipCandidates, WindowsListWithoutEnvOrProgramFolder) {
  // With no program folder, its three candidates are left out, and a source folder already ending
  // in a backslash gets no second one.
  const auto list = windows_seven_zip_candidates(std::string(), std::nullopt, "S:\\src\\");
  EXPECT_EQ(list, (std::vector<std::string>{
                      "",  // an empty value is a candidate too
                      "S:\\src\\../../third_party/7zip/x64/7z.exe",
                      "C:\\Program Files\\7-Zip\\7z.exe",
                      "C:\\Program Files (x86)\\7-Zip\\7z.exe",
                  }));
  // With no environment value, the program folder comes first, and "E:\" gets no doubled
  // separator.
  const auto no_env =
      windows_seven_zip_candidates(std::nullopt, platform::path_from_utf8("E:\\"), "S:\\src");
  EXPECT_EQ(no_env.at(0), "E:\\7z.exe");
  EXPECT_EQ(no_env.at(1), "E:\\resources\\7z.exe");
}

// In each folder 7z comes before 7zz; on POSIX there are no source folder or Program Files
// candidates.
TEST(SevenZipCandidates, PosixListPrefers7zInEachFolder) {
  const auto list =
      posix_seven_zip_candidates(std::string("/opt/7z/7zz"), platform::path_from_utf8("/opt/q"));
  std::vector<std::string> texts;
  for (const auto& p : list)
    texts.push_back(p.generic_string());
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "/opt/7z/7zz",
                       "/opt/q/7z",
                       "/opt/q/7zz",
                       "/opt/q/resources/7z",
                       "/opt/q/resources/7zz",
                       "/opt/q/_up_/_up_/_up_/third_party/7zip/x64/7z",
                       "/opt/q/_up_/_up_/_up_/third_party/7zip/x64/7zz",
                   }));
  // With neither an environment value nor a program folder there is nothing to try.
  EXPECT_TRUE(posix_seven_zip_candidates(std::nullopt, std::nullopt).empty());
}

// Only the first line counts: one CR and its line feed end it, and blanks are trimmed at both
// ends.
TEST(WhereAnswer, TakesTheFirstLineTrimmed) {
  EXPECT_EQ(first_where_line("  C:\\7-Zip\\7z.exe \r\nD:\\other\\7z.exe\r\n"), "C:\\7-Zip\\7z.exe");
  EXPECT_EQ(first_where_line("C:\\only\\7z.exe"), "C:\\only\\7z.exe");
  EXPECT_EQ(first_where_line("C:\\a\r\r\n"), "C:\\a");  // one CR removed, the other trimmed
  EXPECT_EQ(first_where_line(""), std::nullopt);
  // A blank first line gives no answer even when a later line holds a path.
  EXPECT_EQ(first_where_line(" \r\nC:\\second\\7z.exe\n"), std::nullopt);
  // A byte that is not valid UTF-8 comes back replaced by the three bytes shown, not dropped.
  EXPECT_EQ(first_where_line("C:\\\xff\\7z.exe\n"), "C:\\\xef\xbf\xbd\\7z.exe");
}

}  // namespace
}  // namespace quarvelin::archive
