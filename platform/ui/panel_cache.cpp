#include "platform/ui/panel_cache.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionFrame>

namespace ui {

namespace {

class PanelCacheStyle : public QProxyStyle {
 public:
  explicit PanelCacheStyle(QStyle* base) : QProxyStyle(base) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || !frame || !copiesExactly(painter) || option->rect.isEmpty() ||
        insideAnotherControl(widget)) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const qreal dpr = painter->device()->devicePixelRatio();
    const QString key = QStringLiteral("ui-panel-%1-%2-%3-%4-%5-%6-%7-%8-%9")
                            .arg(option->rect.width())
                            .arg(option->rect.height())
                            .arg(dpr)
                            .arg(int(option->state))
                            .arg(option->palette.cacheKey())
                            .arg(frame->lineWidth)
                            .arg(frame->midLineWidth)
                            .arg(int(frame->features))
                            .arg(int(option->direction));
    QPixmap panel;
    if (!QPixmapCache::find(key, &panel)) {
      panel = QPixmap(option->rect.size() * dpr);
      panel.setDevicePixelRatio(dpr);
      panel.fill(Qt::transparent);
      QStyleOptionFrame at = *frame;
      at.rect.moveTo(0, 0);
      QPainter p(&panel);
      QProxyStyle::drawPrimitive(element, &at, &p, widget);
      p.end();
      QPixmapCache::insert(key, panel);
    }
    painter->drawPixmap(option->rect.topLeft(), panel);
  }

 private:
  // A copy lands on the same pixels only unscaled, whole, and painted over what is there.
  static bool copiesExactly(const QPainter* painter) {
    const QTransform& t = painter->deviceTransform();
    return t.type() <= QTransform::TxTranslate && t.dx() == qRound(t.dx()) && t.dy() == qRound(t.dy()) &&
           painter->opacity() == 1 && painter->compositionMode() == QPainter::CompositionMode_SourceOver;
  }
  // The edit of a combo box or spin box has its panel drawn by its owner.
  static bool insideAnotherControl(const QWidget* widget) {
    return widget && (qobject_cast<const QComboBox*>(widget->parentWidget()) ||
                      qobject_cast<const QAbstractSpinBox*>(widget->parentWidget()));
  }
};

QStyle* panelCacheStyle() {
  static QPointer<QStyle> style;
  if (!style) {
    // A base of its own: the proxy owns it, and the application's style stays the application's.
    style = new PanelCacheStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

void cachePanels(const QList<QLineEdit*>& edits) {
  for (QLineEdit* e : edits) e->setStyle(panelCacheStyle());
}

}  // namespace ui
