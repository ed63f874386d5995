#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/animation_sheets.h"
#include "export/export.h"
#include "export/tile_listing.h"
#include "export/tile_pictures.h"
#include "model/file_formats.h"
#include "platform/end_signals.h"
#include "platform/error.h"
#include "render/render_actor.h"

namespace kelvo {

namespace {

// View angle after `angle` in the turn of FramesPerObject views.
uint8_t NextSpinAngle(uint8_t angle, int framesPerObject) {
  if (framesPerObject == 7)
    return static_cast<uint8_t>(angle + ((angle == 42 || angle == 106) ? 22 : 21));
  return static_cast<uint8_t>(angle + 32);
}

// Lets the working file go when the export ends: kept only after the export completed.
class HeldStream {
 public:
  explicit HeldStream(TileWriter& writer) : writer_(writer) {}
  ~HeldStream() { CloseTileStream(writer_, keep_); }
  HeldStream(const HeldStream&) = delete;
  HeldStream& operator=(const HeldStream&) = delete;
  void Keep() { keep_ = true; }

 private:
  TileWriter& writer_;
  bool keep_ = false;
};

void Warn(std::ostream& errors, const std::string& text) {
  errors << "kelvo: warning: " << text << '\n';
  errors.flush();
}

constexpr int kMaxViews = 8;

// One frame's pictures, cropped, as a drawer leaves them for the writer.
struct FrameSlot {
  int frameIndex = -1;  // which frame of the range it holds; -1: free
  bool ready = false;   // every view drawn
  std::array<uint8_t, kMaxViews> angles{};
  std::array<CroppedPicture, kMaxViews> pictures;
};

// What one drawer draws with: its own trigonometry, buffers and renderer's work.
struct Drawer {
  explicit Drawer(const TrigTables& trig) {
    gfx.trig = trig;
    gfx.target = &frame;
  }
  Gfx gfx;
  FrameBuffer frame;
  RenderWork work;
  bool cleared = false;  // the frame is all background outside gfx.drawn
};

// The pictures of a range of frames, handed to the caller frame by frame, in order. For `jobs`
// drawers, jobs - 1 threads draw whole frames, each into a free slot of a small pool, and the
// caller is the last: whenever the frame it must hand on next is not ready yet, it draws the
// next frame nobody has taken rather than wait. For one, the caller draws every frame itself.
class PictureSource {
 public:
  PictureSource(const ExportJob& job, int firstFrame, int endFrame, View baseView, int jobs)
      : job_(job),
        firstFrame_(firstFrame),
        frames_(std::max(endFrame - firstFrame, 0)),
        baseView_(baseView) {
    const int count = std::clamp(std::min(jobs, frames_), 1, kMaxExportJobs);
    // Spare slots let the threads draw ahead while the caller writes.
    slots_ = std::vector<FrameSlot>(static_cast<size_t>(count == 1 ? 1 : 2 * count + 2));
    own_ = std::make_unique<Drawer>(job.drawing.gfx.trig);
    for (int i = 1; i < count; ++i) {
      try {
        threads_.emplace_back([this] { DrawFrames(); });
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: the caller draws what they leave
      }
    }
  }
  ~PictureSource() { Stop(); }
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  // The frame at `index` of the range, every view drawn. Release it after use.
  FrameSlot& Frame(int index) {
    std::unique_lock lock(mutex_);
    for (;;) {
      FrameSlot* wanted = nullptr;
      for (FrameSlot& slot : slots_) {
        if (slot.frameIndex == index) wanted = &slot;
      }
      if (wanted != nullptr && wanted->ready) return *wanted;
      if (FrameSlot* slot = next_ < frames_ ? FreeSlot() : nullptr; slot != nullptr) {
        const int claimed = next_++;
        slot->frameIndex = claimed;
        lock.unlock();
        DrawFrame(*own_, claimed, *slot);
        lock.lock();
        slot->ready = true;
        continue;
      }
      callerWaits_ = true;
      frameDrawn_.wait(lock);
      callerWaits_ = false;
    }
  }
  void Release(FrameSlot& slot) {
    bool wake = false;
    {
      std::lock_guard lock(mutex_);
      slot.frameIndex = -1;
      slot.ready = false;
      wake = drawersWaiting_ > 0;
    }
    if (wake) slotFreed_.notify_one();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_.store(true, std::memory_order_relaxed);
    }
    slotFreed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  FrameSlot* FreeSlot() {
    for (FrameSlot& slot : slots_) {
      if (slot.frameIndex < 0) return &slot;
    }
    return nullptr;
  }

