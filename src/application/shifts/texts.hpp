#pragma once
// The texts the shifts and their drawer raise.
#define TALVIK_TEXT_GROUP shifts
#define TALVIK_TEXT_FILE "application/shifts/texts.inc"
#include "core/text_group.inc"
