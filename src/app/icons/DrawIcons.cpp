// Draws the toolbar pictures and the About box picture into PNG files:
//   tarvio-draw-icons OUTPUT_FOLDER
// The PNGs are kept in the source tree; run this again after changing a
// picture here. Each picture is drawn eight times larger and scaled down, so
// its edges are smooth at its small size.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// A 16 by 16 icon is painted on a 128 by 128 image.
constexpr int kOversample = 8;

// The shared colours; each dark variant outlines or shades its lighter partner.
const QColor kOutline(40, 40, 40);
const QColor kGreen(24, 150, 40);
const QColor kDarkGreen(10, 95, 25);
const QColor kBlue(20, 80, 200);
const QColor kDarkBlue(10, 40, 130);
const QColor kYellow(250, 210, 80);
const QColor kDarkYellow(190, 140, 30);

// Round joins and caps keep corners and line ends free of spikes at these sizes.
QPen Pen(const QColor& color, double width) {
  QPen pen(color, width);
  pen.setJoinStyle(Qt::RoundJoin);
  pen.setCapStyle(Qt::RoundCap);
  return pen;
}

bool Save(const QString& folder, const QString& name, int width, int height,
          const std::function<void(QPainter&)>& draw) {
  QImage big(width * kOversample, height * kOversample, QImage::Format_ARGB32_Premultiplied);
  // Starts fully transparent, so every area left undrawn stays see-through in the PNG.
  big.fill(Qt::transparent);
  {
    // The painter's scope closes before scaled reads the image, so all drawing has ended by then.
    QPainter painter(&big);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The drawing functions work in the final size: one unit becomes 8 pixels.
    painter.scale(kOversample, kOversample);
    draw(painter);
  }
  // Smooth filtering blends the oversampled edges into partly transparent pixels.
  const QImage small = big.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // A failed save returns false, and that result reaches main's exit code.
  return small.convertToFormat(QImage::Format_ARGB32).save(QDir(folder).filePath(name));
}

// An arrow head at `tip`, pointing along the angle in degrees (0 = right).
void ArrowHead(QPainter& p, QPointF tip, double degrees, double size, const QColor& color) {
  // The triangle is built with its tip at the local origin and its base at x = -size, spanning
  // ±0.7·size (±1.82 for size 2.6); save and restore keep the translation and rotation from
  // reaching later drawing.
  p.save();
  p.translate(tip);
  p.rotate(degrees);
  QPainterPath head;
  head.moveTo(0, 0);
  head.lineTo(-size, -size * 0.7);
  head.lineTo(-size, size * 0.7);
  head.closeSubpath();
  p.setPen(Pen(color.darker(140), 0.4));
  p.setBrush(color);
  p.drawPath(head);
  p.restore();
}

void OpenFolder(QPainter& p) {
  // Back of the folder with its tab.
  QPainterPath back;
  // The coordinates are in the icon's 16 by 16 units.
  back.moveTo(1, 4);
  back.lineTo(5, 4);
  back.lineTo(6, 5.5);
  back.lineTo(11.5, 5.5);
  back.lineTo(11.5, 14);
  back.lineTo(1, 14);
  back.closeSubpath();
  p.setPen(Pen(kDarkYellow.darker(130), 0.8));
  p.setBrush(kDarkYellow);
  p.drawPath(back);
  // The open front, tilted.
  QPainterPath front;
  front.moveTo(1, 14);
  front.lineTo(3.5, 8);
  front.lineTo(14.5, 8);
  front.lineTo(12, 14);
  front.closeSubpath();
  p.setBrush(kYellow);
  p.drawPath(front);
  // Green arrow leaving the folder upwards to the right.
  QPainterPath arrow;
  arrow.moveTo(8, 7.5);
  // The curve ends where the head's base sits: at 15° the base centre is 2.6 units back from
  // (15.6, 3.2), at about (13.1, 2.5), so the head covers the line's end.
  arrow.cubicTo(8.5, 3.5, 11, 2.2, 13.2, 2.6);
  p.setPen(Pen(kGreen, 1.6));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arrow);
  ArrowHead(p, QPointF(15.6, 3.2), 15, 2.6, kGreen);
}

