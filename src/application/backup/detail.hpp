#pragma once
// The page copy that backups and restores share.

#include <functional>
#include <optional>
#include <string>

struct sqlite3;

namespace backup::detail {

enum class OnBusy { fail, retry_twice };

// Runs its argument while the source and destination connections are the copier's alone.
using StepGuard = std::function<void(const std::function<void()>&)>;

// Copies the "main" database of `from` into the "main" database of `to`, `pages_per_step` a
// step. Nothing on success, else SQLite's text. Finishing early leaves `to` as it was.
std::optional<std::string> copy_pages(sqlite3* from, sqlite3* to, OnBusy on_busy,
                                      const StepGuard& guard, int pages_per_step);

}  // namespace backup::detail
