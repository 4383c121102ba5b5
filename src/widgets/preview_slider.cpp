/*
 * paintEvent draws the groove, then a highlight band for selStart_..selEnd_, then the handle only
 * while thumbVisible_ is set. A left click off the handle moves the position to the clicked value
 * before QSlider handles the press, so the drag goes on from there. quiet_ is true only during
 * setValue calls the window makes itself, so code reacting to value changes can tell them apart
 * through ChangingQuietly.
 */
#include "widgets/preview_slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>

namespace tavo {

TPreviewSlider::TPreviewSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setTickPosition(QSlider::NoTicks);
}

void TPreviewSlider::SetSelStart(int value) {
  selStart_ = value;
  update();
}

void TPreviewSlider::SetSelEnd(int value) {
  selEnd_ = value;
  update();
}

void TPreviewSlider::SetThumbVisible(bool value) {
  thumbVisible_ = value;
  update();
}

void TPreviewSlider::ResetForFile(bool thumbVisible) {
  quiet_ = true;
  // One value per pixel of the widget's width, at least 1 so the range is never empty.
  setMaximum(std::max(1, width()));
  setValue(0);
  quiet_ = false;
  selStart_ = selEnd_ = 0;
  SetThumbVisible(thumbVisible);
}

void TPreviewSlider::SetPositionQuietly(int value) {
  quiet_ = true;
  setValue(value);
  quiet_ = false;
}

void TPreviewSlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  // The handle is drawn after the band so it covers it.
  opt.subControls = QStyle::SC_SliderGroove;
  style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  // Nothing is drawn for an empty or reversed selection or a range without span.
  if (selEnd_ > selStart_ && maximum() > minimum()) {
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const int span = groove.width();
    const auto at = [&](int v) {
      return groove.left() + QStyle::sliderPositionFromValue(minimum(), maximum(), v, span);
    };
    // At least 3 pixels tall and centred on the groove: a 10-pixel groove gives 5, from centre
    // minus 2 to centre plus 2.
    const int h = std::max(3, groove.height() / 2);
    p.fillRect(QRect(QPoint(at(selStart_), groove.center().y() - h / 2), QPoint(at(selEnd_), groove.center().y() + h / 2)),
               palette().highlight());
  }
  if (thumbVisible_) {
    opt.subControls = QStyle::SC_SliderHandle;
    style()->drawComplexControl(QStyle::CC_Slider, &opt, &p, this);
  }
}

int TPreviewSlider::ValueAt(int x) const {
  QStyleOptionSlider opt;
  initStyleOption(&opt);
  const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
  const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
  // The handle's centre travels from the groove's start to its end.
  const int span = groove.width() - handle.width();
  // Taking off half the handle maps x to the handle's centre; the span is at least 1 even when the
  // groove is no wider than the handle.
  return QStyle::sliderValueFromPosition(minimum(), maximum(), x - groove.left() - handle.width() / 2,
                                         std::max(span, 1), opt.upsideDown);
}

void TPreviewSlider::mousePressEvent(QMouseEvent* event) {
  // A click on the groove puts the thumb under the pointer (and the drag
  // goes on from there) instead of stepping a page.
  if (event->button() == Qt::LeftButton && thumbVisible_) {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
    if (!handle.contains(event->position().toPoint())) setSliderPosition(ValueAt(event->position().toPoint().x()));
  }
  QSlider::mousePressEvent(event);
}

void TPreviewSlider::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  // Emitted only when the release is inside the widget, after QSlider has ended its own drag.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit leftButtonReleased();
}

}  // namespace tavo
