#include "single_instance.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

namespace quarvelin::host::qt {
namespace {

using nlohmann::json;

// The whole hand-over, from the first look at the lock to the running instance's answer.
constexpr int kHandOverMs = 3000;
constexpr int kRetryMs = 20;
// How often the running instance looks at its socket and lock files: well within the
// hand-over of a start that finds its socket gone.
constexpr int kKeepPlaceMs = 1000;
// The longest request, its line feed included: far above any real list of arguments.
constexpr qint64 kLongestRequest = 64 * 1024;

bool peer_is_same_user(const QLocalSocket& socket) {
  auto same = platform::socket_peer_is_current_user(socket.socketDescriptor());
  return same.ok() && same.value();
}

int remaining_ms(const QDeadlineTimer& deadline) {
  return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0));
}

struct Place {
  QString socket;
  std::filesystem::path lock;
};

// Makes the folder of our own when it is missing.
Result<Place, std::string> place() {
  auto folder = platform::private_socket_folder("quarvelin");
  if (!folder.ok()) {
    return err("the single-instance folder cannot be used: " + folder.error().text());
  }
  auto socket = platform::socket_file_path(folder.value(), "quarvelin.sock");
  if (!socket.ok()) {
    return err("the single-instance folder cannot be used: " + socket.error().text());
  }
  return Place{QString::fromStdString(socket.value().string()), folder.value() / "quarvelin.lock"};
}

enum class HandOver {
  done,         // the running instance took it
  not_reached,  // nothing listens yet (or any more), or the connection ended unanswered
  no_answer,    // connected, and no answer before the deadline
};

// One line of JSON with the arguments and the working folder.
Result<QByteArray, std::string> request_of(const std::vector<std::string>& args) {
  const json message = {{"args", args}, {"cwd", QDir::currentPath().toStdString()}};
  const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  if (static_cast<qint64>(line.size()) > kLongestRequest) {
    return err("the arguments are too long to hand over: " + std::to_string(line.size()) +
               " bytes, and a hand-over holds at most " + std::to_string(kLongestRequest));
  }
  return QByteArray::fromStdString(line);
}

Result<HandOver, std::string> hand_over(const QString& path, const QByteArray& request,
                                        const QDeadlineTimer& deadline) {
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(remaining_ms(deadline))) return HandOver::not_reached;
  if (!peer_is_same_user(socket)) {
    return err(std::string("the single-instance socket is held by another user"));
  }
  socket.write(request);
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(remaining_ms(deadline))) {
      return socket.state() == QLocalSocket::ConnectedState ? HandOver::no_answer
                                                            : HandOver::not_reached;
    }
  }
  return socket.readLine().trimmed() == "ok" ? HandOver::done : HandOver::not_reached;
}

}  // namespace

Result<SingleInstance::Role, std::string> SingleInstance::claim(
    const std::vector<std::string>& args, OnSecondStart on_second_start,
    std::unique_ptr<SingleInstance>& primary) {
  auto where = place();
  if (!where.ok()) return err(where.error());
  // Only a start that hands over needs it.
  const auto request = request_of(args);
  const QDeadlineTimer deadline(kHandOverMs);
  for (;;) {
    auto lock = platform::try_lock_file(where->lock);
    if (!lock.ok()) return err("the single-instance lock cannot be taken: " + lock.error().text());
    if (lock->has_value()) {
      // No instance runs: a socket file still there was left by one that was killed, and
      // nothing answers on it any more.
      QLocalServer::removeServer(where->socket);
      std::unique_ptr<SingleInstance> instance(new SingleInstance(
          std::move(**lock), where->socket, where->lock, std::move(on_second_start)));
      if (auto listening = instance->listen(); !listening.ok()) {
        return err(listening.error());
      }
      primary = std::move(instance);
      return Role::primary;
    }
    if (!request.ok()) return err(request.error());
    auto handed = hand_over(where->socket, request.value(), deadline);
    if (!handed.ok()) return err(handed.error());
    if (handed.value() == HandOver::done) return Role::handed_over;
    if (handed.value() == HandOver::no_answer || deadline.hasExpired()) {
      return err(std::string("the running instance does not answer"));
    }
    // The holder is starting and not listening yet, or ending: again shortly.
    QThread::msleep(kRetryMs);
  }
}

