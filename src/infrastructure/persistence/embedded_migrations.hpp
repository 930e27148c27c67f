#pragma once
// The migration table that the build generates from the .sql files in migrations/.

#include <cstddef>

#include "infrastructure/persistence/migration.hpp"

namespace migration::embedded {

extern const Migration entries[];
extern const std::size_t entry_count;

}  // namespace migration::embedded
