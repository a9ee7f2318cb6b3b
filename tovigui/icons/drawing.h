// The program's images as drawings of simple shapes on a 16 x 16 canvas,
// rendered to pixels at any size or written out as SVG text.
#ifndef TOVI_TOVIGUI_ICONS_DRAWING_H_
#define TOVI_TOVIGUI_ICONS_DRAWING_H_

#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>

namespace icons {

struct Shape {
  enum Kind { kRect, kEllipse, kPolygon, kPolyline };
  Kind kind = kRect;
  std::vector<QPointF> points;  // a rectangle or ellipse: two opposite corners
  QColor fill;                  // invalid: not filled
  QColor stroke;                // invalid: no outline
  double width = 1;             // of the outline
  double radius = 0;            // of a rectangle's corners
};

using Drawing = std::vector<Shape>;

// The drawings of the command images, in the order of kCommandImages.
const std::vector<Drawing>& CommandIcons();
// The program's own icon.
const Drawing& AppIcon();

QImage Render(const Drawing& d, int size);
std::string ToSvg(const Drawing& d);

}  // namespace icons

#endif  // TOVI_TOVIGUI_ICONS_DRAWING_H_
