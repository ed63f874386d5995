#include "render/render_actor.h"

#include <algorithm>
#include <cstdint>

#include "gfx/fixed.h"

namespace kelvo {

namespace {

// Points beyond the count are carried but never turned or moved.
int16_t PosedCount(const Polygon& polygon) {
  return static_cast<int16_t>(std::min<int>(polygon.pointCount, kMaxPoints));
}

}  // namespace

void PoseInActorSpace(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int polygon,
                      int frame) {
  const Polygon& poly = actor.polygons[limb][polygon];
  int16_t* points = work.points.data();
  int16_t* axes = work.axes.data();
  for (int k = 0; k < kMaxPoints; ++k) {
    for (int c = 0; c < 3; ++c) points[3 * k + c] = fixed::Wrap16(poly.points[k][c] * kPointScale);
  }
  const int16_t scale = poly.textureScale;
  work.axes = {scale, 0, 0, 0, scale, 0};
  const int16_t count = PosedCount(poly);

  SetRotation(gfx, poly.alp, poly.bet, poly.gam);
  RotatePoints(gfx, points, points, count);
  RotatePoints(gfx, axes, axes, 2);

  const LimbInfo& info = kLimbTable[limb];
  for (int i = 0; i < info.chainLength; ++i) {
    const int link = info.chain[i];
    const Angles& pose = actor.pose[link][frame];
    const Vec3& joint = actor.limbs[link].joint;
    SetRotation(gfx, pose.alp, pose.bet, pose.gam);
    RotatePoints(gfx, points, points, count);
    TranslatePoints(points, points, count, joint.x, joint.y, joint.z);
    RotatePoints(gfx, axes, axes, 2);
  }

  const Vec3& offset = actor.frameOffset[frame];
  TranslatePoints(points, points, count, offset.x, offset.y, offset.z);
}

void PosePolygon(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int polygon, int frame,
                 const View& view) {
  PoseInActorSpace(gfx, work, actor, limb, polygon, frame);
  int16_t* points = work.points.data();
  int16_t* axes = work.axes.data();
  const int16_t count = PosedCount(actor.polygons[limb][polygon]);
  SetRotation(gfx, view.alp, view.bet, view.gam);
  RotatePoints(gfx, points, points, count);
  TranslatePoints(points, points, count, view.position.x, view.position.y, view.position.z);
  RotatePoints(gfx, axes, axes, 2);
}

namespace {

// The nearest of the first count posed points, as a single-precision squared distance.
float DepthKeyOf(const RenderWork& work, int16_t count) {
  int64_t best = INT64_MAX;
  for (int k = 0; k < std::max<int16_t>(count, 1); ++k) {
    const int64_t x = work.points[3 * k];
    const int64_t y = work.points[3 * k + 1];
    const int64_t z = work.points[3 * k + 2];
    best = std::min(best, x * x + y * y + z * z);
  }
  return static_cast<float>(best);
}

}  // namespace

void SortDrawList(RenderWork& work) {
  // A stable merge sort on the keys gives the same order as counting, for every entry, the
  // entries with a strictly smaller key and taking the first free slot from there: nearest
  // first, equal keys in collection order. Bottom-up, in the work's own scratch: no allocation.
  const int n = work.drawCount;
  int16_t* from = work.drawOrder.data();
  int16_t* to = work.sortScratch.data();
  for (int i = 0; i < n; ++i) from[i] = static_cast<int16_t>(i);
  for (int width = 1; width < n; width *= 2) {
    for (int left = 0; left < n; left += 2 * width) {
      const int mid = std::min(left + width, n);
      const int right = std::min(left + 2 * width, n);
      int a = left;
      int b = mid;
      int out = left;
      while (a < mid && b < right) {
        // Take from the right run only when strictly nearer: that keeps ties in order.
        if (work.drawList[from[b]].depthKey < work.drawList[from[a]].depthKey) {
          to[out++] = from[b++];
        } else {
          to[out++] = from[a++];
        }
      }
      while (a < mid) to[out++] = from[a++];
      while (b < right) to[out++] = from[b++];
    }
    std::swap(from, to);
  }
  if (from != work.drawOrder.data()) std::copy(from, from + n, work.drawOrder.data());
}

void RenderActor(Gfx& gfx, RenderWork& work, const Actor& actor, const TextureBanks& textures,
                 int frame, const View& view, const LimbFilter& filter, ChooseLook* look) {
  work.drawCount = 0;
  for (int limb = 0; limb < kLimbCount; ++limb) {
    if (!filter[limb]) continue;
    for (int p = 0; p < actor.polygonCount[limb] && p < kMaxPolygons; ++p) {
      PosePolygon(gfx, work, actor, limb, p, frame, view);
      DrawEntry& entry = work.drawList[work.drawCount++];
      entry.limb = static_cast<int16_t>(limb);
      entry.polygon = static_cast<int16_t>(p);
      entry.depthKey = DepthKeyOf(work, PosedCount(actor.polygons[limb][p]));
      work.posedPoints[work.drawCount - 1] = work.points;
      work.posedAxes[work.drawCount - 1] = work.axes;
    }
  }
  SortDrawList(work);
  for (int s = work.drawCount - 1; s >= 0; --s) {
    const int e = work.drawOrder[s];
    const DrawEntry& entry = work.drawList[e];
    work.points = work.posedPoints[e];
    work.axes = work.posedAxes[e];
    const RenderDescriptor& own = actor.descriptors[entry.limb][entry.polygon];
    const RenderDescriptor& chosen =
        look != nullptr ? look->Choose(entry.limb, entry.polygon, own) : own;
    DrawPolygon(gfx, chosen, work.points.data(), work.axes.data(), textures);
    if (look != nullptr) look->AfterDraw(entry.limb, entry.polygon);
  }
}

}  // namespace kelvo
