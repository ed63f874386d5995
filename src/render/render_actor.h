// Posing the Actor for one frame and view, depth-sorting its Polygons and drawing them from the
// farthest to the nearest.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "gfx/gfx.h"
#include "model/actor.h"

namespace kelvo {

constexpr int kMaxDrawEntries = kLimbCount * kMaxPolygons;  // 2159

struct View {
  uint8_t alp = 0;
  uint8_t bet = 0;
  uint8_t gam = 0;
  Vec3 position;
};

struct DrawEntry {
  int16_t limb = 0;
  int16_t polygon = 0;
  float depthKey = 0.0f;
};

// Every collected Polygon's counted points (or texture axes) side by side, one array per
// coordinate, so that each Limb's turns and moves run over all its points at once.
template <int N>
struct PointBatch {
  std::array<int16_t, N> x{};
  std::array<int16_t, N> y{};
  std::array<int16_t, N> z{};
};
// Room for every point, and for the batch transforms' last block.
constexpr int kMaxPosedPoints = kMaxDrawEntries * kMaxPoints + kBatchBlock;
constexpr int kMaxPosedAxes = kMaxDrawEntries * 2 + kBatchBlock;

// Where one collected Polygon's posed points and axes are in the batches.
struct PosedEntry {
  int16_t firstPoint = 0;
  int8_t pointCount = 0;   // the posed points, 0..4
  int16_t firstAxis = -1;  // -1: its axes were not posed (it is not textured)
};

// The renderer's one working set, reused by every picture.
struct RenderWork {
  std::array<DrawEntry, kMaxDrawEntries> drawList{};
  std::array<int16_t, kMaxDrawEntries> drawOrder{};
  std::array<int16_t, kMaxDrawEntries> sortScratch{};
  int16_t drawCount = 0;
  std::array<int16_t, 12> points{};  // posed points, camera space
  std::array<int16_t, 6> axes{};     // posed TextureAxes, U then V
  // The posing of the collected Polygons: up to the view (PoseFrame), then through it. Posing
  // is deterministic, so drawing from these gives the pixels a second posing would.
  int posedFrame = 0;
  int posedPointCount = 0;
  int posedAxisCount = 0;
  std::array<PosedEntry, kMaxDrawEntries> posed{};
  PointBatch<kMaxPosedPoints> framePoints;
  PointBatch<kMaxPosedPoints> viewPoints;
  PointBatch<kMaxPosedAxes> frameAxes;
  PointBatch<kMaxPosedAxes> viewAxes;
  std::array<uint32_t, kMaxDrawEntries> sortKeys{};
  // The look chosen for each slot of the draw order: -1 for the Polygon's own descriptor, else
  // an index into lookCopies.
  std::array<int16_t, kMaxDrawEntries> chosenLook{};
  std::vector<RenderDescriptor> lookCopies;
};

// Everything a picture is drawn with: the frame buffer, the video state that shows it, the
// graphics library's working set (drawing into the frame buffer) and the renderer's.
struct Drawing {
  FrameBuffer& frame;
  const VideoState& video;
  Gfx& gfx;
  RenderWork& render;
};

using LimbFilter = std::array<bool, kLimbCount>;
constexpr LimbFilter kAllLimbs = {true, true, true, true, true, true, true, true, true,
                                  true, true, true, true, true, true, true, true};

// Lets the editor draw a Polygon in a highlight look instead of its own descriptor.
class ChooseLook {
 public:
  virtual ~ChooseLook() = default;
  virtual const RenderDescriptor& Choose(int limb, int polygon, const RenderDescriptor& own) = 0;
  virtual void AfterDraw(int limb, int polygon) = 0;
};

// The Polygon posed for `frame` in the Actor's space, before any view: its own rotation, its
// chain of Limbs and the frame offset, into work.points and work.axes.
void PoseInActorSpace(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int polygon,
                      int frame);

// Poses Polygon `polygon` of `limb` for `frame` and `view` into work.points and work.axes.
void PosePolygon(Gfx& gfx, RenderWork& work, const Actor& actor, int limb, int polygon, int frame,
                 const View& view);

void RenderActor(Gfx& gfx, RenderWork& work, const Actor& actor, const TextureBanks& textures,
                 int frame, const View& view, const LimbFilter& filter, ChooseLook* look);

// RenderActor in two halves, for drawing one frame from several views: PoseFrame collects the
// Polygons and poses them up to the view; DrawPosedFrame turns them by the view, sorts and draws
// them. The Actor must be the same, unchanged, in both.
void PoseFrame(Gfx& gfx, RenderWork& work, const Actor& actor, int frame, const LimbFilter& filter);
void DrawPosedFrame(Gfx& gfx, RenderWork& work, const Actor& actor, const TextureBanks& textures,
                    const View& view, ChooseLook* look);

// Fills work.drawOrder from work.drawList: nearest first, equal keys in collection order.
void SortDrawList(RenderWork& work);

}  // namespace kelvo
