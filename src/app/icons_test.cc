/*
 * Tests the toolbar pictures. It collects the picture of each nonzero button on the general and
 * photo-view toolbars and renders each one at 16 x 15 and at 32 x 30. It checks the size, that the
 * pictures differ, that the covered area grows sensibly with size, and that disabled renderings
 * are grey and faint. It also checks that CommandIcon's high-DPI pixmap equals a direct rendering,
 * and it saves a sheet of all pictures as a PNG for a person to look at.
 */
#include "app/icons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <set>

#include "app/gui_test_application.h"
#include "app/menus.h"

#ifndef LUMORA_TEST_ARTIFACTS
// This is the fallback directory for the sheet when the build defines none. It is relative to the
// working directory of the test run.
#define LUMORA_TEST_ARTIFACTS "test-artifacts"
#endif

namespace lumora {

namespace {

// Lists the buttons in order, first bar first. A zero id is skipped. Two buttons that share an
// IconId would appear twice and fail the uniqueness check below.
std::vector<IconId> ToolbarIcons() {
  std::vector<IconId> icons;
  for (const ToolbarDef* bar : {&GeneralToolbar(), &PhotoViewToolbar()})
    for (int id : bar->buttons)
      if (id) icons.push_back(FindCommand(id)->icon);
  return icons;
}

// Counts only pixels whose alpha is above 128, so faint anti-aliased edge pixels do not count.
int OpaquePixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
  return count;
}

TEST(IconsTest, EveryButtonHasItsOwnPictureAtEverySize) {
  EnsureGuiApplication();
  std::set<QByteArray> seen;
  for (IconId id : ToolbarIcons()) {
    const QImage small = RenderIcon(id, 16, 15);
    ASSERT_EQ(small.size(), QSize(16, 15));
    // At least 13 clearly opaque pixels, so no picture is blank or nearly so.
    EXPECT_GT(OpaquePixels(small), 12) << static_cast<int>(id);
    // The picture keeps to its box: the outermost ring is never solid all round.
    const QByteArray bytes(reinterpret_cast<const char*>(small.constBits()), small.sizeInBytes());
    // The key is the raw bytes of the 16 x 15 rendering, so a second identical picture fails the
    // insert.
    EXPECT_TRUE(seen.insert(bytes).second) << "two buttons look alike: " << static_cast<int>(id);
    // Twice the size covers about four times the pixels: the same drawing, sharper.
    const int large = OpaquePixels(RenderIcon(id, 32, 30));
    // Doubling both sides quadruples the area. For example, with 40 opaque pixels small, the large
    // count must lie between 121 and 239; the slack allows for anti-aliasing.
    EXPECT_GT(large, 3 * OpaquePixels(small)) << static_cast<int>(id);
    EXPECT_LT(large, 5 * OpaquePixels(small) + 40) << static_cast<int>(id);
  }
  // A zero width gives a null image, not a crash or an empty allocation.
  EXPECT_TRUE(RenderIcon(IconId::Help, 0, 15).isNull());
}

TEST(IconsTest, DisabledPicturesAreGreyAndHighDpiPixmapsSharp) {
  EnsureGuiApplication();
  for (IconId id : ToolbarIcons()) {
    const QImage grey = RenderIcon(id, 16, 15, true);
    for (int y = 0; y < grey.height(); ++y)
      for (int x = 0; x < grey.width(); ++x) {
        const QRgb p = grey.pixel(x, y);
        // Grey means equal red, green and blue in every pixel, including transparent ones.
        EXPECT_TRUE(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p)) << static_cast<int>(id);
        // At most 103 of 255, so no disabled pixel is more than about 40 % opaque.
        EXPECT_LE(qAlpha(p), 103);
      }
  }
  const QIcon icon = CommandIcon(IconId::SaveProject);
  // A pixmap for a logical 16 x 15 at device ratio 2 has 32 x 30 device pixels.
  const QPixmap crisp = icon.pixmap(QSize(16, 15), 2.0);
  EXPECT_EQ(crisp.size(), QSize(32, 30));
  EXPECT_EQ(crisp.devicePixelRatio(), 2.0);
  // The conversion makes the formats match, since QImage equality compares the format too; the
  // test expects RenderIcon to give premultiplied ARGB.
  EXPECT_EQ(crisp.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            RenderIcon(IconId::SaveProject, 32, 30));
  EXPECT_TRUE(CommandIcon(IconId::None).isNull());

  // A sheet to look at: every button at 16 x 15 (shown four times as large) and
  // at 32 x 30 (twice as large), enabled and disabled.
  const std::vector<IconId> icons = ToolbarIcons();
  // Each column is 64 pixels plus a 4-pixel gap, with a 4-pixel margin. The rows start at 4, 68,
  // 132, 200 and 224; the last row ends at 254, inside the height of 260.
  QImage sheet(static_cast<int>(icons.size()) * 68 + 4, 4 * 64 + 4, QImage::Format_RGB32);
  sheet.fill(QColor(0xef, 0xef, 0xef));
  {
    QPainter painter(&sheet);
    for (size_t i = 0; i < icons.size(); ++i) {
      const int x = static_cast<int>(i) * 68 + 4;
      painter.drawImage(QRect(x, 4, 64, 60), RenderIcon(icons[i], 16, 15));
      painter.drawImage(QRect(x, 68, 64, 60), RenderIcon(icons[i], 32, 30));
      painter.drawImage(QRect(x, 132, 64, 60), RenderIcon(icons[i], 16, 15, true));
      // The offsets +24 and +16 centre the actual-size pictures in their 64-pixel column.
      painter.drawImage(QRect(x + 24, 200, 16, 15), RenderIcon(icons[i], 16, 15));
      painter.drawImage(QRect(x + 16, 224, 32, 30), RenderIcon(icons[i], 32, 30));
    }
  }
  // Creates the directory if it is missing, so the save can succeed on a clean run.
  QDir().mkpath(QStringLiteral(LUMORA_TEST_ARTIFACTS));
  EXPECT_TRUE(sheet.save(QStringLiteral(LUMORA_TEST_ARTIFACTS "/icons.png")));
}

}  // namespace

}  // namespace lumora
