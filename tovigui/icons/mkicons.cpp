// mkicons <image folder> <hicolor folder>: writes the program's images.
//
// Into the image folder: the eleven 16-pixel command images and app.ico
// (16 to 256 pixels). Into the hicolor folder, the freedesktop icon theme
// layout: <n>x<n>/apps/tovigui.png for the usual sizes and
// scalable/apps/tovigui.svg.
#include <cstdio>
#include <string>
#include <vector>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>

#include "tovigui/icons/drawing.h"
#include "tovigui/icons/names.h"

namespace {

QByteArray Png(const QImage& img) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

void PutLE16(QByteArray* out, int v) {
  out->append(char(v & 0xff));
  out->append(char((v >> 8) & 0xff));
}
void PutLE32(QByteArray* out, qint64 v) {
  PutLE16(out, int(v & 0xffff));
  PutLE16(out, int((v >> 16) & 0xffff));
}

// An icon file holding one PNG image per size.
QByteArray Ico(const icons::Drawing& d, const std::vector<int>& sizes) {
  std::vector<QByteArray> images;
  for (int s : sizes) images.push_back(Png(icons::Render(d, s)));
  QByteArray out;
  PutLE16(&out, 0);  // reserved
  PutLE16(&out, 1);  // an icon, not a cursor
  PutLE16(&out, int(sizes.size()));
  qint64 offset = 6 + 16 * qint64(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const int side = sizes[i] >= 256 ? 0 : sizes[i];  // 0 stands for 256
    out.append(char(side));
    out.append(char(side));
    out.append(char(0));  // no palette
    out.append(char(0));
    PutLE16(&out, 1);   // colour planes
    PutLE16(&out, 32);  // bits per pixel
    PutLE32(&out, images[i].size());
    PutLE32(&out, offset);
    offset += images[i].size();
  }
  for (const QByteArray& img : images) out.append(img);
  return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size()) return true;
  std::fprintf(stderr, "mkicons: can not write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mkicons <image folder> <hicolor folder>\n");
    return 2;
  }
  const QString images = QString::fromLocal8Bit(argv[1]);
  const QString hicolor = QString::fromLocal8Bit(argv[2]);
  bool ok = true;
  const std::vector<icons::Drawing>& drawings = icons::CommandIcons();
  if (drawings.size() != icons::kCommandImages.size()) {
    std::fprintf(stderr, "mkicons: %zu drawings for %zu images\n", drawings.size(), icons::kCommandImages.size());
    return 1;
  }
  for (size_t i = 0; i < drawings.size(); ++i) {
    ok &= Write(images + "/" + icons::kCommandImages[i], Png(icons::Render(drawings[i], 16)));
  }
  ok &= Write(images + "/" + icons::kAppIcon, Ico(icons::AppIcon(), {16, 24, 32, 48, 256}));
  for (int s : {16, 22, 24, 32, 48, 64, 128, 256}) {
    ok &= Write(QString("%1/%2x%2/apps/tovigui.png").arg(hicolor).arg(s), Png(icons::Render(icons::AppIcon(), s)));
  }
  ok &= Write(hicolor + "/scalable/apps/tovigui.svg", QByteArray::fromStdString(icons::ToSvg(icons::AppIcon())));
  return ok ? 0 : 1;
}
