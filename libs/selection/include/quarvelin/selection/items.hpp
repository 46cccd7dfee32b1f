// The archives of the Explorer selection as the panel shows them.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "quarvelin/archive/records.hpp"
#include "quarvelin/platform/result.hpp"
#include "quarvelin/selection/explorer.hpp"

namespace quarvelin::selection {

struct SelectionItem {
  std::string path;  // the full path as text
  archive::ArchiveFormat format = archive::ArchiveFormat::zip;
  std::string name;  // the file name, "archive" when there is none
  friend bool operator==(const SelectionItem&, const SelectionItem&) = default;
};

// The paths that name an archive format, with it, in the same order.
std::vector<std::pair<std::filesystem::path, archive::ArchiveFormat>> keep_archives(
    const std::vector<std::filesystem::path>& paths);

SelectionItem to_selection_item(
    const std::pair<std::filesystem::path, archive::ArchiveFormat>& archive);

// The items of a bridge result, or the display text of its error.
Result<std::vector<SelectionItem>, std::string> selection_items(
    const Result<std::vector<std::filesystem::path>, SelectionError>& selection);

// The Explorer selection's archives, or the error's display text. Blocks for up to about
// 8 seconds.
Result<std::vector<SelectionItem>, std::string> current_selection();

// {"path": …, "format": "zip" | "rar", "name": …}, and the array of a list.
nlohmann::ordered_json selection_item_json(const SelectionItem& item);
nlohmann::ordered_json selection_items_json(const std::vector<SelectionItem>& items);

}  // namespace quarvelin::selection
