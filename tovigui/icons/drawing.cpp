#include "tovigui/icons/drawing.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace icons {
namespace {

constexpr double kCanvas = 16;

const QColor kOutline(0x55, 0x5b, 0x66);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kGreen(0x2e, 0xa0, 0x43);
const QColor kDarkGreen(0x1a, 0x7f, 0x37);
const QColor kRed(0xd9, 0x34, 0x2b);
const QColor kDarkRed(0xa1, 0x23, 0x1b);
const QColor kBlue(0x2f, 0x6d, 0xb5);
const QColor kDarkBlue(0x1f, 0x4f, 0x8a);
const QColor kLightBlue(0x9c, 0xc0, 0xec);
const QColor kOrange(0xf3, 0x9c, 0x12);
const QColor kNone;

Shape Rect(double x0, double y0, double x1, double y1, QColor fill, QColor stroke, double width = 1,
           double radius = 0) {
  return {Shape::kRect, {{x0, y0}, {x1, y1}}, fill, stroke, width, radius};
}
Shape Ellipse(double cx, double cy, double r, QColor fill, QColor stroke, double width = 1) {
  return {Shape::kEllipse, {{cx - r, cy - r}, {cx + r, cy + r}}, fill, stroke, width, 0};
}
Shape Polygon(std::vector<QPointF> pts, QColor fill, QColor stroke, double width = 1) {
  return {Shape::kPolygon, std::move(pts), fill, stroke, width, 0};
}
Shape Line(std::vector<QPointF> pts, QColor stroke, double width) {
  return {Shape::kPolyline, std::move(pts), kNone, stroke, width, 0};
}

// Points on a circle around (cx, cy), from angle a0 to a1 in degrees
// (0 = right, counting clockwise on the screen).
std::vector<QPointF> Arc(double cx, double cy, double r, double a0, double a1, int steps) {
  std::vector<QPointF> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = (a0 + (a1 - a0) * i / steps) * std::numbers::pi / 180;
    pts.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  return pts;
}

// A sheet of paper with a folded top-right corner.
Drawing Sheet() {
  return {Polygon({{2.5, 1.5}, {9.5, 1.5}, {12.5, 4.5}, {12.5, 14.5}, {2.5, 14.5}}, kPaper, kOutline),
          Line({{9.5, 1.5}, {9.5, 4.5}, {12.5, 4.5}}, kOutline, 1)};
}

// A right-pointing arrow from x0 to x1 at height y with a head of half
// height h; a left-pointing one when x1 < x0.
Drawing Arrow(double x0, double x1, double y, double h, QColor c, double width) {
  const double dir = x1 > x0 ? 1 : -1;
  return {Line({{x0, y}, {x1 - dir * h, y}}, c, width),
          Polygon({{x1 - dir * h * 1.2, y - h}, {x1, y}, {x1 - dir * h * 1.2, y + h}}, c, c, 0.5)};
}

Drawing Join(std::initializer_list<Drawing> parts) {
  Drawing d;
  for (const Drawing& p : parts) d.insert(d.end(), p.begin(), p.end());
  return d;
}

Drawing NewSheet() {
  // A plus with a white rim, so it stands out on the sheet's edge.
  const std::vector<QPointF> across = {{8.5, 11.5}, {15, 11.5}};
  const std::vector<QPointF> down = {{11.75, 8.25}, {11.75, 14.75}};
  return Join({Sheet(),
               {Line(across, kPaper, 4.5), Line(down, kPaper, 4.5), Line(across, kGreen, 2.2),
                Line(down, kGreen, 2.2)}});
}

Drawing Run() { return {Polygon({{3.5, 1.5}, {14, 8}, {3.5, 14.5}}, kGreen, kDarkGreen)}; }

Drawing Stop() { return {Rect(2.5, 2.5, 13.5, 13.5, kRed, kDarkRed, 1, 1.5)}; }

Drawing Delete() {
  return {Line({{3.5, 3.5}, {12.5, 12.5}}, kRed, 3), Line({{12.5, 3.5}, {3.5, 12.5}}, kRed, 3)};
}

Drawing Edit() {
  const QColor wood(0xf2, 0xc0, 0x37), brown(0x8a, 0x6d, 0x1d), tip(0xf5, 0xde, 0xb3), rubber(0xe5, 0x73, 0x73);
  return {Polygon({{4.5, 9.5}, {11, 3}, {13, 5}, {6.5, 11.5}}, wood, brown),
          Polygon({{4.5, 9.5}, {6.5, 11.5}, {2, 14}}, tip, brown),
          Polygon({{11, 3}, {12.5, 1.5}, {14.5, 3.5}, {13, 5}}, rubber, brown)};
}

// A sheet holding a small table: the CSV layout.
Drawing Example() {
  return Join({Sheet(),
               {Line({{4.5, 7}, {10.5, 7}}, kBlue, 1), Line({{4.5, 9.5}, {10.5, 9.5}}, kBlue, 1),
                Line({{4.5, 12}, {10.5, 12}}, kBlue, 1), Line({{7.5, 5.5}, {7.5, 13}}, kBlue, 1)}});
}

// A filled cell above an empty one, and an arrow carrying the value down.
Drawing UsePrevious() {
  return {Rect(1.5, 1.5, 14.5, 5.5, kLightBlue, kDarkBlue), Rect(1.5, 10.5, 14.5, 14.5, kPaper, kOutline),
          Line({{8, 5.5}, {8, 8}}, kDarkBlue, 1.6), Polygon({{5.5, 7.5}, {10.5, 7.5}, {8, 10.5}}, kDarkBlue, kDarkBlue, 0.5)};
}

// Three values flowing into one.
Drawing Combine() {
  return {Line({{4, 3.25}, {11, 8}}, kOutline, 1), Line({{4, 8}, {11, 8}}, kOutline, 1),
          Line({{4, 12.75}, {11, 8}}, kOutline, 1), Rect(1.5, 1.5, 4.5, 4.5, kLightBlue, kDarkBlue),
          Rect(1.5, 6.5, 4.5, 9.5, kLightBlue, kDarkBlue), Rect(1.5, 11.5, 4.5, 14.5, kLightBlue, kDarkBlue),
          Rect(10.5, 4.5, 14.5, 11.5, kOrange, kOutline)};
}

Drawing Gear() {
  const QColor metal(0x8a, 0x96, 0xa3);
  constexpr int kTeeth = 8;
  std::vector<QPointF> rim;
  for (int t = 0; t < kTeeth; ++t) {
    const double a = 360.0 * t / kTeeth;
    for (const QPointF& p : Arc(8, 8, 5.2, a - 22.5, a - 11, 2)) rim.push_back(p);
    for (const QPointF& p : Arc(8, 8, 7.2, a - 8, a + 8, 2)) rim.push_back(p);
    for (const QPointF& p : Arc(8, 8, 5.2, a + 11, a + 22.5, 2)) rim.push_back(p);
  }
  return {Polygon(rim, metal, kOutline), Ellipse(8, 8, 2.2, kPaper, kOutline)};
}

Drawing Help() {
  std::vector<QPointF> hook = Arc(8, 6, 2.4, 180, 390, 10);
  hook.emplace_back(8, 8.6);
  hook.emplace_back(8, 9.8);
  return {Ellipse(8, 8, 7, kBlue, kDarkBlue), Line(hook, kPaper, 1.8), Ellipse(8, 12.2, 1.1, kPaper, kNone)};
}

// A door and an arrow leaving through it.
Drawing Exit() {
  const QColor door(0xb5, 0x83, 0x5a), frame(0x6b, 0x4a, 0x2e);
  return Join({{Rect(1.5, 1.5, 9.5, 14.5, door, frame), Ellipse(7.6, 8.5, 0.8, frame, kNone)},
               Arrow(6.5, 15.5, 8, 3, kGreen, 2)});
}

// Two documents exchanged: an arrow each way on a blue tile.
Drawing App() {
  return Join({{Rect(0.5, 0.5, 15.5, 15.5, kBlue, kDarkBlue, 1, 3)}, Arrow(3, 13, 5.5, 2.5, kPaper, 1.6),
               Arrow(13, 3, 10.5, 2.5, kOrange, 1.6)});
}

QString SvgColor(const QColor& c) { return c.isValid() ? c.name() : QStringLiteral("none"); }

QString SvgPoints(const std::vector<QPointF>& pts) {
  QStringList out;
  for (const QPointF& p : pts) out << QString::number(p.x(), 'g', 5) + "," + QString::number(p.y(), 'g', 5);
  return out.join(' ');
}

}  // namespace

