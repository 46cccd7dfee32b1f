#include <string>

#include "quarvelin/selection/explorer.hpp"

namespace quarvelin::selection {

// Walks the Explorer windows of Shell.Application and prints the selected ZIP and RAR paths,
// one per line: those of the preferred window when it has any (exit 0), else those of every
// window without repeats (exit 0), else nothing (exit 3).
const std::string_view SELECTION_SCRIPT = R"ps(
$ErrorActionPreference = 'Stop'
$prefer = [int64]__PREFERRED_HWND__
function Is-Archive([string]$p) {
  return $p -match '(?i)\.(zip|rar)$'
}
$shell = New-Object -ComObject Shell.Application
$preferred = New-Object System.Collections.Generic.List[string]
$archives = New-Object System.Collections.Generic.List[string]
foreach ($w in $shell.Windows()) {
  try {
    $hwnd = [int64]$w.HWND
    $doc = $w.Document
    if ($null -eq $doc) { continue }
    $items = @($doc.SelectedItems())
    if ($items.Count -eq 0) { continue }
    foreach ($item in $items) {
      if ($null -eq $item -or -not $item.Path) { continue }
      $path = [string]$item.Path
      if ($prefer -ne 0 -and $hwnd -eq $prefer) {
        if (Is-Archive $path) {
          $preferred.Add($path)
        }
      }
      if (Is-Archive $path) {
        $archives.Add($path)
      }
    }
  } catch { continue }
}
if ($preferred.Count -gt 0) {
  $preferred | ForEach-Object { [Console]::Out.WriteLine($_) }
  exit 0
}
if ($archives.Count -gt 0) {
  $archives | Select-Object -Unique | ForEach-Object { [Console]::Out.WriteLine($_) }
  exit 0
}
exit 3
)ps";

std::string selection_script(std::string_view preferred) {
  std::string script(SELECTION_SCRIPT);
  script.replace(script.find(kScriptPlaceholder), kScriptPlaceholder.size(), preferred);
  return script;
}

}  // namespace quarvelin::selection
