// Standard icons read when first needed; see standard_icons.h.
#include "standard_icons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QWidget>

namespace platform::qt {
namespace {

// Stands in for a standard icon until something draws or measures it, then asks the style
// for the real one and answers from it.
class DeferredIconEngine : public QIconEngine {
 public:
  DeferredIconEngine(const QStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
      : style_(const_cast<QStyle*>(style)), which_(which), widget_(const_cast<QWidget*>(widget)) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    icon().paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().actualSize(size, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return icon().pixmap(size, 1.0, mode, state);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    return icon().pixmap(size / scale, scale, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
    return icon().availableSizes(mode, state);
  }
  QString iconName() override { return icon().name(); }
  bool isNull() override { return icon().isNull(); }
  QString key() const override { return QStringLiteral("DeferredStandardIcon"); }
  QIconEngine* clone() const override {
    auto* copy = new DeferredIconEngine(style_, which_, widget_);
    copy->icon_ = icon_;
    copy->loaded_ = loaded_;
    return copy;
  }

 private:
  const QIcon& icon() {
    if (!loaded_) {
      loaded_ = true;
      // The widget may be gone by now; the application's style may have been replaced.
      const QStyle* style = style_ ? style_.data() : QApplication::style();
      if (const auto* proxy = qobject_cast<const QProxyStyle*>(style)) style = proxy->baseStyle();
      icon_ = style->standardIcon(which_, nullptr, widget_);
    }
    return icon_;
  }

  // Not changed here; QPointer takes no const object.
  QPointer<QStyle> style_;
  QStyle::StandardPixmap which_;
  QPointer<QWidget> widget_;
  QIcon icon_;
  bool loaded_ = false;
};

class DeferredIconStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                     const QWidget* widget) const override {
    // An option is the caller's for this call only: such icons are made at once.
    if (option) return QProxyStyle::standardIcon(which, option, widget);
    return QIcon(new DeferredIconEngine(this, which, widget));
  }
};

}  // namespace

void deferStandardIcons() {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  QStyle* style = QApplication::style();
  if (dynamic_cast<DeferredIconStyle*>(style)) return;
  // The proxy takes the style over, so the application does not delete it when it takes
  // the proxy.
  QApplication::setStyle(new DeferredIconStyle(style));
}

}  // namespace platform::qt
