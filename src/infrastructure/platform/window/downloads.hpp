#pragma once
// Files the page makes itself (the purchases template) are saved to the user's download folder.
// WebKit loses the name the page gave such a file when it turns the page's link into a
// download, so the page writes the name after "#" in the file's blob address and the window
// takes it from there; only a plain file name is accepted, and an existing file is never
// overwritten ("name (1).ext" instead).

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace window_shell {

// The plain file name after "#" in a blob address ("%"-escapes decoded), or none.
std::optional<std::string> download_name(std::string_view uri);

// `dir`/`name`, or the first "stem (n)ext" that does not exist yet.
std::filesystem::path free_path(const std::filesystem::path& dir, const std::string& name);

// Saves every download of the context's pages into the download folder (the home folder when
// the user has none) under its page-given name.
void save_downloads(WebKitWebContext* context);

}  // namespace window_shell
