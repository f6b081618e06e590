// The pictures the backend draws: standard icons read only when first needed, and the
// kept pictures of named images, which must look exactly as their icons would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProxyStyle>

#include "images.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "standard_icons.h"

using namespace platform;

namespace {

// Renders at a fixed 20 by 20 and ratio 1.0 and converts to QImage, because QImage's equality
// compares pixels, which QPixmap does not offer.
QImage picture(const QIcon& icon, QIcon::Mode mode) {
  return icon.pixmap(QSize(20, 20), 1.0, mode).toImage();
}

// Both tests loop over these modes, so a mode added here is checked for standard icons and named
// images alike.
const QIcon::Mode kModes[] = {QIcon::Normal, QIcon::Selected, QIcon::Disabled};

}  // namespace

TEST(StandardIconsTest, DrawWhatTheStyleUnderneathDraws) {
  qt::deferStandardIcons();
  qt::deferStandardIcons();  // a second call changes nothing
  auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  QStyle* underneath = proxy->baseStyle();
  // Had the second call wrapped the style again, the base style would itself be a proxy; the loop
  // below also needs the plain style as its reference.
  ASSERT_EQ(qobject_cast<QProxyStyle*>(underneath), nullptr);

  for (QStyle::StandardPixmap which :
       {QStyle::SP_DirIcon, QStyle::SP_ToolBarHorizontalExtensionButton,
        QStyle::SP_MessageBoxWarning}) {
    SCOPED_TRACE(which);
    QIcon deferred = QApplication::style()->standardIcon(which);
    QIcon own = underneath->standardIcon(which);
    EXPECT_FALSE(deferred.isNull());
    // Sizes are compared before any pixmap is drawn, so the deferred icon has to answer them
    // without an earlier drawing.
    EXPECT_EQ(deferred.availableSizes(), own.availableSizes());
    EXPECT_EQ(deferred.actualSize(QSize(20, 20)), own.actualSize(QSize(20, 20)));
    for (QIcon::Mode mode : kModes) {
      SCOPED_TRACE(mode);
      EXPECT_EQ(picture(deferred, mode), picture(own, mode));
      QIcon copy = deferred;  // a copy made before the picture was read draws it too
      EXPECT_EQ(picture(copy, mode), picture(own, mode));
    }
  }
}

TEST(ImagePicturesTest, AreTheIconsPicturesMadeOnce) {
  Bundle package(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  Image::setBundleForTesting(&package);
  for (const char* name : {"Keyboard", kImageNameFolder}) {
    SCOPED_TRACE(name);
    auto image = Image::imageNamed(name);
    ASSERT_NE(image, nullptr);
    QIcon icon = qt::iconForImage(image.get());
    for (QIcon::Mode mode : kModes) {
      SCOPED_TRACE(mode);
      QPixmap kept = qt::pixmapForImage(image.get(), QSize(20, 20), 1.0, mode);
      ASSERT_FALSE(kept.isNull());
      EXPECT_EQ(kept.toImage(), picture(icon, mode));
      // Equal pixels would not show reuse; an equal cache key means that both calls returned the
      // same pixmap data.
      EXPECT_EQ(qt::pixmapForImage(image.get(), QSize(20, 20), 1.0, mode).cacheKey(),
                kept.cacheKey());
    }
    EXPECT_EQ(qt::pixmapForImage(image.get(), QSize(16, 16), 1.0, QIcon::Normal).size(),
              QSize(16, 16));
    // The requested size is in logical units and QPixmap::size() in device pixels, so 20 by 20 at
    // ratio 2.0 gives 40 by 40.
    EXPECT_EQ(qt::pixmapForImage(image.get(), QSize(20, 20), 2.0, QIcon::Normal).size(),
              QSize(40, 40));
  }
  EXPECT_TRUE(qt::pixmapForImage(nullptr, QSize(20, 20), 1.0, QIcon::Normal).isNull());
  // The bundle is a local passed by address, so it is withdrawn before it goes out of scope.
  Image::setBundleForTesting(nullptr);
}
