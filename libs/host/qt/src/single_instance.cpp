#include "single_instance.hpp"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QThread>
#include <nlohmann/json.hpp>

#include "quarvelin/platform/local_socket.hpp"
#include "quarvelin/platform/system.hpp"

namespace quarvelin::host::qt {
namespace {

using nlohmann::json;

constexpr int kConnectMs = 2000;
constexpr int kAnswerMs = 5000;
constexpr int kAttempts = 100;

// The Linux abstract namespace: binding fails while another process holds the name, and the
// name goes away with its holder, so there is no file to clean up and no race to lose.
constexpr auto kSocketOptions = QLocalServer::AbstractNamespaceOption;

bool peer_is_same_user(const QLocalSocket& socket) {
  auto same = platform::socket_peer_is_current_user(socket.socketDescriptor());
  return same.ok() && same.value();
}

// The running instance takes the hand-over: false when it cannot be reached.
Result<bool, std::string> hand_over(const std::vector<std::string>& args) {
  QLocalSocket socket;
  socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
  socket.connectToServer(SingleInstance::socket_name());
  if (!socket.waitForConnected(kConnectMs)) return false;
  if (!peer_is_same_user(socket)) {
    return err(std::string("the single-instance socket is held by another user"));
  }
  json message = {{"args", args}, {"cwd", QDir::currentPath().toStdString()}};
  socket.write(QByteArray::fromStdString(
      message.dump(-1, ' ', false, json::error_handler_t::replace) + "\n"));
  if (!socket.waitForBytesWritten(kAnswerMs)) return false;
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(kAnswerMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

}  // namespace

QString SingleInstance::socket_name() {
  const auto runtime =
      platform::env_var("XDG_RUNTIME_DIR").value_or(QDir::tempPath().toStdString());
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(runtime), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  return QStringLiteral("quarvelin-%1-%2")
      .arg(QString::fromStdString(platform::current_user_id()), QString::fromLatin1(digest));
}

Result<SingleInstance::Role, std::string> SingleInstance::claim(
    const std::vector<std::string>& args, OnSecondStart on_second_start,
    std::unique_ptr<SingleInstance>& primary) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(kSocketOptions);
    if (server->listen(socket_name())) {
      primary.reset(new SingleInstance(std::move(server), std::move(on_second_start)));
      return Role::primary;
    }
    if (server->serverError() != QAbstractSocket::AddressInUseError) {
      return err("the single-instance socket cannot be opened: " +
                 server->errorString().toStdString());
    }
    auto handed = hand_over(args);
    if (!handed.ok()) return err(handed.error());
    if (handed.value()) return Role::handed_over;
    // The holder is starting or ending: try again shortly.
    QThread::msleep(20);
  }
  return err(std::string("the running instance does not answer"));
}

SingleInstance::SingleInstance(std::unique_ptr<QLocalServer> server, OnSecondStart on_second_start)
    : server_(std::move(server)), on_second_start_(std::move(on_second_start)) {
  connect(server_.get(), &QLocalServer::newConnection, this, &SingleInstance::accept);
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peer_is_same_user(*socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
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
      if (on_second_start_) on_second_start_(args, cwd);
    });
  }
}

}  // namespace quarvelin::host::qt