SingleInstance::SingleInstance(platform::FileLock lock, QString socket_path,
                               std::filesystem::path lock_path, OnSecondStart on_second_start)
    : socket_path_(std::move(socket_path)),
      lock_path_(std::move(lock_path)),
      lock_(std::move(lock)),
      on_second_start_(std::move(on_second_start)) {}

SingleInstance::~SingleInstance() {
  thread_.quit();
  thread_.wait();
}

Result<void, std::string> SingleInstance::listen() {
  thread_.setObjectName(QStringLiteral("single instance"));
  server_ = new QLocalServer;
  server_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, server_, &QObject::deleteLater);
  connect(server_, &QLocalServer::newConnection, server_, [this] { accept(); });
  thread_.start();
  QString failure;
  QMetaObject::invokeMethod(
      server_,
      [this, &failure] {
        if (!listen_at_path()) {
          failure = server_->errorString();
          return;
        }
        auto* keeper = new QTimer(server_);
        connect(keeper, &QTimer::timeout, server_, [this, keeper] {
          if (!keep_place()) keeper->stop();
        });
        keeper->start(kKeepPlaceMs);
      },
      Qt::BlockingQueuedConnection);
  if (!failure.isEmpty()) {
    return err("the single-instance socket cannot be opened: " + failure.toStdString());
  }
  return {};
}

// On the server's thread.
bool SingleInstance::listen_at_path() {
  if (!server_->listen(socket_path_)) return false;
  auto made = platform::file_identity(socket_path_.toStdString(), false);
  socket_file_ = made.ok() ? std::optional(made.value()) : std::nullopt;
  return true;
}

// On the server's thread. A cleaner of old files may remove the socket file, or the whole
// folder with the lock file; something else may be put at the socket path. Later starts then
// find nothing that answers, or take a new lock file and run beside this instance. While this
// instance holds the lock at its path, the socket path is its own to listen on again. False
// once a start that came in between holds a new lock file: the place is then that start's.
bool SingleInstance::keep_place() {
  if (!lock_.is_at(lock_path_)) {
    // The folder is made again, then the lock file; what fails is tried again next time.
    if (!place().ok()) return true;
    auto again = platform::try_lock_file(lock_path_);
    if (!again.ok()) return true;
    if (!again->has_value()) return false;
    lock_ = std::move(**again);
    socket_file_.reset();
  }
  auto now = platform::file_identity(socket_path_.toStdString(), false);
  if (now.ok() && socket_file_ && now.value() == *socket_file_) return true;
  // Whatever lies at the path goes: close() removes it only while the server listens.
  server_->close();
  QLocalServer::removeServer(socket_path_);
  listen_at_path();
  return true;
}

// On the server's thread.
void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peer_is_same_user(*socket)) {
      socket->abort();
      continue;
    }
    // Qt takes in no more than this, so that what a client sends is held only up to the limit.
    socket->setReadBufferSize(kLongestRequest);
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
      if (!socket->canReadLine()) {
        // No line within the limit: not a hand-over. Dropped, with what it sent.
        if (socket->bytesAvailable() >= kLongestRequest) {
          socket->abort();
          socket->deleteLater();
        }
        return;
      }
      const json message = json::parse(socket->readLine().toStdString(), nullptr, false);
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      std::vector<std::string> args;
      std::string cwd;
      if (message.is_object()) {
        for (const auto& arg : message.value("args", json::array())) {
          if (arg.is_string()) args.push_back(arg.get<std::string>());
        }
        if (message.value("cwd", json()).is_string()) cwd = message["cwd"].get<std::string>();
      }
      QMetaObject::invokeMethod(
          this, [this, args, cwd] { deliver(args, cwd); }, Qt::QueuedConnection);
    });
  }
}

// On the GUI thread. Once more through its queue: a start handed over while this instance
// was still being built is served after the setup work that the event loop runs first.
void SingleInstance::deliver(const std::vector<std::string>& args, const std::string& cwd) {
  QTimer::singleShot(0, this, [this, args, cwd] {
    if (on_second_start_) on_second_start_(args, cwd);
  });
}

}  // namespace quarvelin::host::qt
