/*
 * Carries out kelvo-mesh's two commands: writing a data directory's actor as glTF, or importing
 * one limb's mesh into it. RunMeshCommand sets up signal handling and warns of unused words. It
 * then runs the export when exportGltf is set and the import otherwise, and turns an exception
 * into a message with status kExitFailure. Both commands wait for the model folder through
 * MeshWait, which polls for a caught end signal. Results go to the output stream; warnings and
 * errors go to the error stream.
 */
#include "app/mesh_commands.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "app/program.h"
#include "interchange/import_checks.h"
#include "model/file_formats.h"
#include "model/files.h"
#include "platform/end_signals.h"
#include "platform/file_replace.h"

namespace kelvo {

namespace {

// How a mesh command waits for the model folder: saying so, and giving up on an end signal.
FolderWait MeshWait(std::ostream& errors) {
  return {kFolderWaitMs, &errors, [] { return EndSignalCaught(); }};
}

int ExportActor(const CommandLine& line, std::ostream& out, std::ostream& errors) {
  const std::string& dir = line.dataDirectory;
  auto textures = std::make_unique<TextureBanks>();
  std::string error;
  // A result of 0 only warns, and the export goes on with blank textures. A palette or actor that
  // cannot be read ends the command.
  if (LoadTextures(*textures, dir + kTextureFile, &error) == 0) {
    errors << "kelvo: warning: error loading textures: " << error << "; the textures stay blank\n";
  }
  Palette palette{};
  auto actor = std::make_unique<Actor>();
  std::vector<std::string> warnings;
  ModelFiles files;
  // The wait is set before LoadActor, so loading waits for another program's save. Its end check
  // is also handed to ExportGltf, so the export can stop on a signal.
  files.wait = MeshWait(errors);
  if (!ReadPalette(palette, dir + kPaletteFile, &error) ||
      !LoadActor(*actor, *textures, dir, &error, &warnings, &files)) {
    errors << "kelvo: " << error << '\n';
    return kExitFailure;
  }
  for (const std::string& warning : warnings) errors << "kelvo: warning: " << warning << '\n';
  GltfSummary summary;
  if (!ExportGltf(line.exportGltf, *actor, palette, *textures, &summary, &error,
                  files.wait.endSignal)) {
    errors << "kelvo: " << error << '\n';
    return kExitFailure;
  }
  out << "kelvo: wrote " << line.exportGltf << ": " << summary.limbs << " limbs, "
      << summary.triangles << " triangles, " << summary.images << " textures, "
      << summary.animations << " animations at " << kFramesPerSecond
      << " frames per second; 1 m = 1000 render units, +Y up (" << summary.bytes << " bytes)\n";
  return 0;
}

int ImportLimbMesh(const CommandLine& line, std::ostream& out, std::ostream& errors) {
  MeshImportReport report;
  std::string error;
  if (!ImportMesh(line.import, line.dataDirectory, &report, &error, MeshWait(errors))) {
    errors << "kelvo: " << error << "\nkelvo: nothing was written\n";
    return kExitFailure;
  }
  for (const std::string& note : report.notes) errors << "kelvo: note: " << note << '\n';
  // report.limb indexes kLimbTable directly, so it must be valid whenever ImportMesh succeeds.
  const LimbInfo& limb = kLimbTable[report.limb];
  out << "kelvo: wrote " << line.dataDirectory << limb.meshFile << " (" << limb.displayName
      << "): " << report.polygons << (report.polygons == 1 ? " polygon" : " polygons");
  if (line.import.append) out << ", " << report.added << " of them added";
  out << " (" << report.shaded << " shaded, " << report.textured << " textured)";
  // An exact import kept KELVO's own values, so there is no colour mapping or clamping to report.
  if (report.exact) {
    out << ", exactly as KELVO wrote them";
  } else {
    char distance[32];
    // One decimal, e.g. 12.345 prints as 12.3. The largest distance between two RGB colours is
    // about 441.7, hence "of 441".
    std::snprintf(distance, sizeof distance, "%.1f", report.largestDistance);
    out << "; " << report.coloursMapped << " colours mapped to " << report.paletteEntries
        << " palette entries (farthest " << distance << " of 441 in RGB)";
    if (report.clamped > 0) out << "; " << report.clamped << " coordinates held to -9999..9999";
    if (report.placed) out << "; placed as the node stands in the file (--local: without)";
  }
  out << '\n';
  return 0;
}

}  // namespace

int RunMeshCommand(const CommandLine& line, std::ostream* out, std::ostream* errors) {
  IgnoreFileSizeSignal();  // a write past the limit is an error, not the end of the program
  // SIGTERM, SIGHUP and Ctrl-C stop the command before its file is put in place, and the
  // temporary goes with it; a signal that comes later still ends the run with status 2.
  CatchEndSignals(true);
  // Null streams fall back to standard output and standard error.
  std::ostream& o = out != nullptr ? *out : std::cout;
  std::ostream& e = errors != nullptr ? *errors : std::cerr;
  for (const std::string& warning : IgnoredWordWarnings(line)) {
    e << "kelvo: warning: " << warning << '\n';
  }
  e.flush();
  // Status starts at failure, so a caught exception leaves it at kExitFailure.
  int status = kExitFailure;
  try {
    status = line.exportGltf.empty() ? ImportLimbMesh(line, o, e) : ExportActor(line, o, e);
  } catch (const std::bad_alloc&) {
    // The checks bound what a file may make the libraries build; this is the last guard.
    e << "kelvo: " << (line.exportGltf.empty() ? line.import.file : line.exportGltf)
      << ": out of memory; nothing was written\n";
  } catch (const std::exception& failure) {
    e << "kelvo: " << (line.exportGltf.empty() ? line.import.file : line.exportGltf)
      << ": cannot be handled: " << Printable(failure.what()) << "; nothing was written\n";
  }
  // This is checked only after success; a failed command has already reported its own reason.
  if (const int signal = EndSignalCaught(); signal != 0 && status == 0) {
    e << "kelvo: " << EndSignalName(signal) << ": came after the file was written\n";
    status = kExitFailure;
  }
  // Both streams are flushed before returning, so the process can exit at once.
  o.flush();
  e.flush();
  return status;
}

}  // namespace kelvo
