#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "model/animations.h"
#include "model/files.h"

namespace kelvo {

namespace {

void EnterMode(Session& s, uint8_t mode) {
  s.editor.editMode = mode;
  int16_t message = slot::kPositioningLimbs;
  switch (mode) {
    case kPositionView:
      message = s.editor.magnified ? slot::kPositioningZoom : slot::kPositioningView;
      break;
    case kPositionPoint:
      message = slot::kPositioningPoint;
      break;
    case kPositionPoly:
      message = slot::kPositioningPoly;
      break;
    case kPositionAnim:
      message = slot::kFrameLabel;
      break;
    default:
      break;
  }
  PostMessage(s.editor, message, s.now);
}

// The frame and its label on the status line.
void GoToFrame(Session& s, int frame) {
  s.editor.currentFrame = static_cast<int8_t>(frame);
  char label[kStatusTextSize];
  SetMessageText(s.editor, slot::kFrameLabel,
                 FormatFrameLabel(s.editor.currentFrame, label, sizeof label));
  PostMessage(s.editor, slot::kFrameLabel, s.now);
}

// The frame stops at neither end: it wraps, as the previous frame of frame 0 is frame 51.
void StepFrame(Session& s, int step) {
  GoToFrame(s, (s.editor.currentFrame + step + kFrameCount) % kFrameCount);
}

void SetViews(Session& s, uint8_t views) {
  s.editor.framesPerObject = views;
  PostMessage(s.editor,
              views == 7   ? slot::kSevenViews
              : views == 5 ? slot::kFiveViews
                           : slot::kEightViews,
              s.now);
}

// The status line can only say which file; standard error gets the whole reason.
void ReportFileError(Session& s, const char* what, const std::string& error) {
  if (s.errors != nullptr) *s.errors << "kelvo: " << what << ": " << error << std::endl;
  const std::string text = std::string(what) + ": " + FileAndLineOf(error, s.dataDirectory);
  SetMessageText(s.editor, slot::kFileError, text.c_str());
  PostMessage(s.editor, slot::kFileError, s.now);
}

}  // namespace

void NextMode(Session& s) {
  EnterMode(s, static_cast<uint8_t>((s.editor.editMode + 1) % kEditModeCount));
}

void PreviousMode(Session& s) {
  EnterMode(s, static_cast<uint8_t>((s.editor.editMode + kEditModeCount - 1) % kEditModeCount));
}

void NextFrame(Session& s) {
  StepFrame(s, +1);
}

void PreviousFrame(Session& s) {
  StepFrame(s, -1);
}

void NextAnimation(Session& s) {
  GoToFrame(s, NextAnimationStart(s.editor.currentFrame));
}

void PreviousAnimation(Session& s) {
  GoToFrame(s, PreviousAnimationStart(s.editor.currentFrame));
}

void ViewsForward(Session& s) {
  const uint8_t views = s.editor.framesPerObject;
  SetViews(s, views == 5 ? 7 : views == 8 ? 5 : 8);
}

void ViewsBackward(Session& s) {
  const uint8_t views = s.editor.framesPerObject;
  SetViews(s, views == 8 ? 7 : views == 7 ? 5 : 8);
}

// "saved" only once every file is written; a failed save leaves the old files whole.
void SaveModel(Session& s) {
  std::string error;
  const bool saved = SaveActor(s.actor, s.textures, s.dataDirectory, &error, s.files);
  // Where a file cut short at load was kept whole, said whether or not the save went on.
  if (s.files != nullptr && s.errors != nullptr) {
    for (const std::string& note : s.files->notes) *s.errors << "kelvo: note: " << note << '\n';
    s.errors->flush();
  }
  if (!saved) {
    if (s.files != nullptr && s.files->refusedChanged) {
      // Another program's save is not destroyed unasked; this editor's model is kept aside.
      if (s.errors != nullptr) {
        *s.errors << "kelvo: not saved: " << error
                  << "\nkelvo: press S again to save this editor's model over them" << std::endl;
      }
      SetMessageText(s.editor, slot::kFileError, "not saved: files changed; S overwrites");
      PostMessage(s.editor, slot::kFileError, s.now);
      s.requests.keepRecovery = true;
      s.fileFailed = true;
      return;
    }
    ReportFileError(s, "not saved", error);
    s.fileFailed = true;
    return;
  }
  s.matchesFiles = true;
  PostMessage(s.editor, slot::kSaved, s.now);
}

// A failed load leaves the Actor as it was. Changes the files do not hold are kept apart before
// the load replaces them; when they cannot be, nothing is replaced.
void LoadModel(Session& s) {
  std::string error;
  std::vector<std::string> warnings;
  auto loaded = std::make_unique<Actor>(s.actor);
  // The files' stamp goes with the model it belongs to: kept when the load replaces nothing.
  const std::optional<ModelFiles> filesBefore =
      s.files != nullptr ? std::optional<ModelFiles>(*s.files) : std::nullopt;
  if (!LoadActor(*loaded, s.textures, s.dataDirectory, &error, &warnings, s.files)) {
    ReportFileError(s, "not loaded", error);
    s.fileFailed = true;
    return;
  }
  if (s.unsaved && s.keepReplaced && !s.keepReplaced(s.actor)) {
    if (filesBefore) *s.files = *filesBefore;
    ReportFileError(s, "not loaded",
                    "unsaved changes: they could not be kept, so the model was not replaced");
    s.fileFailed = true;
    return;
  }
  s.actor = *loaded;
  s.editor.modelView.y = s.actor.settings.modelViewY;
  s.editor.modelView.z = s.actor.settings.modelViewZ;
  ApplyColumnRule(s.editor, s.actor);
  s.matchesFiles = true;
  if (s.errors != nullptr) {
    for (const std::string& warning : warnings) *s.errors << "kelvo: warning: " << warning << '\n';
  }
  PostMessage(s.editor, slot::kLoaded, s.now);
}

}  // namespace kelvo
