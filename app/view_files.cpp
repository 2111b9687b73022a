/*
 * Lets a caller's paint function draw into memory, as an SVG document or a PNG image, and
 * separately puts finished bytes on disk through ReplaceFileContent.
 */
#include "app/view_files.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSvgGenerator>
#include <string_view>

#include "storage/durable_file.h"

QByteArray PictureFile(PictureFormat format, const QSize& size, qreal pixelRatio,
                       const QString& title, const PaintInto& paint) {
  QByteArray content;
  QBuffer buffer(&content);
  buffer.open(QIODevice::WriteOnly);
  const QRectF area{QPointF(), QSizeF(size)};
  if (format == PictureFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(size);
    svg.setViewBox(area);
    svg.setTitle(title);
    svg.setDescription(QStringLiteral("TavoMove"));
    QPainter painter(&svg);
    paint(painter, area);
    // The generator completes the document when painting ends, so the buffer must not be handed
    // back before this.
    painter.end();
    return content;
  }
  // At ratio 2, a size of 800x600 gives 1600x1200 pixels, while `area` stays 800x600 units.
  QImage image(size * pixelRatio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(pixelRatio);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paint(painter, area);
  }
  image.save(&buffer, "PNG");
  return content;
}

void WriteFile(const QString& fileName, const QByteArray& content) {
  ReplaceFileContent(
      QFile::encodeName(fileName).toStdString(),
      std::string_view(content.constData(), static_cast<std::size_t>(content.size())));
}
