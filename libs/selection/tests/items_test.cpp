// Selection items: which paths are kept, their names, and their JSON.
#include "quarvelin/selection/items.hpp"

#include <gtest/gtest.h>

#include "quarvelin/platform/system.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::selection {
namespace {

using archive::ArchiveFormat;
using Paths = std::vector<std::filesystem::path>;

// A folder in this platform's form.
std::string folder() {
  // The trailing separator is part of the folder text, so appending a name gives a full path.
  return platform::is_windows() ? "C:\\Downloads\\" : "/Downloads/";
}

std::filesystem::path at(const std::string& name) {
  return platform::path_from_utf8(folder() + name);
}

// Extensions match regardless of case (Set.ZIP, .Rar). readme.txt, x.7z and a bare ".zip" are
// dropped, and the order is kept.
TEST(SelectionItems, KeepsArchivesInOrderWithTheirNames) {
  const auto items =
      selection_items(Paths{at("Set.ZIP"), at("readme.txt"), at(".zip"), at("notes.rar"),
                            at("x.7z"), at("\xC3\xA9t\xC3\xA9.Rar")});
  // The item's path and name come back as the same UTF-8 text that went in.
  ASSERT_TRUE(items.ok());
  EXPECT_EQ(items.value(),
            (std::vector<SelectionItem>{
                {folder() + "Set.ZIP", ArchiveFormat::zip, "Set.ZIP"},
                {folder() + "notes.rar", ArchiveFormat::rar, "notes.rar"},
                {folder() + "\xC3\xA9t\xC3\xA9.Rar", ArchiveFormat::rar, "\xC3\xA9t\xC3\xA9.Rar"},
            }));
}

TEST(SelectionItems, NothingLeftIsAnEmptySuccess) {
  // When nothing is recognised the result is a success with no items, not a NoSelection error.
  const auto items = selection_items(Paths{at(".zip"), at(".rar")});
  ASSERT_TRUE(items.ok());
  EXPECT_TRUE(items.value().empty());
}

TEST(SelectionItems, BridgeFailuresBecomeTheirText) {
  // A bridge failure becomes exactly selection_error_text's string.
  const auto items = selection_items(err(SelectionError::no_selection()));
  ASSERT_FALSE(items.ok());
  EXPECT_EQ(items.error(), "no Explorer window with a usable selection");
  // Off Windows, current_selection fails at once with the unsupported text and starts no process.
  if (!platform::is_windows()) {
    const auto current = current_selection();
    ASSERT_FALSE(current.ok());
    EXPECT_EQ(current.error(), "unsupported platform: Explorer selection requires Windows");
  }
}

TEST(SelectionItems, NamesThatCannotBeShownAreArchive) {
  // A name that is not Unicode: bytes that are not UTF-8 here, a lone surrogate on Windows.
  const std::filesystem::path odd =
      platform::is_windows() ? std::filesystem::path(std::wstring{
                                   L'C', L':', L'\\', wchar_t(0xD800), L'.', L'z', L'i', L'p'})
                             : std::filesystem::path(std::string("/d/\xFF.zip"));
  // The format is passed in directly; to_selection_item does not check the extension again.
  const SelectionItem item = to_selection_item({odd, ArchiveFormat::zip});
  EXPECT_EQ(item.name, "archive");
  // The path text still names the file, with the unconvertible part replaced.
  EXPECT_NE(item.path.find("\xEF\xBF\xBD.zip"), std::string::npos) << item.path;

  // A folder with a trailing separator is named by its last component.
  EXPECT_EQ(to_selection_item({platform::path_from_utf8(folder()), ArchiveFormat::rar}).name,
            "Downloads");
  const std::string root = platform::is_windows() ? "C:\\" : "/";
  // A root has no component to show, so the name is "archive".
  EXPECT_EQ(to_selection_item({platform::path_from_utf8(root), ArchiveFormat::rar}).name,
            "archive");
}

TEST(SelectionItems, JsonKeepsTheKeyOrder) {
  const std::vector<SelectionItem> items = {{"C:\\a\\b.zip", ArchiveFormat::zip, "b.zip"},
                                            {"/x/\"y\".rar", ArchiveFormat::rar, "\"y\".rar"}};
  // Backslashes and quotes are escaped by the JSON dump, and each object keeps the key order path,
  // format, name.
  EXPECT_EQ(selection_items_json(items).dump(),
            R"([{"path":"C:\\a\\b.zip","format":"zip","name":"b.zip"},)"
            R"({"path":"/x/\"y\".rar","format":"rar","name":"\"y\".rar"}])");
  // An empty list dumps as an empty array.
  EXPECT_EQ(selection_items_json({}).dump(), "[]");
}

}  // namespace
}  // namespace quarvelin::selection