  // A drawer thread: the next frame nobody has taken, whenever a slot is free.
  void DrawFrames() {
    // Its buffers are made, and first touched, on this thread while the others work.
    std::unique_ptr<Drawer> drawer;
    try {
      drawer = std::make_unique<Drawer>(job_.drawing.gfx.trig);
    } catch (const std::bad_alloc&) {
      return;  // the caller draws what this thread leaves
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      FrameSlot* slot = nullptr;
      while (!stop_.load(std::memory_order_relaxed) && next_ < frames_ &&
             (slot = FreeSlot()) == nullptr) {
        ++drawersWaiting_;
        slotFreed_.wait(lock);
        --drawersWaiting_;
      }
      if (slot == nullptr) return;  // stopped, or every frame taken
      const int index = next_++;
      slot->frameIndex = index;
      lock.unlock();
      const bool drawn = DrawFrame(*drawer, index, *slot);
      lock.lock();
      if (!drawn) return;
      slot->ready = true;
      if (callerWaits_) frameDrawn_.notify_one();
    }
  }

  // Poses the frame once and draws it from every view, each picture cropped into the slot.
  // False when the source was stopped meanwhile.
  bool DrawFrame(Drawer& drawer, int index, FrameSlot& slot) {
    const int frame = firstFrame_ + index;
    PoseFrame(drawer.gfx, drawer.work, job_.actor, frame, kAllLimbs);
    uint8_t spin = 0;
    for (int view = 0; view < job_.framesPerObject; ++view) {
      if (stop_.load(std::memory_order_relaxed)) return false;
      // Only what the last picture drew needs clearing.
      if (drawer.cleared) {
        FillBox(drawer.frame, drawer.gfx.drawn, kBackgroundColour);
      } else {
        ClearFrameBuffer255(drawer.frame);
        drawer.cleared = true;
      }
      drawer.gfx.drawn = ScreenBox{};
      View v = baseView_;
      v.gam = spin;
      DrawPosedFrame(drawer.gfx, drawer.work, job_.actor, job_.textures, v, nullptr);
      CropPicture(drawer.frame, drawer.gfx.drawn, slot.pictures[view]);
      slot.angles[view] = spin;
      spin = NextSpinAngle(spin, job_.framesPerObject);
    }
    return true;
  }

