// The network view's pictures as files: what the view shows, painted into a PNG image or into an
// SVG document whose lines and texts stay vectors, sharp at any size; and the writing of a file
// so that a failed save leaves the old one as it was.
#pragma once

#include <QByteArray>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>

// The two kinds of picture the view saves.
enum class PictureFormat { Png, Svg };

// Paints a picture into `area` of `painter`.
using PaintInto = std::function<void(QPainter& painter, const QRectF& area)>;

// The content of a picture file of `size` (in the view's units) painted by `paint`: a PNG of
// `pixelRatio` pixels per unit on white, or an SVG document titled `title`.
QByteArray PictureFile(PictureFormat format, const QSize& size, qreal pixelRatio,
                       const QString& title, const PaintInto& paint);

// Replaces the file `fileName` by `content` through a temporary file beside it; throws
// FileWriteError and leaves the file that was there as it was when that fails.
void WriteFile(const QString& fileName, const QByteArray& content);