const std::vector<Drawing>& CommandIcons() {
  static const std::vector<Drawing> icons = {NewSheet(), Run(),   Stop(), Delete(), Edit(), Example(),
                                             UsePrevious(), Combine(), Gear(), Help(), Exit()};
  return icons;
}

const Drawing& AppIcon() {
  static const Drawing app = App();
  return app;
}

QImage Render(const Drawing& d, int size) {
  QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / kCanvas, size / kCanvas);
  for (const Shape& s : d) {
    QPen pen = s.stroke.isValid() ? QPen(s.stroke, s.width) : QPen(Qt::NoPen);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(s.fill.isValid() ? QBrush(s.fill) : QBrush(Qt::NoBrush));
    const QRectF box(s.points.front(), s.points.back());
    switch (s.kind) {
      case Shape::kRect: p.drawRoundedRect(box, s.radius, s.radius); break;
      case Shape::kEllipse: p.drawEllipse(box); break;
      case Shape::kPolygon: p.drawPolygon(QPolygonF(QList<QPointF>(s.points.begin(), s.points.end()))); break;
      case Shape::kPolyline: p.drawPolyline(QPolygonF(QList<QPointF>(s.points.begin(), s.points.end()))); break;
    }
  }
  return img;
}

std::string ToSvg(const Drawing& d) {
  QString out = QStringLiteral(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\" viewBox=\"0 0 16 16\">\n");
  for (const Shape& s : d) {
    const QString paint = QString(" fill=\"%1\" stroke=\"%2\" stroke-width=\"%3\" stroke-linecap=\"round\" "
                                  "stroke-linejoin=\"round\"")
                              .arg(SvgColor(s.fill), SvgColor(s.stroke), QString::number(s.width));
    const QRectF box(s.points.front(), s.points.back());
    switch (s.kind) {
      case Shape::kRect:
        out += QString("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\"%6/>\n")
                   .arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height()).arg(s.radius).arg(paint);
        break;
      case Shape::kEllipse:
        out += QString("  <ellipse cx=\"%1\" cy=\"%2\" rx=\"%3\" ry=\"%4\"%5/>\n")
                   .arg(box.center().x()).arg(box.center().y()).arg(box.width() / 2).arg(box.height() / 2).arg(paint);
        break;
      case Shape::kPolygon:
        out += QString("  <polygon points=\"%1\"%2/>\n").arg(SvgPoints(s.points), paint);
        break;
      case Shape::kPolyline:
        out += QString("  <polyline points=\"%1\"%2/>\n").arg(SvgPoints(s.points), paint);
        break;
    }
  }
  out += "</svg>\n";
  return out.toStdString();
}

}  // namespace icons
