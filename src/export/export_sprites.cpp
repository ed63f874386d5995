#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "export/animation_sheets.h"
#include "export/export.h"
#include "export/tile_pictures.h"
#include "platform/end_signals.h"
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
  int ready = 0;        // its views drawn so far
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
  FrameSlot slot;
};

// The pictures of a range of frames, drawn by `drawers` threads (or by the caller, with none)
// and handed to the caller frame by frame, view by view, in order.
class PictureSource {
 public:
  PictureSource(const ExportJob& job, int firstFrame, int endFrame, View baseView, int drawers)
      : job_(job),
        firstFrame_(firstFrame),
        frames_(std::max(endFrame - firstFrame, 0)),
        baseView_(baseView) {
    const int count = std::clamp(std::min(drawers, frames_), 1, kMaxExportJobs);
    for (int i = 0; i < count; ++i)
      drawers_.push_back(std::make_unique<Drawer>(job.drawing.gfx.trig));
    if (drawers <= 1 || frames_ <= 1) return;
    for (int i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this, i] { DrawFrames(*drawers_[i]); });
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: the caller draws what they leave
      }
    }
  }
  ~PictureSource() { Stop(); }
  PictureSource(const PictureSource&) = delete;
  PictureSource& operator=(const PictureSource&) = delete;

  // The frame at `index` of the range, waiting until its views are drawn. Release it after use.
  FrameSlot& Frame(int index) {
    if (threads_.empty()) {
      Drawer& drawer = *drawers_.front();
      DrawFrame(drawer, index, nullptr);
      return drawer.slot;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
      for (auto& drawer : drawers_) {
        if (drawer->slot.frameIndex == index && drawer->slot.ready == job_.framesPerObject) {
          return drawer->slot;
        }
      }
      changed_.wait(lock);
    }
  }
  void Release(FrameSlot& slot) {
    {
      std::lock_guard lock(mutex_);
      slot.frameIndex = -1;
      slot.ready = 0;
    }
    changed_.notify_all();
  }
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  // A drawer thread: the next frame of the range whenever its slot is free.
  void DrawFrames(Drawer& drawer) {
    for (;;) {
      int index = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || drawer.slot.frameIndex < 0; });
        if (stop_ || next_ >= frames_) return;
        index = next_++;
        drawer.slot.frameIndex = index;
        drawer.slot.ready = 0;
      }
      DrawFrame(drawer, index, &mutex_);
      changed_.notify_all();
    }
  }

  // Poses the frame once and draws it from every view, each picture cropped into the slot.
  void DrawFrame(Drawer& drawer, int index, std::mutex* mutex) {
    const int frame = firstFrame_ + index;
    FrameSlot& slot = drawer.slot;
    if (mutex == nullptr) slot.frameIndex = index;  // a drawer thread took it under the lock
    PoseFrame(drawer.gfx, drawer.work, job_.actor, frame, kAllLimbs);
    uint8_t spin = 0;
    for (int view = 0; view < job_.framesPerObject; ++view) {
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
      if (mutex != nullptr) {
        {
          std::lock_guard lock(*mutex);
          if (stop_) return;
          slot.ready = view + 1;
        }
        changed_.notify_all();
      } else {
        slot.ready = view + 1;
      }
    }
  }

  const ExportJob& job_;
  const int firstFrame_;
  const int frames_;
  const View baseView_;
  std::vector<std::unique_ptr<Drawer>> drawers_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int next_ = 0;  // the next frame of the range to hand out
  bool stop_ = false;
};

}  // namespace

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
  auto outputAllowed = [&] {
    const std::string problem = ArtOutputProblem(output, job.dataDirectory);
    if (!problem.empty() && error != nullptr) *error = problem;
    return problem.empty();
  };
  if (!outputAllowed()) return false;

  TileWriter& writer = job.tiles;
  writer.tileSlot = settings.firstTileSlot;
  if (!BeginTileStream(writer, settings.firstTileNumber, kTileStreamName, error,
                       {job.streamWaitMs, &job.errors, job.endSignal})) {
    return false;
  }
  HeldStream held(writer);

  TilePictures pictures(job.pngDirectory, job.palette, settings.firstTileNumber);
  if (!pictures.Begin(error)) return false;
  AnimationSheets sheets(job.animations, settings.outputName.data(), job.palette);
  if (!sheets.Begin(error)) return false;

  const View baseView{0, 0, 0,
                      job.modelView != nullptr ? *job.modelView
                                               : Vec3{0, settings.modelViewY, settings.modelViewZ}};
  bool full = false;
  int drawn = 0;  // tiles with pixels
  int empty = 0;  // 0 x 0 tiles of pictures with nothing in them
  int firstSlot = -1;
  int lastSlot = -1;
  PictureSource source(job, firstFrame, endFrame, baseView, job.jobs);
  // Each picture is shown from the job's own frame buffer, as drawn: cleared whole for the first
  // one, then only where the picture before it had pixels.
  bool shownBefore = false;
  ScreenBox shownBox;
  for (int index = 0; firstFrame + index < endFrame && !full; ++index) {
    const int frame = firstFrame + index;
    FrameSlot& slot = source.Frame(index);
    for (int view = 0; view < framesPerObject; ++view) {
      if (const int signal = job.endSignal ? job.endSignal() : 0; signal != 0) {
        *error = std::string("the export was stopped by ") + EndSignalName(signal) +
                 "; nothing was exported (the old files are as they were)";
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
      const CaptureOutcome outcome = CaptureCropped(writer, picture, frame, view, &tile, error);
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
        ++drawn;
      } else {
        ++empty;
      }
      if (firstSlot < 0) firstSlot = tile.slot;
      lastSlot = tile.slot;
      if (!pictures.Add(tile, frameBuffer, frame, view, slot.angles[view], error)) return false;
      sheets.Add(tile, frame, view);
    }
    source.Release(slot);
  }
  source.Stop();
  if (!EndTileStream(writer, error)) return false;
  if (drawn == 0 && empty > 0) {
    const Vec3& at = baseView.position;
    const std::string where =
        "x " + std::to_string(at.x) + ", y " + std::to_string(at.y) + ", z " + std::to_string(at.z);
    Warn(job.errors,
         "every picture empty — is the actor in front of the viewer? (the view "
         "stands at " +
             where + ")");
  }

  // The ART file goes into place last, once every other file the run asked for is written.
  FileReplacement art;
  if (!PrepareArtFile(writer, output, art, error)) return false;
  if (!pictures.Finish(writer, error) || !sheets.Finish(writer, error)) return false;
  if (!pictures.Commit(error) || !sheets.Commit(error)) return false;
  if (!outputAllowed() || !art.Commit(error)) return false;
  held.Keep();

  if (job.printSummary) {
    std::string shown = output;
    if (job.summaryFullPath) {
      std::error_code failed;
      const std::filesystem::path absolute = std::filesystem::absolute(output, failed);
      if (!failed) shown = absolute.lexically_normal().string();
    }
    if (drawn + empty == 0) {
      job.out << "kelvo: wrote 0 tiles to " << shown << '\n';
    } else {
      job.out << "kelvo: wrote " << drawn << " tiles";
      if (empty > 0) job.out << " and " << empty << " empty ones";
      job.out << " (slots " << firstSlot << '-' << lastSlot << ", tiles "
              << settings.firstTileNumber + firstSlot << '-' << settings.firstTileNumber + lastSlot
              << ") to " << shown << '\n';
    }
    job.out.flush();
  }
  return true;
}

}  // namespace kelvo
