#pragma once
// The texts the bounds of the values that enter through a command refuse with.
#define TALVIK_TEXT_GROUP bounds
#define TALVIK_TEXT_FILE "core/bounds_texts.inc"
#include "core/text_group.inc"
