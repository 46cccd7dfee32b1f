// One running instance per user and session. The first start listens on a local socket named
// for the user and the runtime folder; a later start finds it there, hands over its arguments
// and working folder, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

  // The socket's name for this user and runtime folder.
  static QString socket_name();

 private:
  SingleInstance(std::unique_ptr<QLocalServer> server, OnSecondStart on_second_start);
  void accept();

  std::unique_ptr<QLocalServer> server_;
  OnSecondStart on_second_start_;
};

}  // namespace quarvelin::host::qt
