/*
 * Serves the application's own scheme from the program's asset table. register_app_scheme declares
 * the scheme as host-syntax, secure, local and CORS-enabled. The handler refuses other origins and
 * any method except GET. It hands the still-encoded path to serve_ and replies with the bytes
 * under the given content type; no answer gives UrlNotFound.
 */
#include "asset_scheme.hpp"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "web_window.hpp"

namespace quarvelin::host::qt {

void register_app_scheme() {
  QWebEngineUrlScheme scheme(kAppScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                  QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (!is_own_origin(url)) return job->fail(QWebEngineUrlRequestJob::RequestDenied);
  if (job->requestMethod() != "GET") return job->fail(QWebEngineUrlRequestJob::RequestDenied);

  // The path stays percent-encoded, so "/a%20b.js" reaches serve_ unchanged and serve_ does its
  // own decoding.
  const QByteArray raw_path = url.path(QUrl::FullyEncoded).toUtf8();
  auto answer = serve_ ? serve_(std::string_view(raw_path.constData(),
                                                 static_cast<std::size_t>(raw_path.size())))
                       : std::nullopt;
  if (!answer) return job->fail(QWebEngineUrlRequestJob::UrlNotFound);

  // The buffer is a child of the job, so it is freed with the job. setData copies the bytes, so
  // the answer may go out of scope.
  auto* body = new QBuffer(job);
  body->setData(answer->body.data(), static_cast<qsizetype>(answer->body.size()));
  body->open(QIODevice::ReadOnly);
  job->reply(QByteArray::fromStdString(answer->content_type), body);
}

}  // namespace quarvelin::host::qt