void Floppy(QPainter& p) {
  QPainterPath body;
  body.moveTo(1.5, 1.5);
  body.lineTo(13, 1.5);
  body.lineTo(14.5, 3);
  body.lineTo(14.5, 14.5);
  body.lineTo(1.5, 14.5);
  body.closeSubpath();
  p.setPen(Pen(kDarkBlue, 0.8));
  p.setBrush(kBlue);
  p.drawPath(body);
  // Metal shutter with its window.
  p.setPen(Pen(QColor(90, 90, 90), 0.5));
  p.setBrush(QColor(200, 200, 205));
  p.drawRect(QRectF(4, 1.5, 8, 5));
  p.setBrush(kDarkBlue);
  p.setPen(Qt::NoPen);
  p.drawRect(QRectF(9.3, 2.3, 1.8, 3.4));
  // Label.
  p.setPen(Pen(QColor(150, 150, 150), 0.4));
  p.setBrush(Qt::white);
  p.drawRect(QRectF(3.5, 8.5, 9, 6));
  p.setPen(Pen(QColor(120, 120, 200), 0.5));
  p.drawLine(QPointF(4.8, 10.5), QPointF(11.2, 10.5));
  p.drawLine(QPointF(4.8, 12.5), QPointF(11.2, 12.5));
}

void CircularArrows(QPainter& p) {
  const QRectF circle(2.5, 2.5, 11, 11);
  p.setBrush(Qt::NoBrush);
  p.setPen(Pen(kGreen, 1.9));
  // Two arcs of about 130 degrees, each ending in an arrow head.
  p.drawArc(circle, 35 * 16, 125 * 16);
  p.drawArc(circle, 215 * 16, 125 * 16);
  // The two heads are point-symmetric about the circle's centre (8, 8): 3.1 = 16 - 12.9, 11.4 = 16
  // - 4.6, and 285 = 105 + 180.
  ArrowHead(p, QPointF(12.9, 4.6), 105, 3.0, kGreen);
  ArrowHead(p, QPointF(3.1, 11.4), 285, 3.0, kGreen);
}

void Spreadsheet(QPainter& p) {
  QPainterPath page;
  page.moveTo(2.5, 1);
  page.lineTo(10.5, 1);
  page.lineTo(13.5, 4);
  page.lineTo(13.5, 15);
  page.lineTo(2.5, 15);
  page.closeSubpath();
  p.setPen(Pen(QColor(110, 110, 110), 0.7));
  p.setBrush(Qt::white);
  p.drawPath(page);
  p.setBrush(QColor(220, 220, 220));
  QPainterPath fold;
  fold.moveTo(10.5, 1);
  fold.lineTo(10.5, 4);
  fold.lineTo(13.5, 4);
  fold.closeSubpath();
  p.drawPath(fold);
  // A green header row and the grid of cells.
  p.setPen(Qt::NoPen);
  p.setBrush(kGreen);
  p.drawRect(QRectF(4, 5.5, 8, 2));
  p.setPen(Pen(kDarkGreen, 0.5));
  // The header row spans 5.5 to 7.5, and the lines below mark three body rows and three columns
  // about 2.67 wide.
  for (double y : {7.5, 9.5, 11.5, 13.5}) p.drawLine(QPointF(4, y), QPointF(12, y));
  for (double x : {4.0, 6.7, 9.3, 12.0}) p.drawLine(QPointF(x, 5.5), QPointF(x, 13.5));
}

void PlugAndSocket(QPainter& p) {
  // Socket on the right: a body with two holes and its cable.
  p.setPen(Pen(kOutline, 0.6));
  p.setBrush(QColor(235, 235, 235));
  p.drawRoundedRect(QRectF(9.5, 4.5, 4.5, 7), 1, 1);
  p.setBrush(kOutline);
  p.drawRect(QRectF(9.5, 6.2, 0.9, 0.8));
  p.drawRect(QRectF(9.5, 9.0, 0.9, 0.8));
  p.setPen(Pen(kOutline, 1.2));
  // The cable leaves the socket's right edge at x = 14.
  p.drawLine(QPointF(14, 8), QPointF(15.8, 8));
  // Plug on the left, pulled away: body, two pins, cable.
  p.setPen(Pen(kOutline, 0.6));
  p.setBrush(QColor(60, 60, 60));
  p.drawRoundedRect(QRectF(2.2, 4.5, 3.6, 7), 1, 1);
  p.setPen(Pen(QColor(200, 160, 40), 0.9));
  // The pins reach x = 7.6 and stop short of the socket at 9.5, which shows the plug pulled out;
  // their heights 6.6 and 9.4 are the centres of the socket's holes.
  p.drawLine(QPointF(5.8, 6.6), QPointF(7.6, 6.6));
  p.drawLine(QPointF(5.8, 9.4), QPointF(7.6, 9.4));
  p.setPen(Pen(kOutline, 1.2));
  p.drawLine(QPointF(0.2, 8), QPointF(2.2, 8));
}

