/*
 * Turns the bridge's path list into the panel's archive items and their JSON. selection_items
 * turns a bridge error into its display text. Otherwise it keeps, in order, the paths
 * archive_format_from_path recognises and gives each one a UTF-8 path and a display name.
 * current_selection runs the whole chain on the live Explorer selection.
 */
#include "quarvelin/selection/items.hpp"

#include "quarvelin/archive/extension.hpp"
#include "quarvelin/platform/text.hpp"

namespace quarvelin::selection {

// Paths with no recognised format are dropped; the paths that remain keep their original order.
std::vector<std::pair<std::filesystem::path, archive::ArchiveFormat>> keep_archives(
    const std::vector<std::filesystem::path>& paths) {
  std::vector<std::pair<std::filesystem::path, archive::ArchiveFormat>> archives;
  for (const auto& path : paths) {
    if (const auto format = archive::archive_format_from_path(path)) {
      archives.emplace_back(path, *format);
    }
  }
  return archives;
}

SelectionItem to_selection_item(
    const std::pair<std::filesystem::path, archive::ArchiveFormat>& archive) {
  const auto& [path, format] = archive;
  // A trailing separator does not hide the last component.
  const std::filesystem::path last =
      path.has_filename() ? path.filename() : path.parent_path().filename();
  // For "/Downloads/", which has no filename, the parent "/Downloads" gives "Downloads". A root
  // such as "/" or "C:\" has no relative path, so it falls back to "archive".
  const bool has_name = !last.empty() && last != "." && last != ".." && path.has_relative_path();
  // The path is always converted, even when its name is not Unicode and "archive" is shown
  // instead.
  return SelectionItem{
      platform::path_to_utf8(path),
      format,
      has_name && platform::path_is_unicode(last) ? platform::path_to_utf8(last) : "archive",
  };
}

Result<std::vector<SelectionItem>, std::string> selection_items(
    const Result<std::vector<std::filesystem::path>, SelectionError>& selection) {
  // Only failures are turned into text; a success with no archives gives an empty list.
  if (!selection) return err(selection_error_text(selection.error()));
  std::vector<SelectionItem> items;
  for (const auto& archive : keep_archives(selection.value())) {
    items.push_back(to_selection_item(archive));
  }
  return items;
}

Result<std::vector<SelectionItem>, std::string> current_selection() {
  return selection_items(explorer_selection());
}

nlohmann::ordered_json selection_item_json(const SelectionItem& item) {
  // ordered_json keeps the insertion order, so the output is always path, format, name.
  nlohmann::ordered_json json;
  json["path"] = item.path;
  json["format"] = archive::format_text(item.format);
  json["name"] = item.name;
  return json;
}

nlohmann::ordered_json selection_items_json(const std::vector<SelectionItem>& items) {
  // Starting from array() makes an empty list dump as "[]".
  auto json = nlohmann::ordered_json::array();
  for (const auto& item : items)
    json.push_back(selection_item_json(item));
  return json;
}

}  // namespace quarvelin::selection