  const ExportJob& job_;
  const int firstFrame_;
  const int frames_;
  const View baseView_;
  std::unique_ptr<Drawer> own_;  // the caller's
  std::vector<FrameSlot> slots_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable frameDrawn_;  // the caller waits on it for its next frame
  std::condition_variable slotFreed_;   // drawer threads wait on it for a free slot
  int next_ = 0;                        // the next frame of the range nobody has taken
  bool callerWaits_ = false;
  int drawersWaiting_ = 0;
  std::atomic<bool> stop_ = false;
};

// The ground under the actor: across, its vertical axis, which no view's turn moves; down, per
// view, the edge below the standing pose's lowest pixel, where its feet stand. Drawn in the job's
// own buffers, which the export clears before it shows its first picture.
void GroundAnchor(const ExportJob& job, const View& baseView, int& x, std::vector<int>& rows) {
  const Vec3& at = baseView.position;
  if (at.z < kNearPlane) return;  // the actor is not in front of the viewer
  const int16_t axis[3] = {at.x, 0, at.z};
  int16_t screen[2] = {};
  ProjectPoints(axis, screen, 3, 1);
  x = screen[0];
  Gfx& gfx = job.drawing.gfx;
  RenderWork& work = job.drawing.render;
  PoseFrame(gfx, work, job.actor, kNamedAnimations.front().first, kAllLimbs);
  CroppedPicture picture;
  uint8_t spin = 0;
  for (size_t view = 0; view < rows.size(); ++view) {
    ClearFrameBuffer255(job.drawing.frame);
    gfx.drawn = ScreenBox{};
    View v = baseView;
    v.gam = spin;
    DrawPosedFrame(gfx, work, job.actor, job.textures, v, nullptr);
    CropPicture(job.drawing.frame, gfx.drawn, picture);
    if (picture.any) rows[view] = picture.box.maxY + 1;
    spin = NextSpinAngle(spin, job.framesPerObject);
  }
}

}  // namespace

std::string StoppedExportMessage(int signal) {
  return std::string("the export was stopped by ") + EndSignalName(signal) +
         "; nothing was exported (the old files are as they were)";
}

bool ExportSprites(const ExportJob& job, std::string* error) {
  const ActorSettings& settings = job.actor.settings;
  const int framesPerObject = job.framesPerObject;
  FrameBuffer& frameBuffer = job.drawing.frame;
  job.drawing.gfx.target = &frameBuffer;
  int endFrame = settings.endExportFrame;
  if (endFrame > kFrameCount) {
    Warn(job.errors, "End export frame " + std::to_string(endFrame) + " is above " +
                         std::to_string(kFrameCount) + "; exporting up to " +
                         std::to_string(kFrameCount));
    endFrame = kFrameCount;
  }
  const int firstFrame = static_cast<uint8_t>(settings.firstExportFrame & 0xFF);
  if (firstFrame >= endFrame) {
    // The End export frame itself is never exported, so First = End is empty too.
    Warn(job.errors, "empty frame range: the first export frame (" + std::to_string(firstFrame) +
                         ") is not below the end export frame (" + std::to_string(endFrame) +
                         "); the file gets no tiles");
  }

  // The ART file's name comes from a file: it may never replace what is not an earlier export.
  const std::string output = settings.outputName.data();
  auto outputAllowed = [&](const std::string& name) {
    const std::string problem = ArtOutputProblem(name, job.dataDirectory);
    if (!problem.empty() && error != nullptr) *error = problem;
    return problem.empty();
  };
  if (!outputAllowed(output)) return false;

  // The custom animations go into an ART file of their own, checked as whole before anything is
  // drawn: its name, its numbering and its room.
  const AnimationList animations(job.actor);
  const bool custom = animations.FrameCount() > kFrameCount;
  std::string customOutput;
  int customFirstTile = 0;
  if (custom) {
    std::string why;
    customOutput = CustomArtName(job.actor, &why);
    customFirstTile = customOutput.empty() ? -1 : CustomFirstTileNumber(job.actor, &why);
    if (customFirstTile < 0)
      return Fail(error, job.dataDirectory + kCustomAnimationFile + ": " + why);
    if (customOutput == output) {
      return Fail(error, job.dataDirectory + kCustomAnimationFile +
                             ": the custom animations' ART file " + customOutput +
                             " is the built-in animations' own (Output_file in " + kActorFile +
                             "); name another in animations.txt");
    }
    const int slots = CustomTileSlots(animations, framesPerObject, customFirstTile);
    if (slots > kTileCapacity) {
      return Fail(error, customOutput + ": the custom animations need " + std::to_string(slots) +
                             " tile slots at " + std::to_string(framesPerObject) +
                             " views per frame, more than the " + std::to_string(kTileCapacity) +
                             " of an ART file; nothing was exported");
    }
    if (!outputAllowed(customOutput)) return false;
  }

  const View baseView{0, 0, 0,
                      job.modelView != nullptr ? *job.modelView
                                               : Vec3{0, settings.modelViewY, settings.modelViewZ}};
  // The atlases' pivot and the previews' registration: the ground under the standing actor, or the
  // tiles' own centre.
  int anchorX = kScreenCentreX;
  std::vector<int> anchorRows(static_cast<size_t>(framesPerObject), kScreenCentreY);
  if ((job.animations.atlas || job.animations.gif) &&
      job.animations.anchor == AtlasAnchor::kGround) {
    GroundAnchor(job, baseView, anchorX, anchorRows);
  }

  // The drawing threads start at once: their first frames are drawn while the working file is
  // taken and emptied.
  auto source = std::make_unique<PictureSource>(job, firstFrame, endFrame, baseView, job.jobs);

  TileWriter& writer = job.tiles;
  writer.tileSlot = settings.firstTileSlot;
  if (!BeginTileStream(writer, settings.firstTileNumber, kTileStreamName, error,
                       {job.streamWaitMs, &job.errors, job.endSignal})) {
    return false;
  }
  HeldStream held(writer);

  TilePictures pictures(job.pngDirectory, job.palette, settings.firstTileNumber, animations);
  pictures.StopOn(job.endSignal);
  if (!pictures.Begin(error)) return false;
  AnimationSheets sheets(job.animations, settings.outputName.data(), job.palette, animations,
                         anchorX, anchorRows);
  sheets.StopOn(job.endSignal);
  if (!sheets.Begin(error)) return false;
  TileListing listing(output, job.buildActions, settings.firstTileNumber, framesPerObject,
                      job.animations.fps, animations);

  // What one ART file's captures came to.
  struct Written {
    int drawn = 0;  // tiles with pixels
    int empty = 0;  // 0 x 0 tiles of pictures with nothing in them
    int firstSlot = -1;
    int lastSlot = -1;
  };
  // Each picture is shown from the job's own frame buffer, as drawn: cleared whole for the first
  // one, then only where the picture before it had pixels.
  bool shownBefore = false;
  ScreenBox shownBox;
  // Captures frames [first, end) of `from` into the writer's tables; false on a failure.
  auto capture = [&](PictureSource& from, int first, int end, Written& written) {
    bool full = false;
    for (int index = 0; first + index < end && !full; ++index) {
      const int frame = first + index;
      FrameSlot& slot = from.Frame(index);
      for (int view = 0; view < framesPerObject; ++view) {
        if (const int signal = job.endSignal ? job.endSignal() : 0; signal != 0) {
          *error = StoppedExportMessage(signal);
          return false;
        }
        const CroppedPicture& picture = slot.pictures[view];
        if (!shownBefore) {
          ClearFrameBuffer255(frameBuffer);
          shownBefore = true;
        }
        UncropPicture(picture, shownBox, frameBuffer);
        shownBox = picture.box;
        PresentFrame(job.drawing.video);
        CapturedTile tile;
        const CaptureOutcome outcome = CaptureCroppedAt(
            writer, picture, view % 8 == 0 && animations.IsStart(frame), &tile, error);
        if (outcome == CaptureOutcome::kFailed) return false;
        if (outcome == CaptureOutcome::kNoRoom) {
          Warn(job.errors, "frame " + std::to_string(frame) + " view " + std::to_string(view) +
                               " needs tile slot " + std::to_string(writer.tileSlot) +
                               ", outside 0.." + std::to_string(kTileCapacity - 1) +
                               "; the export stops there");
          full = true;
          break;
        }
        if (tile.width > 0) {
          ++written.drawn;
        } else {
          ++written.empty;
        }
        if (written.firstSlot < 0) written.firstSlot = tile.slot;
        written.lastSlot = tile.slot;
        if (!pictures.Add(tile, frameBuffer, frame, view, slot.angles[view], error)) return false;
        sheets.Add(tile, frame, view, slot.angles[view]);
        listing.Add(tile, frame, view, slot.angles[view]);
      }
      from.Release(slot);
    }
    from.Stop();
    return true;
  };

  Written builtIn;
  if (!capture(*source, firstFrame, endFrame, builtIn)) return false;
  if (!EndTileStream(writer, error)) return false;

  // Every file the run asked for is written before any goes into place; then all of them go in
  // as one set, the ART files last, and a rename that fails puts every file replaced before it
  // back (and the earlier previews this run no longer writes), so no mixed set is left.
  FileReplacement art;
  if (!PrepareArtFile(writer, output, art, error)) return false;

  Written customWritten;
  FileReplacement customArt;
  if (custom) {
    source = std::make_unique<PictureSource>(job, kFrameCount, animations.FrameCount(), baseView,
                                             job.jobs);
    RestartTileTables(writer, static_cast<int16_t>(customFirstTile));
    pictures.SetFirstTileNumber(static_cast<int16_t>(customFirstTile));
    listing.BeginCustomFile(static_cast<int16_t>(customFirstTile), customOutput);
    if (!capture(*source, kFrameCount, animations.FrameCount(), customWritten)) return false;
    if (!EndTileStream(writer, error)) return false;
    if (!PrepareArtFile(writer, customOutput, customArt, error)) return false;
  }
  source.reset();

  const int drawn = builtIn.drawn + customWritten.drawn;
  const int empty = builtIn.empty + customWritten.empty;
  if (drawn == 0 && empty > 0) {
    const Vec3& at = baseView.position;
    const std::string where =
        "x " + std::to_string(at.x) + ", y " + std::to_string(at.y) + ", z " + std::to_string(at.z);
    Warn(job.errors,
         "every picture empty — is the actor in front of the viewer? (the view "
         "stands at " +
             where + ")");
  }

  if (!pictures.Finish(writer, error) || !sheets.Finish(writer, error) || !listing.Finish(error)) {
    return false;
  }
  FileSetReplacement files;
  pictures.HandOver(files);
  if (!sheets.HandOver(files, error)) return false;
  listing.HandOver(files);
  files.Adopt(std::move(art));
  if (custom) files.Adopt(std::move(customArt));
  if (const int signal = job.endSignal ? job.endSignal() : 0; signal != 0) {
    *error = StoppedExportMessage(signal);
    return false;
  }
  if (!outputAllowed(output) || (custom && !outputAllowed(customOutput)) || !files.Commit(error)) {
    return false;
  }
  pictures.Keep();
  sheets.Keep();
  held.Keep();

  if (job.printSummary) {
    auto summarize = [&](const std::string& name, const Written& w, int firstTileNumber) {
      std::string shown = name;
      if (job.summaryFullPath) {
        std::error_code failed;
        const std::filesystem::path absolute = std::filesystem::absolute(name, failed);
        if (!failed) shown = absolute.lexically_normal().string();
      }
      if (w.drawn + w.empty == 0) {
        job.out << "kelvo: wrote 0 tiles to " << shown << '\n';
      } else {
        job.out << "kelvo: wrote " << w.drawn << " tiles";
        if (w.empty > 0) job.out << " and " << w.empty << " empty ones";
        job.out << " (slots " << w.firstSlot << '-' << w.lastSlot << ", tiles "
                << firstTileNumber + w.firstSlot << '-' << firstTileNumber + w.lastSlot << ") to "
                << shown << '\n';
      }
    };
    summarize(output, builtIn, settings.firstTileNumber);
    if (custom) summarize(customOutput, customWritten, customFirstTile);
    job.out.flush();
  }
  return true;
}

}  // namespace kelvo