void NotePadAndPencil(QPainter& p) {
  p.setPen(Pen(QColor(110, 110, 110), 0.7));
  p.setBrush(QColor(255, 252, 220));
  p.drawRect(QRectF(1.5, 2.5, 10, 12.5));
  // Rings at the top and ruled lines.
  p.setPen(Pen(QColor(90, 90, 90), 0.7));
  for (double x : {3.5, 6.5, 9.5}) p.drawLine(QPointF(x, 1.2), QPointF(x, 3.8));
  p.setPen(Pen(QColor(120, 150, 210), 0.5));
  for (double y : {6.0, 8.5, 11.0, 13.5}) p.drawLine(QPointF(3, y), QPointF(10, y));
  // Pencil across the right edge.
  p.save();
  // The pencil is drawn upright about (12.2, 9) and then turned: body from -6.5 to 2.5, tip to 5,
  // eraser from -7.8 to -6.5.
  p.translate(12.2, 9);
  p.rotate(45);
  p.setPen(Pen(QColor(120, 80, 10), 0.4));
  p.setBrush(QColor(245, 180, 30));
  p.drawRect(QRectF(-1.2, -6.5, 2.4, 9));
  p.setBrush(QColor(240, 205, 160));
  QPainterPath tip;
  tip.moveTo(-1.2, 2.5);
  tip.lineTo(1.2, 2.5);
  tip.lineTo(0, 5);
  tip.closeSubpath();
  p.drawPath(tip);
  p.setBrush(QColor(230, 120, 140));
  p.drawRect(QRectF(-1.2, -7.8, 2.4, 1.3));
  p.restore();
}

void QuestionMark(QPainter& p) {
  QFont font("DejaVu Sans", 14);
  font.setBold(true);
  // setPixelSize replaces the point size given to the constructor: the glyph is about 17 pixels in
  // an 18-pixel box.
  font.setPixelSize(17);
  p.setFont(font);
  QPainterPath mark;
  // As a path the glyph can be outlined and filled, and its bounding box can centre it.
  mark.addText(0, 0, font, "?");
  const QRectF box = mark.boundingRect();
  // Moves the glyph's centre to (9, 9), the middle of the 18 by 18 icon, whatever the font's
  // metrics.
  p.translate(9 - box.center().x(), 9 - box.center().y());
  p.setPen(Pen(kDarkBlue, 0.7));
  p.setBrush(kBlue);
  p.drawPath(mark);
}

void InfoCircle(QPainter& p) {
  // The gradient's centre lies up and left of the circle's centre (8, 8), which gives a highlight
  // there.
  QRadialGradient shade(QPointF(6, 5), 9);
  shade.setColorAt(0, kBlue.lighter(150));
  shade.setColorAt(1, kBlue);
  p.setPen(Pen(kDarkBlue, 0.8));
  p.setBrush(shade);
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  // The dot and stem of an "i".
  p.drawEllipse(QRectF(7, 3.3, 2.2, 2.2));
  p.drawRoundedRect(QRectF(7.1, 6.6, 2, 6.4), 0.5, 0.5);
}

