/*
 * Carries out the page's file dialog and window drag. open_file_dialog checks every option first
 * and fails with a text before any dialog exists. It then opens a self-deleting modal dialog and
 * answers through the responder when the dialog finishes or goes away. start_window_drag hands the
 * move to the window manager, or falls back to a timer that follows the pointer.
 */
#include "dialog_and_drag.hpp"

#include <QCursor>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace quarvelin::host::qt {
namespace {

using nlohmann::json;

// "Archives (*.zip *.rar)" for {name: "Archives", extensions: ["zip", "rar"]}.
Result<QStringList, std::string> name_filters(const json& filters) {
  QStringList out;
  // A null value means no filters: an empty list, which leaves the dialog's filters untouched.
  if (filters.is_null()) return out;
  if (!filters.is_array()) return err(std::string("filters must be a list"));
  for (const auto& filter : filters) {
    if (!filter.is_object() || !filter.value("name", json()).is_string() ||
        !filter.value("extensions", json()).is_array()) {
      return err(std::string("each filter needs a name and a list of extensions"));
    }
    QStringList patterns;
    for (const auto& extension : filter["extensions"]) {
      if (!extension.is_string()) return err(std::string("extensions must be texts"));
      patterns << QStringLiteral("*.") + QString::fromStdString(extension.get<std::string>());
    }
    out << QString::fromStdString(filter["name"].get<std::string>()) + QStringLiteral(" (") +
               patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
  }
  return out;
}

Result<bool, std::string> flag(const json& options, const char* key) {
  const auto found = options.find(key);
  // A missing or null key counts as false; any other value that is not a boolean is an error.
  if (found == options.end() || found->is_null()) return false;
  if (!found->is_boolean()) return err(std::string(key) + " must be true or false");
  return found->get<bool>();
}

}  // namespace

Result<void, std::string> open_file_dialog(QWidget* parent, const json& options,
                                           const Responder& responder) {
  if (!options.is_object()) return err(std::string("the dialog options must be an object"));
  auto multiple = flag(options, "multiple");
  if (!multiple.ok()) return err(multiple.error());
  auto directory = flag(options, "directory");
  if (!directory.ok()) return err(directory.error());
  auto filters = name_filters(options.value("filters", json()));
  if (!filters.ok()) return err(filters.error());
  const json title = options.value("title", json());
  if (!title.is_null() && !title.is_string()) return err(std::string("title must be a text"));

  // WA_DeleteOnClose deletes the dialog once it closes. That destruction fires the destroyed
  // handler below, which also covers a dialog that goes away without finishing.
  auto* dialog = new QFileDialog(parent);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (title.is_string()) dialog->setWindowTitle(QString::fromStdString(title.get<std::string>()));
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  if (directory.value()) {
    // In folder mode, multiple and filters are ignored and a single folder path is returned.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(multiple.value() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (!filters.value().isEmpty()) dialog->setNameFilters(filters.value());
  }
  // A list is returned only for multiple file mode, so the page gets a list exactly when it asked
  // for several files.
  const bool many = multiple.value() && !directory.value();
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, responder, many](int result) {
    const QStringList chosen = dialog->selectedFiles();
    if (result != QDialog::Accepted || chosen.isEmpty()) return responder.resolve("null");
    // The path is serialised as a JSON string, so /tmp/a.zip becomes "/tmp/a.zip" with the quotes.
    if (!many) return responder.resolve(json(chosen.front().toStdString()).dump());
    json paths = json::array();
    for (const QString& path : chosen)
      paths.push_back(path.toStdString());
    responder.resolve(paths.dump());
  });
  // A dialog that goes away unanswered (its window closed) counts as cancelled.
  QObject::connect(dialog, &QObject::destroyed, [responder] { responder.resolve("null"); });
  dialog->open();
  return {};
}

void start_window_drag(QWidget& window) {
  // startSystemMove returns true when the window manager takes over the move; then nothing more is
  // done here.
  if (QWindow* handle = window.windowHandle(); handle && handle->startSystemMove()) return;

  // No window manager to move it: follow the pointer while the left button stays down.
  const QPoint grab_offset = QCursor::pos() - window.pos();
  // The timer is a child of the window, so it dies with it. QPointer becomes null if the window is
  // destroyed, which stops the follower on its next tick.
  auto* follower = new QTimer(&window);
  QPointer<QWidget> target(&window);
  QObject::connect(follower, &QTimer::timeout, follower, [follower, target, grab_offset] {
    if (!target || !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
      follower->stop();
      follower->deleteLater();
      return;
    }
    target->move(QCursor::pos() - grab_offset);
  });
  // An 8 ms interval repositions the window about 125 times a second while the button is held.
  follower->start(8);
}

}  // namespace quarvelin::host::qt
