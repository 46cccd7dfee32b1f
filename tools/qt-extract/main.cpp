// quarvelin_qt_extract webchannel-script OUT
//   writes the client script of Qt WebChannel, the resource :/qtwebchannel/qwebchannel.js, to OUT;
// quarvelin_qt_extract rgba PNG WIDTH HEIGHT OUT
//   writes the pixels of PNG, which must be WIDTH x HEIGHT, to OUT as 8-bit RGBA (not
//   premultiplied), row by row from the top.
#include <QFile>
#include <QImage>
#include <QWebChannel>
#include <cstdio>
#include <string>

namespace {

int fail(const QString& message) {
  std::fprintf(stderr, "quarvelin_qt_extract: %s\n", qPrintable(message));
  return 1;
}

int write(const QString& path, const QByteArray& bytes) {
  QFile out(path);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
      !out.flush())
    return fail("cannot write " + path + ": " + out.errorString());
  return 0;
}

int webchannel_script(const QString& out) {
  // The script is a resource of the WebChannel library: a channel object keeps the library, and
  // with it the resource, in this program.
  const QWebChannel channel;
  QFile script(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  if (!script.open(QIODevice::ReadOnly))
    return fail("cannot read " + script.fileName() + ": " + script.errorString());
  return write(out, script.readAll());
}

int rgba(const QString& png, const QString& width, const QString& height, const QString& out) {
  QImage image(png, "PNG");
  if (image.isNull()) return fail("cannot read " + png + " as a PNG image");
  if (QString::number(image.width()) != width || QString::number(image.height()) != height)
    return fail(QStringLiteral("%1 is %2 x %3, not %4 x %5")
                    .arg(png)
                    .arg(image.width())
                    .arg(image.height())
                    .arg(width, height));
  image = image.convertToFormat(QImage::Format_RGBA8888);
  QByteArray pixels;
  for (int y = 0; y < image.height(); ++y)
    pixels.append(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
  return write(out, pixels);
}

}  // namespace

int main(int argc, char** argv) {
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (mode == "webchannel-script" && argc == 3)
    return webchannel_script(QString::fromLocal8Bit(argv[2]));
  if (mode == "rgba" && argc == 6)
    return rgba(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                QString::fromLocal8Bit(argv[4]), QString::fromLocal8Bit(argv[5]));
  return fail("usage: quarvelin_qt_extract webchannel-script OUT | rgba PNG WIDTH HEIGHT OUT");
}
