#include "platform/ui/panel_cache.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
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
    // Focus and hover are where styles animate: those panels are drawn as they come.
    if (element != PE_PanelLineEdit || !frame || !copiesExactly(painter) || option->rect.isEmpty() ||
        insideAnotherControl(widget) || (option->state & (State_HasFocus | State_MouseOver))) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const qreal dpr = painter->device()->devicePixelRatio();
    const Key key{option->rect.size(),  dpr,
                  int(option->state),   option->palette.cacheKey(),
                  frame->lineWidth,     frame->midLineWidth,
                  int(frame->features), int(option->direction)};
    auto it = panels_.constFind(key);
    if (it == panels_.constEnd()) {
      if (panels_.size() >= 256) panels_.clear();  // sizes and palettes come and go
      QPixmap panel(option->rect.size() * dpr);
      panel.setDevicePixelRatio(dpr);
      panel.fill(Qt::transparent);
      QStyleOptionFrame at = *frame;
      at.rect.moveTo(0, 0);
      QPainter p(&panel);
      // Without the widget: a style keeps no state of it, and the panel is the option's alone.
      QProxyStyle::drawPrimitive(element, &at, &p, nullptr);
      p.end();
      it = panels_.insert(key, panel);
    }
    painter->drawPixmap(option->rect.topLeft(), *it);
  }

 private:
  struct Key {
    QSize size;
    qreal dpr;
    int state;
    qint64 palette;
    int lineWidth, midLineWidth, features, direction;
    bool operator==(const Key&) const = default;
    friend size_t qHash(const Key& k, size_t seed = 0) {
      return qHashMulti(seed, k.size.width(), k.size.height(), k.dpr, k.state, k.palette, k.lineWidth, k.midLineWidth,
                        k.features, k.direction);
    }
  };
  mutable QHash<Key, QPixmap> panels_;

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
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (!base) return nullptr;
    style = new PanelCacheStyle(base);
    style->setParent(qApp);
  }
  return style;
}

}  // namespace

void cachePanels(const QList<QLineEdit*>& edits) {
  QStyle* style = panelCacheStyle();
  if (!style) return;  // a style the factory cannot make again keeps its own panels
  for (QLineEdit* e : edits) e->setStyle(style);
}

}  // namespace ui
