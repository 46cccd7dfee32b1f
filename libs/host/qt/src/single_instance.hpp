// One running instance per user and session. The first start takes a lock file and listens
// on a socket file beside it, in a folder that only the user can write; a later start finds
// the lock taken, hands over its arguments and working folder on the socket, and ends. The
// hand-over is bounded in time: a running instance that does not answer fails the start.
// The running instance keeps its place: when its socket file or lock file is removed or
// replaced, it makes them again.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QThread>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarvelin/platform/files.hpp"
#include "quarvelin/platform/local_socket.hpp"
#include "quarvelin/platform/result.hpp"

namespace quarvelin::host::qt {

class SingleInstance : public QObject {
 public:
  using OnSecondStart =
      std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

  // The outcome of a start.
  enum class Role { primary, handed_over };

  // Becomes the primary instance (the handler then runs on the GUI thread for each later
  // start), or hands the arguments over to the running one. Needs the application object.
  static Result<Role, std::string> claim(const std::vector<std::string>& args,
                                         OnSecondStart on_second_start,
                                         std::unique_ptr<SingleInstance>& primary);

  ~SingleInstance() override;

 private:
  SingleInstance(platform::FileLock lock, QString socket_path, std::filesystem::path lock_path,
                 OnSecondStart on_second_start);
  Result<void, std::string> listen();
  bool listen_at_path();
  bool keep_place();
  void accept();
  void deliver(const std::vector<std::string>& args, const std::string& cwd);

  const QString socket_path_;
  const std::filesystem::path lock_path_;
  // Whoever holds it at its path is the running instance; taken again when the file goes.
  platform::FileLock lock_;
  // The socket file as the server made it; none when it could not be seen.
  std::optional<platform::FileIdentity> socket_file_;
  // The server answers on a thread of its own, so that a busy GUI thread still takes a
  // hand-over at once and serves it when it is free.
  QThread thread_;
  QLocalServer* server_ = nullptr;
  OnSecondStart on_second_start_;
};

}  // namespace quarvelin::host::qt
