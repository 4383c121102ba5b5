#pragma once
// A fixed picture the crop window draws into (its still preview).
#include <QImage>
#include <QWidget>

namespace tavo {

class TPictureBox : public QWidget {
  Q_OBJECT
 public:
  explicit TPictureBox(QWidget* parent = nullptr);
  // The canvas takes the widget's size.
  void Fill(const QColor& colour);
  // Stretches picture into target (canvas coordinates); an empty picture is
  // not drawn.
  void DrawStretched(const QImage& picture, const QRect& target);
  const QImage& Canvas() const { return canvas_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QImage canvas_;
};

}  // namespace tavo
