// The generated data against its sources: the scripts the host injects and the page's icon.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QWebChannel>

#include "quarvelin/desktop/context.hpp"
#include "quarvelin/embedder/digest.hpp"
#include "quarvelin/test_support/scratch.hpp"

namespace quarvelin::desktop {
namespace {

// The order matters: qwebchannel.js's hash first, the page guard's second, each computed from the
// live source bytes.
TEST(EmbeddedData, ScriptHashesNameQwebchannelJsAndThePageGuard) {
  const QWebChannel channel;  // loads the library that carries the resource
  QFile resource(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
  const QByteArray webchannel = resource.readAll();
  ASSERT_FALSE(webchannel.isEmpty());
  // QUARVELIN_PAGE_GUARD is a build-time definition naming the guard script file.
  const std::string guard = test_support::read_file(QUARVELIN_PAGE_GUARD);
  ASSERT_FALSE(guard.empty());

  const AssetTable table = embedded_asset_table();
  EXPECT_EQ(table.script_hashes(),
            (std::vector<std::string>{
                embedder::script_hash(std::string_view(webchannel.data(), webchannel.size())),
                embedder::script_hash(guard)}));
}

TEST(EmbeddedData, DefaultWindowIconIsThePagesIconAs32By32Rgba) {
  // context_thread_main must succeed here; value() reads the context out of the result.
  const ApplicationContext context = context_thread_main(embedded_asset_table()).value();
  ASSERT_TRUE(context.default_window_icon);
  const WindowIcon& icon = *context.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  const QImage page_icon =
      QImage(QStringLiteral(QUARVELIN_PAGE_ICON)).convertToFormat(QImage::Format_RGBA8888);
  ASSERT_EQ(page_icon.size(), QSize(32, 32));
  // The rows are compared one by one, 128 bytes each, so a failure names the first row that
  // differs.
  for (int y = 0; y < 32; ++y) {
    const auto* row = page_icon.constScanLine(y);
    ASSERT_TRUE(std::equal(row, row + 32 * 4, icon.rgba.begin() + y * 32 * 4)) << "row " << y;
  }
  // A picture, not a blank: opaque and transparent pixels both occur.
  bool opaque = false;
  bool clear = false;
  // Starting at 3 and stepping by 4 reads only the alpha byte of each RGBA pixel.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
    opaque = opaque || icon.rgba[i] == 0xff;
    clear = clear || icon.rgba[i] == 0;
  }
  EXPECT_TRUE(opaque && clear);
}

}  // namespace
}  // namespace quarvelin::desktop
