/*
 * Poses the selected Limbs' Polygons for one frame, turns them by a view, orders them by squared
 * distance and draws them. PoseFrame fills RenderWork's draw list and frame batches.
 * DrawPosedFrame copies those batches into the view batches, so one posing can serve several
 * views, and must follow PoseFrame with the same Actor. PoseInActorSpace and PosePolygon pose a
 * single Polygon into work.points and work.axes, the same buffers the drawing loop fills per
 * Polygon, so a call overwrites what that loop put there. Looks are chosen farthest first before
 * any drawing; drawing then goes nearest first after one coverage clear.
 */
#include "render/render_actor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gfx/fixed.h"

namespace kelvo {

namespace {

// Points beyond the count are carried but never turned or moved.
int16_t PosedCount(const Polygon& polygon) {
  // A count above kMaxPoints is capped; a negative one passes through unchanged, and PoseFrame
  // clamps it to zero.
  return static_cast<int16_t>(std::min<int>(polygon.pointCount, kMaxPoints));
}

}  // namespace

void PoseInActorSpace(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int polygon,
                      int frame) {
  const Polygon& poly = actor.polygons[limb][polygon];
  int16_t* points = work.points.data();
  int16_t* axes = work.axes.data();
  for (int k = 0; k < kMaxPoints; ++k) {
    // Every stored point is scaled, even those beyond the count, so work.points holds all
    // kMaxPoints points whether or not they are posed.
    for (int c = 0; c < 3; ++c) points[3 * k + c] = fixed::Wrap16(poly.points[k][c] * kPointScale);
  }
  const int16_t scale = poly.textureScale;
  // U starts as (scale, 0, 0) and V as (0, scale, 0); they are directions, so they are only ever
  // rotated and never translated.
  work.axes = {scale, 0, 0, 0, scale, 0};
  const int16_t count = PosedCount(poly);

  SetRotation(gfx, poly.alp, poly.bet, poly.gam);
  RotatePoints(gfx, points, points, count);
  RotatePoints(gfx, axes, axes, 2);

  const LimbInfo& info = kLimbTable[limb];
  // Each link of the chain turns the points and then moves them by its joint, in chain order; the
  // axes only turn.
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
  // The count is worked out again here because PoseInActorSpace does not return it.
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

// A stored point scaled to render units: what the posing starts from, and all a point beyond the
// count ever gets.
void ScaledPoint(const Polygon& poly, int k, int16_t* out) {
  for (int c = 0; c < 3; ++c) out[c] = fixed::Wrap16(poly.points[k][c] * kPointScale);
}

// A key whose unsigned order is the float order (and -0 equal to +0), so that a radix sort
// orders the keys as comparisons do.
uint32_t OrderedBits(float key) {
  // -0.0f == 0.0f holds, so this assignment turns -0 into +0 and both get the same bits.
  if (key == 0.0f) key = 0.0f;
  uint32_t bits = 0;
  std::memcpy(&bits, &key, sizeof bits);
  // Flipping every bit of a negative reverses the order of the negatives and puts them below all
  // positives; a positive only gains the sign bit. So -1.0f (0xBF800000) becomes 0x407FFFFF, 0
  // becomes 0x80000000 and 1.0f (0x3F800000) becomes 0xBF800000, which keeps their order.
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

}  // namespace

void SortDrawList(RenderWork& work) {
  // Nearest first, equal keys in collection order: a stable sort, the same order as counting, for
  // every entry, the entries with a strictly smaller key and taking the first free slot from
  // there. A least-significant-digit radix sort, a byte at a time, in the work's own scratch.
  const int n = work.drawCount;
  int16_t* from = work.drawOrder.data();
  int16_t* to = work.sortScratch.data();
  uint32_t* keys = work.sortKeys.data();
  for (int i = 0; i < n; ++i) {
    // The sort moves indices into drawList, starting from collection order.
    from[i] = static_cast<int16_t>(i);
    keys[i] = OrderedBits(work.drawList[i].depthKey);
  }
  for (int shift = 0; shift < 32; shift += 8) {
    std::array<int, 257> start{};
    // Counts go one slot up, so the running sums below turn start[d] into the first output slot
    // for digit d.
    for (int i = 0; i < n; ++i) ++start[((keys[i] >> shift) & 0xFF) + 1];
    // When every key has the same byte here, the pass would keep the order as it is, so it is
    // skipped and saves a scatter. Testing n first keeps keys[0] from being read on an empty list.
    if (n == 0 || start[((keys[0] >> shift) & 0xFF) + 1] == n) continue;  // one digit: in order
    for (int d = 0; d < 256; ++d) start[d + 1] += start[d];
    // The scatter walks in the current order, which keeps equal digits in their earlier order;
    // that makes the whole sort stable.
    for (int i = 0; i < n; ++i) to[start[(keys[from[i]] >> shift) & 0xFF]++] = from[i];
    std::swap(from, to);
  }
  // With an odd number of passes done, the result sits in sortScratch and is copied back.
  if (from != work.drawOrder.data()) std::copy(from, from + n, work.drawOrder.data());
}

void PoseFrame(Gfx& gfx, RenderWork& work, const Actor& actor, int frame,
               const LimbFilter& filter) {
  // Each call rebuilds the draw list from scratch.
  work.drawCount = 0;
  work.posedFrame = frame;
  auto& points = work.framePoints;
  auto& axes = work.frameAxes;
  int pointCount = 0;
  int axisCount = 0;
  // Many Limbs share chain links, so each link's matrix is built only once per frame, the first
  // time a chain reaches it.
  std::array<bool, kLimbCount> linkReady{};
  std::array<RotationMatrix, kLimbCount> linkRotation;
  for (int limb = 0; limb < kLimbCount; ++limb) {
    if (!filter[limb]) continue;
    const int limbPoints = pointCount;
    const int limbAxes = axisCount;
    // Each Polygon's own turn, over runs of Polygons with the same angles.
    RotationMatrix own;
    Angles ownAngles;
    int runStart = pointCount;
    int axisRunStart = axisCount;
    bool inRun = false;
    // No more than kMaxPolygons are taken, whatever polygonCount says.
    for (int p = 0; p < actor.polygonCount[limb] && p < kMaxPolygons; ++p) {
      const Polygon& poly = actor.polygons[limb][p];
      // Every Polygon gets an entry, even one with no points or a kind that draws nothing; the
      // drawing loop skips those.
      const int e = work.drawCount++;
      work.drawList[e] = {static_cast<int16_t>(limb), static_cast<int16_t>(p), 0.0f};
      const Angles angles{poly.alp, poly.bet, poly.gam};
      // Points gather unturned until the angles change. The finished run is then turned by the
      // matrix it shares, so neighbouring Polygons with equal angles build one matrix.
      if (!inRun || !(angles == ownAngles)) {
        if (inRun) {
          RotateBatch(own, &points.x[runStart], &points.y[runStart], &points.z[runStart],
                      pointCount - runStart);
          RotateBatch(own, &axes.x[axisRunStart], &axes.y[axisRunStart], &axes.z[axisRunStart],
                      axisCount - axisRunStart);
        }
        own = MakeRotation(gfx.trig, poly.alp, poly.bet, poly.gam);
        ownAngles = angles;
        runStart = pointCount;
        axisRunStart = axisCount;
        inRun = true;
      }
      const int count = std::max<int>(PosedCount(poly), 0);
      PosedEntry& posed = work.posed[e];
      posed.firstPoint = static_cast<int16_t>(pointCount);
      posed.pointCount = static_cast<int8_t>(count);
      for (int k = 0; k < count; ++k) {
        int16_t scaled[3];
        ScaledPoint(poly, k, scaled);
        points.x[pointCount + k] = scaled[0];
        points.y[pointCount + k] = scaled[1];
        points.z[pointCount + k] = scaled[2];
      }
      pointCount += count;
      // Only a texture fill reads the axes; a Polygon drawn in another look that needs them is
      // posed again when it is drawn.
      if (actor.descriptors[limb][p].kind == kTextureFill) {
        posed.firstAxis = static_cast<int16_t>(axisCount);
        const int16_t scale = poly.textureScale;
        axes.x[axisCount] = scale;
        axes.y[axisCount] = 0;
        axes.z[axisCount] = 0;
        axes.x[axisCount + 1] = 0;
        axes.y[axisCount + 1] = scale;
        axes.z[axisCount + 1] = 0;
        axisCount += 2;
      } else {
        posed.firstAxis = -1;
      }
    }
    // The last run of the Limb is turned here, since no change of angles flushes it.
    if (inRun) {
      RotateBatch(own, &points.x[runStart], &points.y[runStart], &points.z[runStart],
                  pointCount - runStart);
      RotateBatch(own, &axes.x[axisRunStart], &axes.y[axisRunStart], &axes.z[axisRunStart],
                  axisCount - axisRunStart);
    }

    // Then every Limb of the chain up to the Waist, the same for all of this Limb's points.
    const LimbInfo& info = kLimbTable[limb];
    // n and m cover all of this Limb's points and axes, so each chain link turns and moves them in
    // one batch. This is the same order of steps PoseInActorSpace takes for a single Polygon.
    const int n = pointCount - limbPoints;
    const int m = axisCount - limbAxes;
    for (int i = 0; i < info.chainLength; ++i) {
      const int link = info.chain[i];
      if (!linkReady[link]) {
        const Angles& pose = actor.pose[link][frame];
        linkRotation[link] = MakeRotation(gfx.trig, pose.alp, pose.bet, pose.gam);
        linkReady[link] = true;
      }
      const Vec3& joint = actor.limbs[link].joint;
      RotateBatch(linkRotation[link], &points.x[limbPoints], &points.y[limbPoints],
                  &points.z[limbPoints], n);
      TranslateBatch(&points.x[limbPoints], &points.y[limbPoints], &points.z[limbPoints], n,
                     joint.x, joint.y, joint.z);
      RotateBatch(linkRotation[link], &axes.x[limbAxes], &axes.y[limbAxes], &axes.z[limbAxes], m);
    }
  }
  // The frame offset moves every collected point of all Limbs at once; the axes stay as they are.
  const Vec3& offset = actor.frameOffset[frame];
  TranslateBatch(points.x.data(), points.y.data(), points.z.data(), pointCount, offset.x, offset.y,
                 offset.z);
  work.posedPointCount = pointCount;
  work.posedAxisCount = axisCount;
}

void DrawPosedFrame(Gfx& gfx, RenderWork& work, const Actor& actor, const TextureBanks& textures,
                    const View& view, ChooseLook* look) {
  const int pointCount = work.posedPointCount;
  const int axisCount = work.posedAxisCount;
  auto& points = work.viewPoints;
  auto& axes = work.viewAxes;
  // The view is applied to copies, which leaves the frame batches ready for another view.
  std::copy_n(work.framePoints.x.begin(), pointCount, points.x.begin());
  std::copy_n(work.framePoints.y.begin(), pointCount, points.y.begin());
  std::copy_n(work.framePoints.z.begin(), pointCount, points.z.begin());
  std::copy_n(work.frameAxes.x.begin(), axisCount, axes.x.begin());
  std::copy_n(work.frameAxes.y.begin(), axisCount, axes.y.begin());
  std::copy_n(work.frameAxes.z.begin(), axisCount, axes.z.begin());
  const RotationMatrix turn = MakeRotation(gfx.trig, view.alp, view.bet, view.gam);
  RotateBatch(turn, points.x.data(), points.y.data(), points.z.data(), pointCount);
  TranslateBatch(points.x.data(), points.y.data(), points.z.data(), pointCount, view.position.x,
                 view.position.y, view.position.z);
  RotateBatch(turn, axes.x.data(), axes.y.data(), axes.z.data(), axisCount);

  // The nearest of the counted points (point 0, only scaled, for a Polygon without any), as a
  // single-precision squared distance.
  for (int e = 0; e < work.drawCount; ++e) {
    const PosedEntry& posed = work.posed[e];
    // Squares are summed in 64 bits: three 16-bit coordinates can reach about 3.2e9, past the
    // int32 range.
    int64_t best = INT64_MAX;
    if (posed.pointCount == 0) {
      int16_t scaled[3];
      ScaledPoint(actor.polygons[work.drawList[e].limb][work.drawList[e].polygon], 0, scaled);
      best = int64_t{scaled[0]} * scaled[0] + int64_t{scaled[1]} * scaled[1] +
             int64_t{scaled[2]} * scaled[2];
    }
    for (int k = posed.firstPoint; k < posed.firstPoint + posed.pointCount; ++k) {
      const int64_t x = points.x[k];
      const int64_t y = points.y[k];
      const int64_t z = points.z[k];
      best = std::min(best, x * x + y * y + z * z);
    }
    // A float holds integers exactly only up to 2^24, so 16777217 becomes 16777216. Near distances
    // can therefore tie, and tied entries keep collection order.
    work.drawList[e].depthKey = static_cast<float>(best);
  }
  SortDrawList(work);

  // The looks are chosen in the order the Polygons are painted, farthest first, as a look that
  // keeps time expects; the drawing itself goes nearest first, so that nothing is drawn only to
  // be painted over.
  if (look != nullptr) {
    // A chosen look is stored by value and indexed per slot, so the drawing loop does not rely on
    // the reference Choose returned.
    work.lookCopies.clear();
    for (int s = work.drawCount - 1; s >= 0; --s) {
      const DrawEntry& entry = work.drawList[work.drawOrder[s]];
      const RenderDescriptor& own = actor.descriptors[entry.limb][entry.polygon];
      const RenderDescriptor& chosen = look->Choose(entry.limb, entry.polygon, own);
      // Only when Choose hands back the very descriptor it was given is no copy kept.
      if (&chosen == &own) {
        work.chosenLook[s] = -1;
      } else {
        work.chosenLook[s] = static_cast<int16_t>(work.lookCopies.size());
        work.lookCopies.push_back(chosen);
      }
      // This runs once per entry, right after its Choose and in the same farthest-first order, all
      // before any drawing.
      look->AfterDraw(entry.limb, entry.polygon);
    }
  }

  // Coverage is cleared once for the whole picture, ahead of the nearest-first drawing.
  ClearCoverage(gfx.coverage);
  for (int s = 0; s < work.drawCount; ++s) {
    const int e = work.drawOrder[s];
    const DrawEntry& entry = work.drawList[e];
    const PosedEntry& posed = work.posed[e];
    const Polygon& poly = actor.polygons[entry.limb][entry.polygon];
    const RenderDescriptor& own = actor.descriptors[entry.limb][entry.polygon];
    const RenderDescriptor& chosen =
        look != nullptr && work.chosenLook[s] >= 0 ? work.lookCopies[work.chosenLook[s]] : own;
    if (chosen.kind != kFlatFill && chosen.kind != kShadedFill && chosen.kind != kTextureFill) {
      continue;  // draws nothing
    }
    for (int k = 0; k < kMaxPoints; ++k) {
      int16_t* point = &work.points[3 * k];
      // Points beyond the posed count get only their scaled stored value, as PoseInActorSpace
      // gives them.
      if (k < posed.pointCount) {
        point[0] = points.x[posed.firstPoint + k];
        point[1] = points.y[posed.firstPoint + k];
        point[2] = points.z[posed.firstPoint + k];
      } else {
        ScaledPoint(poly, k, point);
      }
    }
    // A Polygon textured in its own descriptor reuses the axes posed in PoseFrame.
    if (posed.firstAxis >= 0) {
      for (int k = 0; k < 2; ++k) {
        work.axes[3 * k] = axes.x[posed.firstAxis + k];
        work.axes[3 * k + 1] = axes.y[posed.firstAxis + k];
        work.axes[3 * k + 2] = axes.z[posed.firstAxis + k];
      }
    } else if (chosen.kind == kTextureFill) {
      // Its own kind gave it no posed axes but the chosen look needs them, so it is posed fully
      // again; this also rewrites work.points with the same values.
      PosePolygon(gfx, work, actor, entry.limb, entry.polygon, work.posedFrame, view);
    }
    DrawPolygonBehind(gfx, chosen, work.points.data(), work.axes.data(), textures);
  }
}

void RenderActor(Gfx& gfx, RenderWork& work, const Actor& actor, const TextureBanks& textures,
                 int frame, const View& view, const LimbFilter& filter, ChooseLook* look) {
  // One view: both halves in a row.
  PoseFrame(gfx, work, actor, frame, filter);
  DrawPosedFrame(gfx, work, actor, textures, view, look);
}

}  // namespace kelvo