void PersonLeaving(QPainter& p) {
  // The door frame, the dark opening and the door swung open.
  p.setPen(Pen(QColor(90, 60, 30), 0.8));
  p.setBrush(QColor(40, 40, 40));
  // The frame reaches y = 17.5 in the 19 by 19 box.
  p.drawRect(QRectF(2, 1.5, 8, 16));
  QPainterPath door;
  door.moveTo(2, 1.5);
  // The open door's far edge drops to y = 19, the bottom of the box, so the door looks swung
  // toward the viewer.
  door.lineTo(6, 3.3);
  door.lineTo(6, 19);
  door.lineTo(2, 17.5);
  door.closeSubpath();
  p.setBrush(QColor(170, 110, 50));
  p.drawPath(door);
  // The person walking out to the right.
  p.setBrush(kGreen);
  p.setPen(Pen(kDarkGreen, 0.5));
  p.drawEllipse(QRectF(11.3, 2.5, 3, 3));
  p.setPen(Pen(kGreen, 2.0));
  p.drawLine(QPointF(12.4, 6.5), QPointF(13.3, 11.2));   // body
  p.drawLine(QPointF(12.8, 7.5), QPointF(10.3, 10.0));   // back arm
  p.drawLine(QPointF(12.8, 7.5), QPointF(15.6, 9.3));    // front arm
  p.drawLine(QPointF(13.3, 11.2), QPointF(11.0, 14.8));  // back leg
  p.drawLine(QPointF(11.0, 14.8), QPointF(10.0, 17.2));
  p.drawLine(QPointF(13.3, 11.2), QPointF(16.0, 14.0));  // front leg
  p.drawLine(QPointF(16.0, 14.0), QPointF(16.8, 17.2));
}

void Logo(QPainter& p) {
  // The gradient spans the logo's full width of 193.
  QLinearGradient band(0, 0, 193, 0);
  band.setColorAt(0, QColor(16, 60, 150));
  band.setColorAt(1, QColor(40, 130, 210));
  p.setPen(Qt::NoPen);
  p.setBrush(band);
  p.drawRoundedRect(QRectF(0.5, 0.5, 192, 40), 4, 4);
  // A two-wire bus with three meters hanging on it.
  p.setPen(Pen(QColor(255, 255, 255, 200), 1.2));
  p.drawLine(QPointF(10, 12), QPointF(56, 12));
  p.drawLine(QPointF(10, 16), QPointF(56, 16));
  // Three meters 8 wide at x = 16, 30 and 44; each hangs from the upper wire (y 12) at x + 2 and
  // from the lower wire (y 16) at x + 6.
  for (double x : {16.0, 30.0, 44.0}) {
    p.setPen(Pen(QColor(255, 255, 255, 200), 1.0));
    p.drawLine(QPointF(x + 2, 12), QPointF(x + 2, 21));
    p.drawLine(QPointF(x + 6, 16), QPointF(x + 6, 21));
    p.setBrush(QColor(255, 255, 255, 230));
    p.setPen(Pen(QColor(255, 255, 255), 0.8));
    p.drawRoundedRect(QRectF(x, 21, 8, 10), 1.5, 1.5);
    p.setBrush(QColor(16, 60, 150));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(x + 1.5, 23, 5, 2.5));
  }
  QFont font("DejaVu Sans");
  font.setBold(true);
  font.setPixelSize(22);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  p.setFont(font);
  p.setPen(Qt::white);
  // The text starts at x = 62, just right of the bus, which ends at 56.
  p.drawText(QRectF(62, 0, 128, 41), Qt::AlignVCenter | Qt::AlignLeft, "TARVIO");
}

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform lets the tool run without a display; it must be set before
  // QGuiApplication is built, and that object is needed for fonts and painting.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Exit codes: 2 for a wrong argument count, 1 when any file failed, and 0 otherwise.
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvio-draw-icons OUTPUT_FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  // mkpath also creates missing parent folders; if it fails, the saves below fail too.
  QDir().mkpath(folder);
  // Using &= means every picture is attempted even after one fails.
  bool ok = true;
  ok &= Save(folder, "open.png", 16, 16, OpenFolder);
  ok &= Save(folder, "save.png", 16, 16, Floppy);
  ok &= Save(folder, "refresh.png", 16, 16, CircularArrows);
  ok &= Save(folder, "sheet.png", 16, 16, Spreadsheet);
  ok &= Save(folder, "plug.png", 16, 16, PlugAndSocket);
  ok &= Save(folder, "notepad.png", 16, 16, NotePadAndPencil);
  // The help picture is 18 by 18 and the exit picture 19 by 19; each drawing function uses that
  // size as its box.
  ok &= Save(folder, "help.png", 18, 18, QuestionMark);
  ok &= Save(folder, "info.png", 16, 16, InfoCircle);
  ok &= Save(folder, "exit.png", 19, 19, PersonLeaving);
  ok &= Save(folder, "logo.png", 193, 41, Logo);
  return ok ? 0 : 1;
}
