#pragma once
// The texts taking a backup of the database and restoring one raise.
#define TALVIK_TEXT_GROUP backup
#define TALVIK_TEXT_FILE "application/backup/texts.inc"
#include "core/text_group.inc"
