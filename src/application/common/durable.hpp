#pragma once
// Files that must survive a power cut once they are answered as saved: a file's bytes flushed
// to the disk, and a rename (or a new folder) flushed into the folder that holds it, without
// which the disk may still know the entry under its old name after the cut.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_data_dir.hpp"

namespace durable {

// Flushes the file's bytes. The system's words when it cannot.
std::optional<std::string> sync_file(const std::filesystem::path& file);
// Flushes the folder's entries: the names made, renamed or removed in it.
std::optional<std::string> sync_folder(const std::filesystem::path& folder);
// Creates the folder and its missing parents, each new level with `mode` and flushed into its
// parent, so that a power cut cannot take the folder away with what was saved in it. An
// existing level is left as it is. The system's words when a level cannot be made.
std::optional<std::string> make_folders(const std::filesystem::path& folder, unsigned mode);
// Renames `from` to `to` and flushes the folder of `to`; `from` stays where it was when the
// rename fails.
std::optional<std::string> rename(const std::filesystem::path& from,
                                  const std::filesystem::path& to);
// The same, but only while nothing stands at `to`: a file of that name (another process's)
// stays whole, and the answer is the system's words.
std::optional<std::string> rename_new(const std::filesystem::path& from,
                                      const std::filesystem::path& to);

// The folders under Documents serve every data folder of the user, so other processes of this
// program write there too. Whoever writes a file there under a name of its own before renaming
// it, or opens a copy there, holds the folder meanwhile; a sweep takes only what is left in a
// folder nobody holds (a flock on the folder itself, shared by the holders).
using FolderHold = persistence::HeldLock;

// Holds `folder` beside the other holders, waiting out a sweep in progress (it takes no time).
// Holds nothing when the folder cannot be opened: the write that follows fails by itself.
FolderHold hold_folder(const std::filesystem::path& folder);

// Deletes the plain files of `folder` whose names `unfinished` accepts: what a write cut off
// before its rename (a crash, a kill, a power cut) left under its own name. Only while nobody
// holds the folder (nothing is swept while another process, or this one, writes there: the
// next start sweeps what is left); a folder that cannot be read is left as it is, and a file
// that cannot be deleted stays.
void remove_unfinished(const std::filesystem::path& folder,
                       const std::function<bool(std::string_view name)>& unfinished);

// Tests see each of the three steps as it is asked for ("sync_file", "sync_folder", "rename"
// with the path it acts on, `to` for a rename), in their order. Empty otherwise.
using Observer = std::function<void(std::string_view step, const std::filesystem::path& path)>;
void observe(Observer observer);

}  // namespace durable
