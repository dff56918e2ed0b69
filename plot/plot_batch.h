// The batch: one painter kept open on the paint box for a whole redraw, the
// state it holds, and the figures held back so that repeats are drawn once.
// A held-back marker and label are drawn, when the next other figure comes
// or the batch ends, in an order that gives the pixels of drawing them one
// by one (see BatchState); a line drawn again in a run of lines with one
// opaque pen is left out, as drawing it again sets its pixels to the colour
// they have.
#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <array>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "plot/plot_stamps.h"

namespace plotrooms {

// What the batch painter holds, and the figures held back. A marker M that
// overwrites its pixels and a label T that changes each pixel by its own
// value alone are drawn (M T)^K as T^(K-1) M T, and (M T)^K M as
// T^(K-1) M T M: the same pixels. T^(K-1) stops early once one more T
// changes no pixel. A track of many fixes per pixel so draws each place once.
struct BatchState {
  QPen Pen;
  QBrush Brush;
  QFont Font;
  bool Known = false;  // Pen, Brush and Font are the painter's

  bool Pending = false;
  DeviceMarker Marker;
  QPen MarkerPen;
  QBrush MarkerBrush;
  int32_t Pairs = 0;      // K
  bool Trailing = false;  // the marker once more after the pairs
  // The label of the pairs.
  std::string Shown;
  int32_t AnchorX = 0, AnchorY = 0, HAlign = 0, VAlign = 0;
  QFont TextFont;
  QColor TextColour;
  std::vector<QRgb> Snapshot;  // a folded label's region before a pass

  // Sprites by a hash of shape and colours.
  std::deque<MarkerSprite> Sprites;
  std::unordered_multimap<size_t, size_t> SpriteIndex;
  struct Recent {
    MarkerSprite* Sprite = nullptr;
  };
  std::array<Recent, 4> Recents;
  size_t NextRecent = 0;
  // The sprite DrawMarker draws the marker from, with the marker's corner;
  // null when it draws it with the painter.
  MarkerSprite* SpriteFor(const DeviceMarker& m, const QPen& pen, const QBrush& brush, QPoint& corner) {
    const bool plain = brush.style() == Qt::NoBrush || brush.style() == Qt::SolidPattern;
    if (!plain) return nullptr;
    corner = MarkerCorner(m);
    const DeviceMarker shape = Moved(m, -corner);
    // The few shapes a layer draws, found again without hashing.
    for (const Recent& r : Recents)
      if (r.Sprite && r.Sprite->Shape == shape && r.Sprite->Pen == pen && r.Sprite->Brush == brush)
        return r.Sprite->Usable ? r.Sprite : nullptr;
    const size_t key = HashOf(shape, pen, brush);
    MarkerSprite* sprite = nullptr;
    for (auto [it, end] = SpriteIndex.equal_range(key); it != end && !sprite; ++it) {
      MarkerSprite& x = Sprites[it->second];
      if (x.Shape == shape && x.Pen == pen && x.Brush == brush) sprite = &x;
    }
    constexpr size_t kKept = 1024;
    if (!sprite && Sprites.size() < kKept) {
      MarkerSprite made;
      made.Shape = shape;
      made.Pen = pen;
      made.Brush = brush;
      Sprites.push_back(std::move(made));
      sprite = &Sprites.back();
      SpriteIndex.emplace(key, Sprites.size() - 1);
      BuildSprite(*sprite);
    }
    if (sprite) {
      Recents[NextRecent].Sprite = sprite;
      NextRecent = (NextRecent + 1) % Recents.size();
    }
    return sprite && sprite->Usable ? sprite : nullptr;
  }
  // Draws the marker from its sprite when it has one.
  void DrawMarker(QPainter& p, const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
    QPoint corner;
    if (MarkerSprite* sprite = SpriteFor(m, pen, brush, corner)) {
      QPaintDevice* device = p.device();
      if (device && device->devType() == QInternal::Image &&
          static_cast<QImage*>(device)->format() == QImage::Format_RGB32 && !p.hasClipping())
        sprite->CopyInto(*static_cast<QImage*>(device), corner + sprite->Offset);
      else p.drawImage(corner + sprite->Offset, sprite->Image);
      return;
    }
    SetPen(p, pen);
    SetBrush(p, brush);
    Known = true;
    p.setBackgroundMode(Qt::TransparentMode);
    DrawDeviceMarker(p, m);
  }
  // The marker held back, the pairs that follow it none yet; what was held
  // before must have been flushed.
  void Hold(const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
    Pending = true;
    Marker = m;
    MarkerPen = pen;
    MarkerBrush = brush;
    Pairs = 0;
    Trailing = true;
  }
  // A marker straight after the held one's label, or after itself: true,
  // and held with it, when it is the same.
  bool Repeats(const DeviceMarker& m, const QPen& pen, const QBrush& brush) {
    if (!Pending || !(m == Marker) || !(pen == MarkerPen) || !(brush == MarkerBrush)) return false;
    Trailing = true;
    return true;
  }
  // A label straight after the held marker: true, and held as one more
  // pair, when it is the pairs' label (or the first).
  bool JoinsLabel(const std::string& shown, int32_t ax, int32_t ay, int32_t hAlign, int32_t vAlign, const QFont& font,
                  const QColor& colour) {
    if (!Pending || !Trailing) return false;
    if (Pairs == 0) {
      Shown = shown;
      AnchorX = ax;
      AnchorY = ay;
      HAlign = hAlign;
      VAlign = vAlign;
      TextFont = font;
      TextColour = colour;
    } else if (!(AnchorX == ax && AnchorY == ay && HAlign == hAlign && VAlign == vAlign && TextColour == colour &&
                 Shown == shown && TextFont == font)) {
      return false;
    }
    ++Pairs;
    Trailing = false;
    return true;
  }
  // What is held back drawn, in the order above: text(n) draws the pairs'
  // label n times (none for 0).
  template <typename Text>
  void Flush(QPainter& p, Text&& text) {
    Pending = false;
    auto marker = [&] { DrawMarker(p, Marker, MarkerPen, MarkerBrush); };
    if (Pairs > 0) text(Pairs - 1);
    marker();
    if (Pairs > 0) {
      text(1);
      if (Trailing) marker();
    }
  }
  void SetPen(QPainter& p, const QPen& pen) {
    if (Known && pen == Pen) return;
    p.setPen(pen);
    Pen = pen;
  }
  void SetBrush(QPainter& p, const QBrush& brush) {
    if (Known && brush == Brush) return;
    p.setBrush(brush);
    Brush = brush;
  }
  void SetFont(QPainter& p, const QFont& font) {
    if (Known && font == Font) return;
    p.setFont(font);
    Font = font;
  }
};

// The longest step between the points of a polyline drawn as one with this
// pen: see plot_batch.cpp.
int32_t PolylineStepLimit(const QPen& pen);

}  // namespace plotrooms
