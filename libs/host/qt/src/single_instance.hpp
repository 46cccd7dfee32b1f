// One running instance per user and session. The first start takes a lock file and listens
// on a socket file beside it, in a folder that only the user can write; a later start finds
// the lock taken, hands over its arguments and working folder on the socket, and ends. The
// hand-over is bounded in time: a running instance that does not answer fails the start.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
  SingleInstance(platform::FileLock lock, OnSecondStart on_second_start);
  Result<void, std::string> listen(const QString& path);
  void accept();
  void deliver(const std::vector<std::string>& args, const std::string& cwd);

  // Held for the life of the process: whoever holds it is the running instance.
  platform::FileLock lock_;
  // The server answers on a thread of its own, so that a busy GUI thread still takes a
  // hand-over at once and serves it when it is free.
  QThread thread_;
  QLocalServer* server_ = nullptr;
  OnSecondStart on_second_start_;
};

}  // namespace quarvelin::host::qt
